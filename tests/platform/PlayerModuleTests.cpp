/*
 * Checks how TPlayerModule finds a shared library, loads it on first use and hands out its
 * function table, and how it refuses one that does not fit. Table() triggers the load and gives
 * null on a refusal, LoadedTable() shows what is loaded without loading, and Error() holds the
 * reason. The refusals share one parameterised test. The last test takes the media libraries'
 * module from its preload through a decoder's use to the final wait.
 */
#include "platform/PlayerModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "modules/TestModule.h"
#include "platform/MediaDecoder.h"
#include "support/GeneratedMedia.h"

namespace kivo {
namespace {

using test::TestModuleEntry;
using test::TestModuleFile;
using test::TestModuleVersion;
using test::TTestModuleTable;

TEST(PlayerModule, IsFoundInTheBuildFolderAndLoadsOnceForEveryThread) {
    // The test program lies below the build folder, where the build wrote the module.
    TPlayerModule module(TestModuleFile, TestModuleEntry, TestModuleVersion,
                         sizeof(TTestModuleTable));
    EXPECT_EQ(module.Find(), BuildModuleFolder() + TestModuleFile);
    EXPECT_EQ(module.LoadedTable(), nullptr); // nothing loads before the first use

    // The slots exist before the threads start and each thread writes its own, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    std::vector<const void*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&module, &seen, i] { seen[i] = module.Table(); });
    for (std::thread& t : threads)
        t.join();

    const auto* table = static_cast<const TTestModuleTable*>(module.Table());
    ASSERT_NE(table, nullptr);
    for (const void* t : seen)
        EXPECT_EQ(t, table);
    EXPECT_EQ(module.LoadedTable(), table);
    EXPECT_EQ(table->Add(2, 40), 42);
    EXPECT_EQ(module.Error(), "");
}

TEST(PlayerModule, ProgramFolderIsTheRunningProgramsOwn) {
    const std::string folder = ProgramModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // The folder's closing slash lets the name be appended directly. The test depends on the
    // executable's name, so renaming the test program means changing it here too.
    EXPECT_TRUE(std::ifstream(folder + "kivo_platform_tests").good());
}

// One refused module: File, Entry, Version and Size go to the TPlayerModule constructor, and Says
// is a text its error must contain. Name becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct TRefusal {
    const char* Name;
    const char* File;
    const char* Entry;
    uint32_t Version;
    size_t Size;
    const char* Says;
};

class PlayerModuleRefusal : public testing::TestWithParam<TRefusal> {};

TEST_P(PlayerModuleRefusal, GivesNoTableAndSaysWhyOnce) {
    const TRefusal& c = GetParam();
    const std::string junk = BuildModuleFolder() + "libkivo_test_not_a_module.so";
    // Written for the NotAModule case alone: the file is then there to be found, and it is the
    // loading that fails.
    if (std::string(c.File) == "libkivo_test_not_a_module.so")
        std::ofstream(junk) << "not a shared object";
    TPlayerModule module(c.File, c.Entry, c.Version, c.Size);

    testing::internal::CaptureStderr();
    const void* table = module.Table();
    const void* again = module.Table();
    const std::string said = testing::internal::GetCapturedStderr();
    // Removed before the checks, whatever they find; in the other cases there is no such file and
    // the call merely fails.
    std::remove(junk.c_str());

    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(module.LoadedTable(), nullptr);
    const std::string error = module.Error();
    EXPECT_NE(error.find(c.File), std::string::npos) << error;
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    EXPECT_EQ(said, error + "\n"); // written once, by the first call
}

// Each case departs from the valid arguments in one place, such as the version plus 1 or the table
// size plus 8, so the refusal can have no other cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerModuleRefusal,
    testing::Values(TRefusal{"Missing", "libkivo_no_such_module.so", TestModuleEntry,
                             TestModuleVersion, sizeof(TTestModuleTable), "missing"},
                    TRefusal{"NotAModule", "libkivo_test_not_a_module.so", TestModuleEntry,
                             TestModuleVersion, sizeof(TTestModuleTable),
                             "libkivo_test_not_a_module.so: "},
                    TRefusal{"NoEntry", TestModuleFile, "no_such_entry", TestModuleVersion,
                             sizeof(TTestModuleTable), "another build"},
                    TRefusal{"OtherVersion", TestModuleFile, TestModuleEntry, TestModuleVersion + 1,
                             sizeof(TTestModuleTable), "another build"},
                    TRefusal{"OtherSize", TestModuleFile, TestModuleEntry, TestModuleVersion,
                             sizeof(TTestModuleTable) + 8, "another build"}),
    [](const testing::TestParamInfo<TRefusal>& info) { return std::string(info.param.Name); });

// The media libraries' module: the start-up's background load and a
// decoder's first use share one load.
TEST(PlayerModule, MediaLibrariesPreloadWhileADecoderOpens) {
    const std::string mp3 = test::ToneMp3("module-preload.mp3", 0.5, 440, 440);
    CheckMediaLibraries(); // the module is there
    PreloadMediaLibraries();
    // The exact state is left open, since the background load may still be running or already be
    // done.
    EXPECT_TRUE(MediaPreloadState() != TMediaPreload::NotStarted);
    TAudioDecoder decoder;
    decoder.Open(mp3, 22050);
    // Read counts frames of two samples, so 1000 frames need room for 2000 values.
    std::vector<int16_t> samples(2 * 1000);
    EXPECT_EQ(decoder.Read(samples.data(), 1000), 1000);
    PreloadMediaLibraries(); // a second call does nothing
    EXPECT_NO_THROW(LoadMediaLibraries());
    FinishMediaPreload();
    EXPECT_TRUE(MediaPreloadState() == TMediaPreload::Finished);
    FinishMediaPreload(); // and so does a second wait
}

} // namespace
} // namespace kivo
