/*
 * Plays short generated movies through TNimbraDraw on the test clock and checks the pictures that
 * reach the presenter. PlayMovie returns only when the movie has ended or an exception leaves it,
 * so events meant to happen during a movie are posted with their times beforehand, and handlers
 * and timers observe the state from inside. Each presented picture is the board with the movie
 * frame laid over it at MovieRect, in board coordinates scaled by the zoom. The board is filled
 * with one gray, so a pixel tells whether it came from the movie or from the board.
 */
#include "media/NimbraDraw.h"

#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/KeyState.h"
#include "platform/MainQueue.h"
#include "support/GeneratedMedia.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

using test::ColourMovie;
using test::TMovieKind;

// RGB565 of the board's fill and of the movie's three colours.
constexpr uint16_t Grey = (16 << 11) | (32 << 5) | 16;

struct TRgb {
    int R, G, B;
};
// Stretches the 5, 6 and 5 bits to 0..255, so that 31 and 63 both become 255. The board's gray
// comes out as (131, 129, 131).
TRgb Rgb(uint16_t p) { return {(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31}; }

// Takes colour as 0xRRGGBB. Movie frames pass through a codec and RGB565, so each channel may be
// off by up to 47; the board's gray is still far from blue, with 131 against 0 in red.
bool Near(uint16_t pixel, unsigned colour) {
    const TRgb got = Rgb(pixel);
    return std::abs(got.R - int(colour >> 16)) < 48 && std::abs(got.G - int((colour >> 8) & 255)) < 48 &&
           std::abs(got.B - int(colour & 255)) < 48;
}

class NimbraMovieTest : public ::testing::Test {
protected:
    NimbraMovieTest() {
        Draw.SetFrameRate(60);
        Draw.SetMaxLag(20);
        Draw.SetScreenMode(smWindow);
    }
    // The fill must follow Initialize and ResetTiming only prepares the clock. 128 in each channel
    // becomes exactly 16, 32, 16 in RGB565, so board pixels can be compared with Grey without a
    // tolerance.
    void Start(bool zoom) {
        Draw.SetScreenZoom(zoom);
        Draw.Initialize();
        Draw.ResetTiming();
        Draw.Board()->FillRect(Rect(0, 0, 320, 240), RGBColor(128, 128, 128));
    }
    TPlatformEvent Event(TEventKind kind) {
        TPlatformEvent e;
        e.Kind = kind;
        return e;
    }
    TRecordingPresenter& Recorder() { return P.Display.Recorder; }

    TTestPlatform P;
    TForm Form;
    TNimbraDraw Draw{&Form, P.Services};
};

// Every presented picture, taken as the movie plays.
struct TPresented {
    int64_t AtMs;
    int Width, Height;
    TRect Dest;
    uint16_t Inside, Outside;
};

class TWatchingPresenter : public IPresenter {
public:
    TWatchingPresenter(IPresenter& next, TRect movieArea, TPoint outside)
        : FNext(next), FArea(movieArea), FOutside(outside) {}
    void Present(const uint16_t* pixels, int width, int height, int pitchBytes, const TRect& dest) override {
        FNext.Present(pixels, width, height, pitchBytes, dest);
        // A picture is 320 or 640 wide, depending on the zoom, so the scale is 1 or 2 and both
        // sample points can be given in board pixels. The pitch is in bytes and a pixel has two,
        // hence the half. For the area (40, 30, 200, 150) the inside sample is (120, 90), read at
        // (240, 180) when zoomed.
        const int scale = width / 320;
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * scale) * (pitchBytes / 2) + x * scale]; };
        Shots.push_back({GetClock().NowMs(), width, height, dest,
                         at((FArea.Left + FArea.Right) / 2, (FArea.Top + FArea.Bottom) / 2), at(FOutside.X, FOutside.Y)});
    }
    std::vector<TPresented> Shots;

private:
    IPresenter& FNext;
    TRect FArea;
    TPoint FOutside;
};

