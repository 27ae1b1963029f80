// The sound mixer's cost: sixteen voices at different rates, and the MIDI
// player with the synthesiser on a dense file. The counter x_realtime is the
// seconds of audio made per second of CPU; its inverse is the fraction of one
// core that real-time playback takes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "media/MidiPlay.h"
#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "support/AudioFiles.h"

namespace kivo {
namespace {

// Measures how much faster than real time the mixer fills blocks of interleaved stereo floats. One
// benchmark feeds it generated tones through sound buffers; the other writes a generated MIDI
// file, opens it in the player and lets the synthesiser sound through the mixer. The MIDI run
// replaces the process-wide clock with a virtual one, so music time moves only when the benchmark
// advances it, and the clock has to be put back on every way out. Each step there goes clock,
// player, queue, then render.
constexpr int kBlock = 1024;

std::vector<uint8_t> Tone(int channels, int rate, int bits, double seconds, double hz) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Channel c sounds at (c + 1) times hz, so the second channel of a stereo tone lies an
            // octave above the first. The 0.3 keeps 16-bit samples within about 9830 either way.
            const double v = 0.3 * std::sin(2 * 3.14159265358979 * hz * (c + 1) * i / rate);
            if (bits == 8) {
                // 8-bit PCM is unsigned with silence at 128, so these samples run from 90 to 166.
                data.push_back(static_cast<uint8_t>(128 + std::lround(v * 127)));
            } else {
                const auto s = static_cast<int16_t>(std::lround(v * 32767));
                data.push_back(static_cast<uint8_t>(s));
                // The low byte goes first. The cast to unsigned keeps the sign out of the shift:
                // -2 is 0xFFFE and gives FE, then FF.
                data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
            }
        }
    return data;
}

void BM_Mixer16Voices(benchmark::State& state) {
    TAudioMixer mixer(44100);
    const int rates[16] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000,
                           8000, 11025, 22050, 44100, 12000, 24000, 37800, 100000};
    std::vector<std::unique_ptr<TSoundBuffer>> voices;
    for (int i = 0; i < 16; ++i) {
        const int channels = 1 + i % 2;
        // With the channel count alternating, each group of four voices covers mono and stereo in
        // both 16 and 8 bits.
        const int bits = i % 4 < 2 ? 16 : 8;
        std::unique_ptr<TSoundBuffer> v;
        mixer.CreateBuffer(TPcmFormat::Make(channels, 22050, bits), Tone(channels, 22050, bits, 1.3, 220 + 30 * i), v);
        // Every tone is made at 22050 Hz but played at its own rate, from about 0.36 to 4.5 times
        // the original, so most voices need resampling.
        v->SetFrequency(rates[i]);
        v->SetVolume(-100 * i);
        v->SetPan(i * 400 - 3000);
        v->Play(true);
        voices.push_back(std::move(v));
    }
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        mixer.Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    // One pass makes 1024 / 44100, about 23.2 ms, of sound. The flag multiplies that by the passes
    // and divides by the time taken: 0.1 ms a pass would show as 232.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kBlock) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mixer16Voices)->Unit(benchmark::kMicrosecond);

// Eight channels of three-note chords held a quarter, on every quarter note
// (step 96) or every eighth note (step 48, which fills all 256 voices of the
// synthesiser), with controller and pitch-bend traffic.
std::vector<uint8_t> DenseMidi(int step) {
    test::TSmfBuilder smf(96);
    smf.Track().Tempo(0, 500000);
    const int programs[8] = {0, 24, 32, 40, 48, 56, 73, 80};
    for (int ch = 0; ch < 8; ++ch) {
        smf.Track().Short(0, 0xC0 | ch, programs[ch]);
        for (int n = 0; n < 64; ++n) {
            const int tick = n * step;
            // Roots stay within 40 to 75, so the top note of a chord is at most 83. For n = 10 and
            // ch = 2 the chord is 68, 72, 76.
            const int root = 40 + (n * 5 + ch * 7) % 36;
            for (int k = 0; k < 3; ++k) {
                smf.Short(tick, 0x90 | ch, root + 4 * k, 90);
                smf.Short(tick + 96, 0x80 | ch, root + 4 * k, 0);
            }
            smf.Short(tick + 12, 0xB0 | ch, 11, 60 + n % 60);
            // The high byte of the bend runs from 64, the centre, to 71, so notes are only ever
            // bent slightly upwards.
            smf.Short(tick + 24, 0xE0 | ch, 0, 64 + (n % 8));
        }
    }
    return smf.Bytes();
}

void BM_SynthDenseMidi(benchmark::State& state) {
    const std::string font = FindSoundFont();
    if (font.empty()) {
        state.SkipWithError("no SoundFont installed");
        return;
    }
    TVirtualClock clock(0);
    // The clock is a local, so the global pointer to it must be cleared before this function
    // returns.
    SetClock(&clock);
    MainQueue().Reset();
    TAudioMixer mixer(44100);
    TSynthMidiOut synth(mixer);
    if (synth.Open(font) != moNoError) {
        state.SkipWithError("the synthesiser did not start");
        SetClock(nullptr);
        return;
    }
    const std::string path = test::OutputPath("bench-dense.mid");
    test::WriteFile(path, DenseMidi(static_cast<int>(state.range(0))));
    TMidiPlayer player(&synth, false);
    player.Open(path);
    player.Play();
    std::vector<float> out(2 * 441);
    auto tenMs = [&] {
        // Ten ticks of 1 ms go with 441 frames, which are 10 ms at 44100 Hz, so the music and the
        // sound stay in step.
        for (int i = 0; i < 10; ++i) {
            clock.Advance(1);
            player.TimerTick();
        }
        MainQueue().Serve();
        mixer.Render(out.data(), 441);
    };
    // Two seconds, or four quarter notes at this tempo, pass untimed so that measuring starts with
    // notes already sounding.
    for (int i = 0; i < 200; ++i) tenMs(); // into the music
    int maxVoices = 0;
    double voices = 0;
    for (auto _ : state) {
        tenMs();
        benchmark::DoNotOptimize(out.data());
        const int active = synth.ActiveVoices();
        maxVoices = std::max(maxVoices, active);
        voices += active;
    }
    state.counters["x_realtime"] = benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["synth_voices_max"] = maxVoices;
    state.counters["synth_voices_mean"] = voices / static_cast<double>(state.iterations());
    player.Stop();
    SetClock(nullptr);
}
BENCHMARK(BM_SynthDenseMidi)->Arg(96)->Arg(48)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
