// A player that ends while its music plays ends cleanly: every thread that
// posts to the main queue (the MIDI tick, the input poll, the sound
// device's) is done with it and with what it plays on before those go, by
// exit() and by a return from main, whether the MIDI tick was sending or
// waiting for the main thread. The player runs as a process of its own
// (tests/programs/ProgramEndChild.cpp) under the sanitizers of the build;
// its exit code and its standard error tell how it ended.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/AudioFiles.h"
#include "support/TickCount.h"

namespace kivo {
namespace {

using test::TSmfBuilder;

// Music that keeps its tick busy: a tempo change on every tick (each one
// posted to the main queue) and a system-exclusive message now and then
// (each one handed over to the main thread), looped.
std::vector<uint8_t> BusyMusic() {
    TSmfBuilder smf(480, 0);
    smf.Track().Short(0, 0x90, 60, 100);
    for (int tick = 1; tick < 4000; ++tick) {
        smf.Tempo(tick, tick % 2 ? 500000 : 490000);
        if (tick % 400 == 0) smf.SysEx(tick, {0x41, 0x10, 0x42, 0xF7});
    }
    smf.Short(4000, 0x80, 60, 0);
    return smf.Bytes();
}

struct TEndCase {
    const char* Way;
    int ServedMs; // 0: the tick waits for the main thread when the program ends
    int ExitCode;
};

void PrintTo(const TEndCase& c, std::ostream* out) {
    *out << c.Way << " after " << c.ServedMs << " ms served";
}

// Runs the child with its standard error in a file; its exit code, -1 when
// it did not exit by itself within the patience of a thread.
int RunChild(const std::vector<std::string>& args, const std::string& errorFile) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(120);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(121);
    }
    if (child < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + test::kThreadPatience;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramEndTest : public ::testing::TestWithParam<TEndCase> {};

TEST_P(ProgramEndTest, EndsCleanlyWhileMusicPlays) {
    const TEndCase& c = GetParam();
    const std::string name = std::string("program-end-") + c.Way + "-" + std::to_string(c.ServedMs);
    const std::string music = test::OutputPath(name + ".mid");
    test::WriteFile(music, BusyMusic());
    const std::string errors = test::OutputPath(name + ".err");
    EXPECT_EQ(RunChild({KIVO_PROGRAM_END_CHILD, c.Way, music, std::to_string(c.ServedMs)}, errors),
              c.ExitCode);
    const std::vector<uint8_t> bytes = test::ReadFile(errors);
    const std::string text(bytes.begin(), bytes.end());
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(text.find(report), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEndTest,
                         ::testing::Values(TEndCase{"exit", 300, 3}, TEndCase{"return", 300, 4},
                                           TEndCase{"exit", 0, 3}, TEndCase{"return", 0, 4}),
                         [](const ::testing::TestParamInfo<TEndCase>& info) {
                             return std::string(info.param.Way) +
                                    (info.param.ServedMs ? "Served" : "Waiting");
                         });

} // namespace
} // namespace kivo
