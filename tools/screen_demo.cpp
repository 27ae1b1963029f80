// Shows the screen board in the player's window: a test picture drawn with
// the sheet library, animated at 60 frames a second, in one display mode.
//   screen_demo window|zoom|full|full640|full640zoom|keys [seconds]
// The screen keys work as in the player (F4, Alt+Enter, F5; F12 restarts).
// "keys" starts in the zoomed window and presses the keys itself through
// SDL's event queue: F5 at 0.4 s (unzoom), F12 at 0.8 s (restart), F4 at
// 1.2 s (full screen).
// At the end it prints the frames it presented and their rate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/NimbraDraw.h"
#include "media/NimbraSheet.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/SdlPlatform.h"

using namespace kivo;

namespace {

// A 64x64 sheet: a colour wheel of 16 rings around a white centre, index 0
// (transparent) in the corners.
void MakeSheet(TNimbraSheet& sheet) {
    sheet.SetSize(64, 64);
    for (int i = 1; i < 256; ++i) {
        const int h = (i * 6) % 256;
        auto ramp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        sheet.SetPaletteEntry(i, ramp(255 - 3 * std::abs(h - 0) + (h > 170 ? 3 * (h - 170) : 0)),
                              ramp(255 - 3 * std::abs(h - 85)), ramp(255 - 3 * std::abs(h - 170)));
    }
    sheet.SetPaletteEntry(255, 255, 255, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
            uint8_t index = 0;
            if (d2 < 16) index = 255;
            else if (d2 < 32 * 32) index = static_cast<uint8_t>(1 + ((x / 8 + y / 8) * 16 + d2 / 64) % 254);
            sheet.ScanLine(y)[x] = index;
        }
    sheet.Transparent = 1;
    sheet.UpdateColorTable();
}

void DrawPicture(TNimbraBoard& board, TNimbraSheet& sheet, int frame) {
    board.Clear();
    // A background of horizontal colour bands.
    for (int band = 0; band < 12; ++band)
        board.FillRect(Rect(0, band * 20, 320, band * 20 + 20),
                       RGBColor(static_cast<uint8_t>(band * 20), 40, static_cast<uint8_t>(240 - band * 20)));
    // A one-pixel white frame around the whole board: its edges must show.
    board.FillRect(Rect(0, 0, 320, 1), RGBColor(255, 255, 255));
    board.FillRect(Rect(0, 239, 320, 240), RGBColor(255, 255, 255));
    board.FillRect(Rect(0, 0, 1, 240), RGBColor(255, 255, 255));
    board.FillRect(Rect(319, 0, 320, 240), RGBColor(255, 255, 255));
    // A checkerboard of single pixels: nearest-neighbour scaling keeps it sharp.
    for (int y = 8; y < 40; ++y)
        for (int x = 8; x < 40; ++x)
            if ((x + y) % 2 == 0) board.ScanLine(y)[x] = 0xFFFF;
    const TRect all = sheet.GetBoundsRect();
    board.Draw(48, 8, sheet, all);
    board.StretchDraw(Rect(120, 8, 248, 72), sheet, all);
    sheet.Opacity = 128;
    board.Draw(260, 8, sheet, all);
    sheet.Opacity = 255;
    board.DrawRotate(80, 160, sheet, all, 32, 32, frame % 256, 1.5);
    board.DrawWave(230, 160, sheet, all, 32, 32, 6, 32, (frame * 4) % 256, 1.0);
    // A bar moving one pixel a frame along the bottom: the frame pace.
    board.FillRect(Rect(frame % 320, 224, frame % 320 + 8, 232), RGBColor(255, 255, 0));
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "zoom";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;

    TForm form;
    form.Caption = "Screen demo (" + mode + ")";
    TNimbraDraw draw(&form);
    Application().Title = "Screen demo";
    draw.SetFrameRate(60);
    draw.SetMaxLag(20);
    draw.SetScreenMode(mode.rfind("full", 0) == 0 ? smFullScreen : smWindow);
    draw.SetScreenZoom(mode == "zoom" || mode == "full640zoom" || mode == "keys");
    draw.SetLowResolution(mode == "full" || mode == "keys");

    TNimbraSheet sheet;
    MakeSheet(sheet);
    int frame = 0, restarts = 0;
    int64_t started = 0, finished = 0;
    // Scripted key presses: time in ms since the start, USB scancode.
    struct TPress {
        int AtMs, Scancode;
        bool Done;
    } presses[] = {{400, 62 /* F5 */, false}, {800, 69 /* F12 */, false}, {1200, 61 /* F4 */, false}};
    draw.OnMain = [&] {
        if (started == 0)
            started = GetClock().NowMs();
        else
            ++restarts;
        draw.ResetTiming(); // opening the window does not count as lag
        for (;;) {
            DrawPicture(*draw.Board(), sheet, frame);
            if (draw.GetLag() < draw.MaxLag() / 2) draw.Flip();
            ++frame;
            if (mode == "keys")
                for (TPress& p : presses)
                    if (!p.Done && GetClock().NowMs() - started >= p.AtMs) {
                        p.Done = true;
                        SdlPushKey(p.Scancode, true, false, false);
                        SdlPushKey(p.Scancode, false, false, false);
                    }
            if (GetClock().NowMs() - started >= seconds * 1000) {
                finished = GetClock().NowMs();
                Application().Terminate();
                return;
            }
            draw.WaitFrame();
        }
    };
    try {
        draw.Initialize();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_demo: %s\n", e.what());
        return 1;
    }
    std::printf("mode %s: picture at (%d, %d, %d, %d)\n", mode.c_str(), draw.PictureRect.Left,
                draw.PictureRect.Top, draw.PictureRect.Right, draw.PictureRect.Bottom);
    Application().Run();
    const double elapsed = (finished - started) / 1000.0;
    std::printf("%d frames in %.2f s: %.1f frames a second; %d restarts\n", frame, elapsed,
                elapsed > 0 ? frame / elapsed : 0, restarts);
    return 0;
}
