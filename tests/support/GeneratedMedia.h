// Media files made at test time with the ffmpeg command: MP3 music with a
// known tone and short movies with known frames and sound. Each file is made
// once in the test output folder and shared by every test that asks for it
// (tests run in parallel processes, so a file appears under its name only
// when it is complete).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kivo {
class TAudioMixer;
}

namespace kivo::test {

// The folder the generated files go to (created when missing).
std::string MediaFolder();

// Stereo MP3 of seconds length at rate Hz: a sine of leftHz on the left and
// rightHz on the right channel (0 gives silence on that side).
std::string ToneMp3(const std::string& name, double seconds, int leftHz, int rightHz, int rate = 44100);

// A mono MP3 (the decoder spreads it on both sides).
std::string MonoToneMp3(const std::string& name, double seconds, int hz, int rate = 22050);

// The colours of the generated movies: one second each, in this order.
constexpr unsigned MovieColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};

enum class TMovieKind { Mpeg1, Avi };

// A movie of three one-second solid frames (red, green, blue) at width ×
// height with a 440 Hz tone; MPEG-1 at 25 frames per second or AVI (motion
// JPEG) at 10.
std::string ColourMovie(const std::string& name, TMovieKind kind, int width = 160, int height = 120,
                        bool withSound = true);

// A 16-bit mono PCM wave file with a sine of hz.
std::string ToneWave(const std::string& name, double seconds, int hz, int rate = 22050);

// A one-track MIDI file of division 96 that holds one note for beats
// quarter notes at 120 beats a minute.
std::string MidiFile(const std::string& name, int beats = 4);

// Writes bytes to a file in the media folder and returns its path.
std::string WriteMediaFile(const std::string& name, const std::string& bytes);

// Renders seconds of a mixer's output in 10 ms steps, serving the main
// queue after each as the frame wait would.
std::vector<float> RenderServing(kivo::TAudioMixer& mixer, double seconds);

// A parameterised test's name from a case name with spaces.
std::string CaseName(std::string name);

// Periods of a tone on one channel (0 left, 1 right) of interleaved stereo
// frames from..to: rises from below −threshold to above +threshold, so that
// coding noise near zero does not count.
template <class T>
int TonePeriods(const std::vector<T>& stereo, int channel, T threshold, size_t from = 0, size_t to = SIZE_MAX) {
    int count = 0;
    bool low = false;
    for (size_t i = 2 * from + channel; i < std::min(stereo.size(), to == SIZE_MAX ? SIZE_MAX : 2 * to); i += 2) {
        if (stereo[i] < -threshold) low = true;
        if (low && stereo[i] > threshold) {
            ++count;
            low = false;
        }
    }
    return count;
}

// The largest magnitude on one channel of interleaved stereo from a frame on.
template <class T>
double PeakOf(const std::vector<T>& stereo, int channel, size_t from = 0) {
    double peak = 0;
    for (size_t i = 2 * from + channel; i < stereo.size(); i += 2) peak = std::max(peak, std::abs(double(stereo[i])));
    return peak;
}

} // namespace kivo::test