struct TZoomCase {
    const char* Name;
    bool Zoom;
    TMovieKind Kind;
    int Fps;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const TZoomCase& c, std::ostream* os) { *os << c.Name; }

class NimbraMovieZoom : public NimbraMovieTest, public ::testing::WithParamInterface<TZoomCase> {};

TEST_P(NimbraMovieZoom, FramesReachMovieRectOverThePicture) {
    const TZoomCase c = GetParam();
    Start(c.Zoom);
    const std::string movie = ColourMovie(c.Kind == TMovieKind::Mpeg1 ? "colours.mpg" : "colours.avi", c.Kind);
    const int scale = c.Zoom ? 2 : 1;
    EXPECT_EQ(Draw.PictureRect.Width(), 320 * scale);

    // Inside the movie loop, MovieRect and the window rectangle are set.
    TRect seenMovieRect, seenWindow;
    bool seenPlaying = false;
    // Any event would do: it makes the form's WindowProc run 200 ms into the movie, the only
    // moment at which this test can look inside the playing loop.
    P.Events.Post(P.Clock.NowMs() + 200, Event(TEventKind::MouseMove));
    // The former handler is copied into the lambda before the assignment. Captured by reference,
    // it would be this very lambda, calling itself without end.
    Form.WindowProc = [&, previous = Form.WindowProc](const TPlatformEvent& e) {
        seenMovieRect = Draw.MovieRect;
        seenWindow = Draw.MovieWindowRect();
        seenPlaying = Draw.MoviePlaying;
        if (previous) previous(e);
    };
    const int64_t start = P.Clock.NowMs();
    Draw.PlayMovie(movie, 40, 30, 160, 120);
    const int64_t took = P.Clock.NowMs() - start;

    EXPECT_TRUE(seenPlaying);
    EXPECT_EQ(seenMovieRect, Rect(40, 30, 200, 150));
    EXPECT_EQ(seenWindow, Bounds(Draw.PictureRect.Left + 40 * scale, Draw.PictureRect.Top + 30 * scale, 160 * scale,
                                 120 * scale));
    // The loop ends with the file.
    EXPECT_GE(took, 2900);
    EXPECT_LE(took, 3200);
    EXPECT_FALSE(Draw.MoviePlaying);
    EXPECT_TRUE(Draw.MovieRect.IsEmpty());
    // The last picture: the movie's last (blue) frame inside, the board outside.
    const TRecordingPresenter& r = Recorder();
    EXPECT_EQ(r.LastWidth, 320 * scale);
    EXPECT_EQ(r.LastHeight, 240 * scale);
    EXPECT_EQ(r.LastDest, Draw.PictureRect);
    EXPECT_TRUE(Near(r.PixelAt(100 * scale, 90 * scale), 0x0000FF));
    EXPECT_TRUE(Near(r.PixelAt(40 * scale, 30 * scale), 0x0000FF));        // the movie's first pixel
    EXPECT_TRUE(Near(r.PixelAt(200 * scale - 1, 150 * scale - 1), 0x0000FF)); // and its last
    // The edges have to be exact after scaling. Zoomed, the movie covers x from 80 to 399, so 79
    // and 400 must show the board.
    EXPECT_EQ(r.PixelAt(40 * scale - 1, 30 * scale), Grey);
    EXPECT_EQ(r.PixelAt(200 * scale, 150 * scale - 1), Grey);
    EXPECT_EQ(r.PixelAt(5, 5), Grey);
}

