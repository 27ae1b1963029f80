/*
 * Produces the media files for the audio and movie tests and renders mixer output for them. The
 * tone and movie functions only assemble ffmpeg arguments; Make runs the command, or returns the
 * existing file of that name. WriteMediaFile stores given bytes and replaces the file on each
 * call. Both write under a name of their own process first and then rename.
 */
#include "support/GeneratedMedia.h"

#include "platform/AudioMixer.h"
#include "platform/MainQueue.h"
#include "support/AudioFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kivo::test {

namespace fs = std::filesystem;

std::string MediaFolder() {
    const fs::path folder = fs::path(KIVO_TEST_OUTPUT_DIR) / "media";
    fs::create_directories(folder);
    return folder.string();
}

namespace {

// Runs ffmpeg with arguments that write to the output file given last,
// unless the file exists; the file appears complete or not at all.
std::string Make(const std::string& name, const std::string& arguments) {
    const fs::path target = fs::path(MediaFolder()) / name;
    // Only the name is compared, not the arguments. Calls with different settings need different
    // names, and after a change to the arguments the old file must be deleted to be made again.
    if (fs::exists(target)) return target.string();
    // The process number keeps parallel makers apart, as in ".part4711-tone.mp3". The partial file
    // is in the target's folder, so the rename stays within one file system.
    const fs::path partial =
        target.parent_path() / (".part" + std::to_string(getpid()) + "-" + target.filename().string());
    // The shell reads this line: the path is in single quotes, so a name must not contain one.
    // Option -y overwrites a partial file left by an earlier run.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" +
                                partial.string() + "' </dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(partial))
        throw std::runtime_error("ffmpeg could not make " + name);
    // If another process finished first, its file is replaced by an equally complete one.
    fs::rename(partial, target);
    return target.string();
}

std::string Sine(int hz) { return hz > 0 ? "0.5*sin(2*PI*" + std::to_string(hz) + "*t)" : "0"; }

} // namespace

std::string ToneMp3(const std::string& name, double seconds, int leftHz, int rightHz, int rate) {
    // The bar separates the two channel expressions; the double quotes keep the shell from taking
    // it as a pipe.
    return Make(name, "-f lavfi -i \"aevalsrc=" + Sine(leftHz) + "|" + Sine(rightHz) + ":s=" +
                          std::to_string(rate) + ":d=" + std::to_string(seconds) +
                          "\" -c:a libmp3lame -b:a 128k -f mp3");
}

std::string MonoToneMp3(const std::string& name, double seconds, int hz, int rate) {
    return Make(name, "-f lavfi -i \"aevalsrc=" + Sine(hz) + ":s=" + std::to_string(rate) +
                          ":d=" + std::to_string(seconds) + "\" -c:a libmp3lame -b:a 64k -f mp3");
}

std::string ColourMovie(const std::string& name, TMovieKind kind, int width, int height, bool withSound) {
    const bool mpeg = kind == TMovieKind::Mpeg1;
    const std::string rate = mpeg ? "25" : "10";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string graph;
    const char* colours[3] = {"0xFF0000", "0x00FF00", "0x0000FF"};
    // Each pass adds one source, such as "color=c=0xFF0000:s=160x120:r=25:d=1[c0];", whose label
    // the concat step below picks up.
    for (int i = 0; i < 3; ++i)
        graph += std::string("color=c=") + colours[i] + ":s=" + size + ":r=" + rate + ":d=1[c" +
                 std::to_string(i) + "];";
    graph += "[c0][c1][c2]concat=n=3:v=1:a=0,format=yuv420p[v]";
    std::string arguments = "-filter_complex \"" + graph + "\"";
    if (withSound) arguments += " -f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=3\"";
    arguments += " -map \"[v]\"";
    // The pictures come from the filter graph, which is no numbered input, so the sine source is
    // input 0.
    if (withSound) arguments += " -map 0:a";
    if (mpeg)
        arguments += " -c:v mpeg1video -q:v 2" + std::string(withSound ? " -c:a mp2 -b:a 128k" : "") + " -f mpeg";
    else
        arguments += " -c:v mjpeg -q:v 2" + std::string(withSound ? " -c:a pcm_s16le" : "") + " -f avi";
    return Make(name, arguments);
}

std::string ToneWave(const std::string& name, double seconds, int hz, int rate) {
    return Make(name, "-f lavfi -i \"aevalsrc=" + Sine(hz) + ":s=" + std::to_string(rate) + ":d=" +
                          std::to_string(seconds) + "\" -c:a pcm_s16le -f wav");
}

std::string MidiFile(const std::string& name, int beats) {
    // The note-off follows after 96 ticks per beat: 4 beats are 384 ticks, or two seconds at 120
    // beats a minute.
    const std::vector<uint8_t> bytes =
        TSmfBuilder(96, 0).Track().Short(0, 0x90, 60, 100).Short(96 * beats, 0x80, 60, 0).Bytes();
    return WriteMediaFile(name, std::string(bytes.begin(), bytes.end()));
}

std::string WriteMediaFile(const std::string& name, const std::string& bytes) {
    // Written aside and renamed, so that a test in another process never
    // reads it half-written.
    const fs::path target = fs::path(MediaFolder()) / name;
    const fs::path partial =
        target.parent_path() / (".part" + std::to_string(getpid()) + "-" + target.filename().string());
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + partial.string());
    }
    fs::rename(partial, target);
    return target.string();
}

std::vector<float> RenderServing(kivo::TAudioMixer& mixer, double seconds) {
    std::vector<float> out;
    const int step = mixer.Rate() / 100;
    // Whole steps are rendered, so the length rounds up: 0.015 s at 44100 Hz gives two steps of
    // 441 frames. The rate must be at least 100, or the step is 0 and the loop does not end.
    for (int done = 0; done < seconds * mixer.Rate(); done += step) {
        const std::vector<float> part = mixer.Render(step);
        out.insert(out.end(), part.begin(), part.end());
        MainQueue().Serve();
    }
    return out;
}

std::string CaseName(std::string name) {
    // GoogleTest takes only letters, digits and underscores here; other punctuation is not
    // replaced, so case names must avoid it.
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    return name;
}

} // namespace kivo::test
