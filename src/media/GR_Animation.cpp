/*
 * Draws battle animation cells and answers per-frame questions from tables worked out in advance.
 * Setup comes first: it stores the animation, loads the sheet pair and spreads the timing rows
 * over the tables, which the getters and the drawing then read by frame index. Both ways of
 * drawing end in one cell loop, which sets the sheet's tone and opacity anew before each cell.
 * Sounds have no table; the timing rows are searched on each request.
 */
#include "media/GR_Animation.h"

#include <algorithm>

#include "media/RuntimeData.h"
#include "media/Sonvera.h"
#include "platform/Geometry.h"

namespace kivo {

namespace {

constexpr int32_t CellsPerRow = 5;
// A flash that starts on the last frame runs five entries past it, so the tables are longer than
// the animation.
constexpr int32_t SpareFrames = 10;
constexpr int32_t FlashFrames = 6;


// Tables are empty until the first Setup that has an animation, and any index then reads as zero.
// The range test must come before the cast, which would turn a negative index into a huge one.
template <class T>
T EntryOrZero(const std::vector<T>& table, int32_t f) {
    if (f < 0 || f >= static_cast<int32_t>(table.size())) return T{};
    return table[static_cast<size_t>(f)];
}

} // namespace

TQyrAnimationGraphic::TQyrAnimationGraphic() {
    for (TNimbraSheet& s : Sheets) {
        s.AutoSize = 1;
        s.Transparent = 1;
    }
}

void TQyrAnimationGraphic::Clear() {
    ImageName.clear();
    Mirror = 0;
    for (TNimbraSheet& s : Sheets) s.Clear();
}

void TQyrAnimationGraphic::Setup(TQyrAnimationItem* animation, int32_t mirror, bool skipTables) {
    // Set before the two calls below, since both read it.
    Animation = animation;
    // The flag indexes the two sheets: anything but 0 mirrors.
    Mirror = mirror ? 1 : 0;
    LoadImage(animation ? animation->Graphic : std::string());
    BuildTables(skipTables);
}

int32_t TQyrAnimationGraphic::CellSize() const {
    return Animation && Animation->LargeCells ? 128 : 96;
}

void TQyrAnimationGraphic::LoadImage(const std::string& name) {
    if (name == ImageName) return;
    // The name is taken first, so a sheet that fails is not tried again.
    ImageName = name;
    for (TNimbraSheet& s : Sheets) s.Clear();
    if (!Animation) return;
    for (TNimbraSheet& s : Sheets)
        s.LoadFromResourceFile(name, Animation->LargeCells ? "Battle2" : "Battle", Point(0, 0), true);
    if (Sheet.Width() == 0 || Sheet.Height() == 0) return;
    // The mirror: the five cell columns in reverse order, then the whole
    // sheet flipped, so every cell stays in its place, mirrored.
    const int32_t c = CellSize();
    // With transparency on, colour-0 pixels would be skipped and the unreversed picture loaded
    // above would show through them.
    Sheet.Transparent = 0;
    // With 96-pixel cells, column 4 (x 384) is copied to x 0; flipping the 480-pixel sheet then
    // brings it back to x 384, mirrored.
    for (int32_t i = 0; i < CellsPerRow; ++i)
        MirrorSheet.Draw(c * i, 0, Sheet, Bounds(c * (CellsPerRow - 1 - i), 0, c, CellsPerRow * c));
    Sheet.Transparent = 1;
    MirrorSheet.FlipHorizontal();
}

void TQyrAnimationGraphic::BuildTables(bool skipTables) {
    if (!Animation) return;
    const int32_t n = Animation->GetFrameCount() + SpareFrames;
    TargetFlashes.assign(static_cast<size_t>(n), TQyrFlash{});
    ScreenFlashes.assign(static_cast<size_t>(n), TQyrFlash{});
    Shakes.assign(static_cast<size_t>(n), 0);
    if (skipTables) return;
    // Rows are applied in table order, so where two flashes of one scope overlap, the later row's
    // entries replace the earlier one's.
    for (int32_t r = 0; r < Animation->Timings.Count(); ++r) {
        const TQyrAnimationTimingItem* row = Animation->Timings.GetItem(r);
        const int64_t s = row->FlashStrength;
        for (int32_t k = 0; k < FlashFrames; ++k) {
            const int64_t j = static_cast<int64_t>(row->Frame) - 1 + k;
            // Tested entry by entry, so a row that starts before the first frame still writes the
            // part of its flash that falls inside the table.
            if (j < 0 || j >= n) continue;
            const size_t at = static_cast<size_t>(j);
            // The level fades over six entries and is capped at 31: strength 31 gives 31, 31, 25,
            // 20, 15, 10.
            const TQyrFlash flash{row->FlashRed, row->FlashGreen, row->FlashBlue,
                                  static_cast<int32_t>(std::min<int64_t>(31, s * (7 - k) / 6))};
            if (row->FlashScope == 1)
                TargetFlashes[at] = flash;
            else if (row->FlashScope == 2)
                ScreenFlashes[at] = flash;
            // Written whatever the FlashScope, over the same six entries, so a later row with
            // Shake 0 clears an earlier row's shake there.
            Shakes[at] = static_cast<int16_t>(static_cast<uint16_t>(row->Shake & 0xFFFF));
        }
    }
}

void TQyrAnimationGraphic::DrawFrame(TNimbraBoard& board, int32_t x, int32_t y, int32_t f,
                                     bool large) {
    DrawCells(board, x, y, f, large, nullptr);
}

void TQyrAnimationGraphic::DrawFrameFlashed(TNimbraBoard& board, int32_t x, int32_t y, int32_t f,
                                            int32_t flashRed, int32_t flashGreen,
                                            int32_t flashBlue, double flashLevel, bool large) {
    const TQyrFlash flash{flashRed, flashGreen, flashBlue, RoundHalfEven(flashLevel)};
    DrawCells(board, x, y, f, large, &flash);
}

void TQyrAnimationGraphic::DrawCells(TNimbraBoard& board, int32_t x, int32_t y, int32_t f,
                                     bool large, const TQyrFlash* flash) {
    if (!Animation) return;
    if (f < 0 || f >= Animation->Frames.Count()) return;
    const TQyrAnimationPatternItem* frame = Animation->Frames.GetItem(f);
    TNimbraSheet& s = SheetByMirror();
    const int32_t c = CellSize();
    // Picked by the caller's flag alone; the size of the source cell comes from the animation's
    // LargeCells.
    const int32_t half = large ? 64 : 48;
    for (int32_t i = 0; i < frame->Cells.Count(); ++i) {
        const TQyrAnimationCellItem* cell = frame->Cells.GetItem(i);
        if (!cell->Visible) continue;
        // A cell reaching past the sheet draws the part inside it (the
        // board clips the source); one wholly outside draws nothing.
        const int64_t left = static_cast<int64_t>(cell->CellIndex % CellsPerRow) * c;
        // CellIndex counts along rows of five: 7 with 96-pixel cells gives left 192 and top 96.
        // The products are 64-bit so that a huge index cannot wrap round into the sheet; index -1
        // gives left -96 and is skipped below.
        const int64_t top = static_cast<int64_t>(cell->CellIndex / CellsPerRow) * c;
        if (left + c <= 0 || top + c <= 0 || left >= s.Width() || top >= s.Height()) continue;
        const TRect src = Bounds(static_cast<int32_t>(left), static_cast<int32_t>(top), c, c);
        // Mirroring turns the horizontal offset round: with x 160 and a cell X of 20 the cell goes
        // to 140 instead of 180.
        const int32_t cx = SaturateToInt32(Mirror ? int64_t{x} - cell->X : int64_t{x} + cell->X);
        const int32_t cy = SaturateToInt32(int64_t{y} + cell->Y);
        // The frame's screen flash is put on the cells too. Outside the table the control is
        // reset, or the flash of an earlier draw would stay on the sheet.
        if (f >= 0 && f < static_cast<int32_t>(ScreenFlashes.size())) {
            const TQyrFlash& sf = ScreenFlashes[static_cast<size_t>(f)];
            s.ScreenToneControl.SetFlash(sf.Red, sf.Green, sf.Blue, sf.Level, true);
        } else {
            s.ScreenToneControl.Reset(true);
        }
        if (flash) s.ToneControl.SetFlash(flash->Red, flash->Green, flash->Blue, flash->Level, true);
        s.ToneControl.SetTone(cell->Red, cell->Green, cell->Blue, cell->Saturation, true);
        // Transparency is a percentage: 0 gives opacity 255, 50 gives 127 and 100 gives 0.
        s.Opacity = static_cast<int32_t>((100 - static_cast<int64_t>(cell->Transparency)) * 255 / 100);
        board.DrawZoom(cx, cy, s, src, half, half, cell->Zoom / 100.0);
    }
}

std::vector<TQyrAnimationGraphic::TFrameSound> TQyrAnimationGraphic::FrameSounds(int32_t f) const {
    std::vector<TFrameSound> sounds;
    if (!Animation) return sounds;
    for (int32_t r = 0; r < Animation->Timings.Count(); ++r) {
        const TQyrAnimationTimingItem* row = Animation->Timings.GetItem(r);
        // Compared in 64 bits so that f + 1 cannot overflow.
        if (static_cast<int64_t>(row->Frame) != static_cast<int64_t>(f) + 1) continue;
        const TQyrSound& sound = row->Sound;
        if (sound.FileName == "(OFF)") continue;
        std::string path;
        if (!FindResourceFile(sound.FileName, "Sound", SoundExts, path)) continue;
        sounds.push_back(TFrameSound{path, sound.Volume, sound.Tempo, sound.Balance});
    }
    return sounds;
}

// Nothing remembers which frames have sounded, so a second call with the same f asks for the same
// sounds again; the owner calls this once per animation frame.
void TQyrAnimationGraphic::PlayFrameSounds(int32_t f) {
    for (const TFrameSound& sound : FrameSounds(f))
        SonveraPlaySound(sound.Path.c_str(), sound.Volume, sound.Tempo, sound.Balance);
}

TQyrFlash TQyrAnimationGraphic::GetTargetFlash(int32_t f) const { return EntryOrZero(TargetFlashes, f); }
TQyrFlash TQyrAnimationGraphic::GetScreenFlash(int32_t f) const { return EntryOrZero(ScreenFlashes, f); }
int16_t TQyrAnimationGraphic::GetShake(int32_t f) const { return EntryOrZero(Shakes, f); }

// The last row in table order counts, even when an earlier row has a higher Frame. A last Frame of
// 12 gives 12, one of 30 gives 20.
int32_t TQyrAnimationGraphic::GetTimingSpan() const {
    if (!Animation || Animation->Timings.Count() == 0) return 0;
    return std::min<int32_t>(20, Animation->Timings.GetItem(Animation->Timings.Count() - 1)->Frame);
}

} // namespace kivo
