// Streams, the main-thread queue and its timers on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/Stream.h"

namespace kivo {
namespace {

TEST(Stream, ReadPastTheEndRaisesTheReadError) {
    TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
    uint8_t buf[4] = {};
    // This leaves one of the three bytes, so the next request for two can't be met in full and has
    // to throw rather than return a short count.
    s.ReadBuffer(buf, 2);
    try {
        s.ReadBuffer(buf, 2);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    // A position past the end is allowed; reading there reads nothing.
    s.SetPosition(10);
    EXPECT_EQ(s.Read(buf, 1), 0);
    // Remaining stops at 0 here; a plain size minus position would give 3 - 10 = -7.
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(Stream, MemoryWriteSeekAndCopy) {
    TMemoryStream a;
    a.WriteBuffer("hello", 5);
    a.SetPosition(1);
    a.WriteBuffer("EL", 2);
    EXPECT_EQ(a.GetSize(), 5);
    TMemoryStream b;
    // The last write left a at position 3, yet all 5 bytes arrive: a count of 0 copies the whole
    // source from its start.
    EXPECT_EQ(b.CopyFrom(a, 0), 5);
    EXPECT_EQ(std::string(b.Bytes().begin(), b.Bytes().end()), "hELlo");
    a.SetPosition(3);
    TMemoryStream c;
    // A non-zero count copies from the current position, 3, and leaves a at its end, so one more
    // byte throws.
    c.CopyFrom(a, 2);
    EXPECT_EQ(std::string(c.Bytes().begin(), c.Bytes().end()), "lo");
    EXPECT_THROW(c.CopyFrom(a, 1), EReadError);
    // A write across the end overwrites and appends; one past the end
    // leaves zeros before it.
    a.SetPosition(4);
    a.WriteBuffer("OW", 2);
    a.SetPosition(8);
    a.WriteBuffer("!", 1);
    EXPECT_EQ(a.GetPosition(), 9);
    // The length 9 is given because the literal holds zero bytes; without it the string would end
    // after "hELlOW".
    EXPECT_EQ(std::string(a.Bytes().begin(), a.Bytes().end()), std::string("hELlOW\0\0!", 9));
}

TEST(Stream, FileRoundTripAndOpenErrors) {
    const auto dir = std::filesystem::temp_directory_path() / "kivo_stream_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "f.bin").string();
    {
        // The inner scope closes the writer before the file is opened for reading.
        TFileStream f(path, TFileMode::fmCreate);
        f.WriteBuffer("abcdef", 6);
        f.Flush();
    }
    TFileStream r(path, TFileMode::fmOpenRead);
    EXPECT_EQ(r.GetSize(), 6);
    // Two back from the end of 6 bytes is position 4, where "ef" starts.
    r.Seek(-2, TSeekOrigin::soEnd);
    char buf[2];
    r.ReadBuffer(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(TFileStream((dir / "missing").string(), TFileMode::fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir.string(), TFileMode::fmOpenRead), EFOpenError);
    std::filesystem::remove_all(dir);
}

TEST(MainQueueTest, PostsFromOtherThreadsRunOnServe) {
    TMainQueue q;
    int ran = 0;
    std::thread t([&] { q.Post([&] { ++ran; }); });
    // Joining first makes sure the post has happened, so ran still being 0 shows that posting
    // alone runs nothing.
    t.join();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(q.HasPending());
    EXPECT_TRUE(q.Serve());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(q.Serve());
}

TEST(MainQueueTest, TimersTickOnTheClock) {
    TVirtualClock clock(1000);
    SetClock(&clock);
    TMainQueue q;
    int ticks = 0;
    const int id = q.SetTimer(50, [&] { ++ticks; });
    clock.Advance(49);
    q.Serve();
    EXPECT_EQ(ticks, 0);
    clock.Advance(1);
    q.Serve();
    EXPECT_EQ(ticks, 1);
    clock.Advance(500); // late: one tick, not ten
    q.Serve();
    EXPECT_EQ(ticks, 2);
    // A timer that kills itself inside its tick.
    int self = 0;
    int selfId = 0;
    // selfId is captured by reference because the id is known only once SetTimer has returned; the
    // tick reads it later.
    selfId = q.SetTimer(10, [&] {
        ++self;
        q.KillTimer(selfId);
    });
    q.KillTimer(id);
    clock.Advance(100);
    q.Serve();
    clock.Advance(100);
    q.Serve();
    EXPECT_EQ(self, 1);
    EXPECT_EQ(ticks, 2);
    // The clock is a local, so it is uninstalled before it goes out of scope.
    SetClock(nullptr);
}

} // namespace
} // namespace kivo