TEST_P(NimbraMovieZoom, EachFrameIsShownAtItsTime) {
    const TZoomCase c = GetParam();
    const std::string movie = ColourMovie(c.Kind == TMovieKind::Mpeg1 ? "colours.mpg" : "colours.avi", c.Kind);
    // A display whose presenter notes every picture as it comes.
    TWatchingPresenter watch(Recorder(), Rect(40, 30, 200, 150), Point(10, 10));
    struct TWatchingDisplay : TRecordingDisplay {
        IPresenter* Watch = nullptr;
        IPresenter& Presenter() override { return *Watch; }
    } display;
    display.Watch = &watch;
    // The services are copied so that only this component gets the watching display. The watcher
    // passes each picture on to the fixture's recorder before it takes its samples.
    TServices services = P.Services;
    services.Display = &display;
    TForm form;
    TNimbraDraw draw(&form, services);
    draw.SetScreenMode(smWindow);
    draw.SetScreenZoom(c.Zoom);
    draw.Initialize();
    draw.Board()->FillRect(Rect(0, 0, 320, 240), RGBColor(128, 128, 128));
    const int64_t start = P.Clock.NowMs();
    draw.PlayMovie(movie, 40, 30, 160, 120);

    // Exactly one picture is presented for each movie frame, 75 at 25 frames a second or 30 at 10:
    // none dropped, none shown twice.
    ASSERT_EQ(static_cast<int>(watch.Shots.size()), 3 * c.Fps);
    for (size_t i = 0; i < watch.Shots.size(); ++i) {
        const TPresented& shot = watch.Shots[i];
        const double second = double(shot.AtMs - start) / 1000.0;
        EXPECT_NEAR(second, double(i) / c.Fps, 0.06) << i;
        // Each colour lasts one second, so whole division gives its index: frame 30 at 25 frames a
        // second is due at 1.2 s and shows colour 1.
        EXPECT_TRUE(Near(shot.Inside, test::MovieColours[std::min<size_t>(i / c.Fps, 2)])) << i;
        EXPECT_EQ(shot.Outside, Grey) << i;
        EXPECT_EQ(shot.Width, 320 * (c.Zoom ? 2 : 1));
    }
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Modes, NimbraMovieZoom,
                         ::testing::Values(TZoomCase{"Mpeg1Zoomed", true, TMovieKind::Mpeg1, 25},
                                           TZoomCase{"Mpeg1Plain", false, TMovieKind::Mpeg1, 25},
                                           TZoomCase{"AviZoomed", true, TMovieKind::Avi, 10}),
                         [](const auto& info) { return std::string(info.param.Name); });

int Periods(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX) {
    return test::TonePeriods(stereo, channel, 0.02f, from, to);
}

TEST_F(NimbraMovieTest, TheSoundPlaysAlongAndWaitsWithTheMovie) {
    TAudioMixer mixer(44100);
    Draw.MovieMixer = &mixer;
    Start(false);
    // The sound device's part: render what the clock says is due.
    std::vector<float> out;
    int64_t rendered = P.Clock.NowMs();
    // Renders as much sound as clock time has passed since the last tick, 441 frames for 10 ms, so
    // a late tick makes up for the gap. The timer also runs while the movie is paused, and the
    // voice must stay in the mixer then, merely silent.
    const int timer = MainQueue().SetTimer(10, [&] {
        const int64_t now = P.Clock.NowMs();
        const std::vector<float> part = mixer.Render(static_cast<int>((now - rendered) * 44100 / 1000));
        out.insert(out.end(), part.begin(), part.end());
        rendered = now;
        EXPECT_EQ(mixer.VoiceCount(), 1);
    });
    const int64_t start = P.Clock.NowMs();
    P.Events.Post(start + 1000, Event(TEventKind::FocusLost));
    P.Events.Post(start + 2000, Event(TEventKind::FocusGained));
    Draw.PlayMovie(ColourMovie("colours.mpg", TMovieKind::Mpeg1), 0, 0, 160, 120);
    // Stopped at once, as a later tick would still expect one voice while the movie's voice is
    // gone.
    MainQueue().KillTimer(timer);
    EXPECT_EQ(mixer.VoiceCount(), 0); // gone with the movie
    // Three seconds of the 440 Hz tone on both sides, silence while away.
    EXPECT_NEAR(Periods(out, 0), 1320, 15);
    EXPECT_NEAR(Periods(out, 1), 1320, 15);
    // Positions are in sample frames, so 1100 ms is 44100 * 1100 / 1000 = 48510. The window from
    // 1100 to 1950 keeps clear of the edges of the pause. After it, 0.8 s of tone should hold
    // about 352 periods, and the total of 3 x 440 = 1320 shows that the pause cost no sound.
    EXPECT_EQ(Periods(out, 0, 44100 * 1100 / 1000, 44100 * 1950 / 1000), 0);
    EXPECT_GT(Periods(out, 0, 44100 * 2100 / 1000, 44100 * 2900 / 1000), 300);
}

TEST_F(NimbraMovieTest, TheTimingIsResetAfterTheMovie) {
    Start(true);
    Draw.WaitFrame();
    Draw.WaitFrame();
    ASSERT_EQ(Draw.Count, 2);
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 0, 0, 320, 240);
    // Three seconds of movie are 180 frame times. Had Base stayed where it was, the next WaitFrame
    // would see them as lag; instead the first frame after the movie is due at once.
    EXPECT_EQ(Draw.Count, 0);
    EXPECT_EQ(Draw.Base, Draw.Now());
    EXPECT_EQ(Draw.GetLag(), 0);
}

TEST_F(NimbraMovieTest, AnInactiveApplicationPausesTheMovie) {
    Start(false);
    const int64_t start = P.Clock.NowMs();
    P.Events.Post(start + 500, Event(TEventKind::FocusLost));
    P.Events.Post(start + 2500, Event(TEventKind::FocusGained));
    // Starts at -1 so that the check for at least 4 pictures fails if the loss of focus never
    // reaches the handler.
    int presentsWhileAway = -1;
    Form.WindowProc = [&, previous = Form.WindowProc](const TPlatformEvent& e) {
        if (e.Kind == TEventKind::FocusLost) presentsWhileAway = Recorder().PresentCount;
        if (e.Kind == TEventKind::FocusGained) {
            EXPECT_EQ(Recorder().PresentCount, presentsWhileAway); // nothing moved meanwhile
            EXPECT_TRUE(P.Display.CursorShown);
        }
        if (previous) previous(e);
    };
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 0, 0, 160, 120);
    // Three seconds of movie and two of waiting.
    EXPECT_NEAR(double(P.Clock.NowMs() - start), 5000.0, 150.0);
    EXPECT_GE(presentsWhileAway, 4);
    // All 30 frames are shown in spite of the pause: playback goes on where it stopped and skips
    // nothing to make up for the two seconds.
    EXPECT_EQ(Recorder().PresentCount, 30);
    EXPECT_FALSE(P.Display.CursorShown);
}

TEST_F(NimbraMovieTest, WithoutUseMovieNothingPlays) {
    Draw.SetUseMovie(false);
    Start(false);
    const int before = Recorder().PresentCount;
    const int64_t start = P.Clock.NowMs();
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 0, 0, 160, 120);
    EXPECT_EQ(P.Clock.NowMs(), start);
    EXPECT_EQ(Recorder().PresentCount, before);
    // Switched on again, it plays.
    Draw.SetUseMovie(true);
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 0, 0, 160, 120);
    EXPECT_EQ(Recorder().PresentCount, before + 30);
}

// Three ways to fail: no file, bytes of no known format, and a sound file without a picture. Each
// must leave MoviePlaying and MovieRect cleared. The final count of 30 also shows that the failed
// attempts presented nothing.
TEST_F(NimbraMovieTest, ABadFileRaisesAndLeavesNoMovie) {
    Start(false);
    for (const std::string& file :
         {test::MediaFolder() + "/missing.avi", test::WriteMediaFile("junk.avi", std::string(5000, 'j')),
          test::ToneMp3("tone-440-880.mp3", 2.0, 440, 880)}) {
        EXPECT_THROW(Draw.PlayMovie(file, 0, 0, 160, 120), EDirectShowError) << file;
        EXPECT_FALSE(Draw.MoviePlaying);
        EXPECT_TRUE(Draw.MovieRect.IsEmpty());
    }
    try {
        Draw.PlayMovie(test::MediaFolder() + "/missing.avi", 0, 0, 160, 120);
    } catch (const EDirectShowError& e) {
        EXPECT_STREQ(e.what(), "DirectShow Error\r(VFW_E_NOT_FOUND)");
    }
    // A good movie still plays afterwards.
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 0, 0, 160, 120);
    EXPECT_EQ(Recorder().PresentCount, 30);
}

TEST_F(NimbraMovieTest, F12DuringAMovieUnwindsAndCleansUp) {
    Start(false);
    // Set by hand because PlayMovie is called directly and not from OnMain; otherwise F12 would be
    // ignored and the movie would play to its end.
    Draw.InMainLoop = true;
    P.Events.PostKey(P.Clock.NowMs() + 1000, vkF12);
    EXPECT_THROW(Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 0, 0, 160, 120), ENimbraDrawReset);
    EXPECT_FALSE(Draw.MoviePlaying);
    EXPECT_TRUE(Draw.MovieRect.IsEmpty());
    // The timing is reset on the way out through the exception too, not only after a movie that
    // ended normally.
    EXPECT_EQ(Draw.Count, 0);
    // A repaint now shows the board alone.
    Draw.Flip();
    EXPECT_EQ(Recorder().LastWidth, 320);
    EXPECT_EQ(Recorder().PixelAt(50, 50), Grey);
}

TEST_F(NimbraMovieTest, ZoomingDuringTheMovieMovesItsWindow) {
    Start(false);
    Draw.InMainLoop = true;
    // The key comes halfway through the movie, so later frames must follow the new scale. The area
    // from (20, 20) to (120, 100) then covers 40 to 239 across and 40 to 199 down, and x = 240 is
    // board again.
    P.Events.PostKey(P.Clock.NowMs() + 1500, vkF5);
    Draw.PlayMovie(ColourMovie("colours.mpg", TMovieKind::Mpeg1), 20, 20, 100, 80);
    EXPECT_TRUE(Draw.ScreenZoom());
    const TRecordingPresenter& r = Recorder();
    EXPECT_EQ(r.LastWidth, 640);
    EXPECT_TRUE(Near(r.PixelAt(2 * 20, 2 * 20), 0x0000FF));
    EXPECT_TRUE(Near(r.PixelAt(2 * 120 - 1, 2 * 100 - 1), 0x0000FF));
    EXPECT_EQ(r.PixelAt(2 * 120, 2 * 50), Grey);
}

TEST_F(NimbraMovieTest, AMovieRectOutsideThePictureIsCut) {
    Start(false);
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 250, 200, 160, 120);
    const TRecordingPresenter& r = Recorder();
    EXPECT_EQ(r.LastWidth, 320);
    EXPECT_TRUE(Near(r.PixelAt(319, 239), 0x0000FF));
    EXPECT_EQ(r.PixelAt(249, 239), Grey);
    // Huge numbers from a script neither overflow nor size the frames.
    Draw.SetScreenZoom(true);
    // Top plus height is 4147483647, more than a 32-bit int holds, so the sum needs a wider type
    // or a limit. The area starts far below the picture, and nothing of the movie may show.
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), -2000000000, 2000000000, 2147483647, 2147483647);
    EXPECT_EQ(r.PixelAt(10, 10), Grey);
    // Covers the picture completely, yet zoomed it would be 200000 pixels wide. Only the part
    // inside the picture is drawn, which is why both far corners show the movie.
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), -1000, -1000, 100000, 100000);
    EXPECT_TRUE(Near(r.PixelAt(0, 0), 0x0000FF));
    EXPECT_TRUE(Near(r.PixelAt(639, 479), 0x0000FF));
    Draw.SetScreenZoom(false);
    // An empty rectangle plays the movie without pictures.
    const int before = r.PresentCount;
    // Nothing is drawn over the board, but the movie keeps its pace and still presents once per
    // frame.
    Draw.PlayMovie(ColourMovie("colours.avi", TMovieKind::Avi), 10, 10, 0, 0);
    EXPECT_EQ(r.PresentCount, before + 30);
    EXPECT_EQ(r.PixelAt(10, 10), Grey);
}

} // namespace
} // namespace kivo
