/*
 * Shows, moves and draws pictures over the map and works out which board pixels they surely hide.
 * Show and LoadFromStream set a picture's values and load its image, Move only sets targets, and
 * Update brings the current values nearer to them, so nothing glides unless Update keeps being
 * called. Draw reads the current values together with the flash and shake of GameScreen, which may
 * be null. FindCovers asks OpaqueRuns what Draw would paint, and DrawAll uses the answer to skip
 * hidden pixels; between the two no picture, nor the shake, may change. OpaqueRuns must therefore
 * follow every change made to Draw's placement or choice of drawing call.
 */
#include "game/QGD_Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "data/StreamUtils.h"
#include "game/QGD_Screen.h"
#include "media/HelperUtils.h"
#include "media/RuntimeData.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"

namespace kivo {

TQyrgPicture* GamePicture = nullptr;

namespace {

// One update's share of the way to a target with d frames to go.
double Eased(double current, double target, double d) {
    // With d falling by one each update the steps are equal: from 0 to 100 with d = 4, 3, 2, 1 the
    // values are 25, 50, 75, 100. d must not be 0.
    return current + (target - current) / d;
}

// A sheet's opacity at a transparency in percent.
int32_t OpacityAt(double transparency) {
    // 0 percent gives 255, 100 percent gives 0, and 50 percent gives 127.5, rounded to 128.
    return RoundHalfEven(255.0 - transparency * 255.0 / 100.0);
}

// The angle byte a picture is drawn at.
int32_t AngleByte(double angle) {
    // 256 is a full turn: 300 gives 44, and 255.6 rounds to 256 and gives 0, so it counts as not
    // turned. A negative angle keeps its sign.
    return RoundHalfEven(angle) % 256;
}

// Where a picture's centre is drawn, shaken with the screen.
int32_t ShakenX(double x) {
    // The sum is made in 64 bits and then clamped, so a far-off position plus the shake cannot
    // overflow. Without a GameScreen there is no shake.
    return SaturateToInt32(int64_t{RoundHalfEven(x)} + (GameScreen ? GameScreen->ShakeX : 0));
}
int32_t ShakenY(double y) {
    return SaturateToInt32(int64_t{RoundHalfEven(y)} + (GameScreen ? GameScreen->ShakeY : 0));
}

} // namespace

// ---- one picture ----

TQyrgPictureItem::TQyrgPictureItem(int32_t id) : TCatalogItem(id) {
    Upper.AutoSize = 1;
    Lower.AutoSize = 1;
    Clear();
}

// The codes are the field numbers of the saved record, so renumbering one would misread existing
// saves. The defaults are the values Clear sets; keep the two in step.
void TQyrgPictureItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1:
        data.DefineString(&Name, true);
        break;
    case 2:
        data.DefineDouble(&StartX, 0.0);
        break;
    case 3:
        data.DefineDouble(&StartY, 0.0);
        break;
    case 4:
        data.DefineDouble(&X, 0.0);
        break;
    case 5:
        data.DefineDouble(&Y, 0.0);
        break;
    case 6:
        data.DefineBoolean(&FixedToMap, 0);
        break;
    case 7:
        data.DefineDouble(&Zoom, 100.0);
        break;
    case 8:
        data.DefineDouble(&TopTransparency, 0.0);
        break;
    case 9:
        data.DefineBoolean(&TransparentColor, 0);
        break;
    // Codes 11 to 14 are Tone[0] to Tone[3]: red, green, blue, saturation, in the order Show
    // stores them.
    case 11:
    case 12:
    case 13:
    case 14:
        data.DefineDouble(&Tone[static_cast<size_t>(code - 11)], 100.0);
        break;
    case 15:
        data.DefineInteger(&Effect, 0);
        break;
    case 16:
        data.DefineDouble(&Power, 0.0);
        break;
    case 18:
        data.DefineDouble(&BottomTransparency, 0.0);
        break;
    case 31:
        data.DefineDouble(&TargetX, 0.0);
        break;
    case 32:
        data.DefineDouble(&TargetY, 0.0);
        break;
    case 33:
        data.DefineInteger(&TargetZoom, 100);
        break;
    case 34:
        data.DefineInteger(&TargetTop, 0);
        break;
    case 35:
        data.DefineInteger(&TargetBottom, 0);
        break;
    // The same order as codes 11 to 14, so 43 is TargetTone[2], the blue target.
    case 41:
    case 42:
    case 43:
    case 44:
        data.DefineInteger(&TargetTone[static_cast<size_t>(code - 41)], 100);
        break;
    case 46:
        data.DefineInteger(&TargetPower, 0);
        break;
    case 51:
        data.DefineInteger(&Frames, 0);
        break;
    case 52:
        data.DefineDouble(&Angle, 0.0);
        break;
    case 53:
        data.DefineInteger(&WavePhase, 0);
        break;
    default:
        break;
    }
}

// Resets the values only: the sheets keep their image until LoadImage or Erase changes them.
void TQyrgPictureItem::Clear() {
    Name.clear();
    StartX = StartY = X = Y = 0.0;
    FixedToMap = 0;
    Zoom = 100.0;
    TopTransparency = BottomTransparency = 0.0;
    TransparentColor = 0;
    Tone = {100.0, 100.0, 100.0, 100.0};
    Effect = peNone;
    Power = 0.0;
    TargetX = TargetY = 0.0;
    TargetZoom = 100;
    TargetTop = TargetBottom = 0;
    TargetTone = {100, 100, 100, 100};
    TargetPower = 0;
    Frames = 0;
    Angle = 0.0;
    WavePhase = 0;
}

void TQyrgPictureItem::LoadFromStream(TStream& stream) {
    TCatalogBaseItem::LoadFromStream(stream);
    // The record holds the name but not the pixels. This has to follow the read, because LoadImage
    // goes by Name and TransparentColor.
    LoadImage();
}

void TQyrgPictureItem::Show(const std::string& name, double x, double y, bool fixedToMap,
                            double zoom, double topTransparency, double bottomTransparency,
                            bool transparentColor, double red, double green, double blue,
                            double saturation, int32_t effect, double power) {
    Name = name;
    StartX = X = x;
    StartY = Y = y;
    FixedToMap = fixedToMap ? 1 : 0;
    Zoom = zoom;
    TopTransparency = topTransparency;
    BottomTransparency = bottomTransparency;
    TransparentColor = transparentColor ? 1 : 0;
    Tone = {red, green, blue, saturation};
    Effect = effect;
    // Update takes a Power left over without an effect for a stopped rotation that still has to
    // finish, so a picture shown without one must start at 0.
    Power = effect == peNone ? 0.0 : power;
    // Update eases toward the targets even when no move is running, so they must match the new
    // values or the picture would drift to those of its predecessor. The whole-number targets are
    // rounded: a zoom of 150.4 gets the target 150 and eases there.
    TargetX = X;
    TargetY = Y;
    TargetZoom = RoundHalfEven(Zoom);
    TargetTop = RoundHalfEven(TopTransparency);
    TargetBottom = RoundHalfEven(BottomTransparency);
    for (size_t i = 0; i < 4; ++i)
        TargetTone[i] = RoundHalfEven(Tone[i]);
    TargetPower = RoundHalfEven(Power);
    Frames = 0;
    Angle = 0.0;
    WavePhase = 0;
    // Comes last because it reads the Name and TransparentColor set above.
    LoadImage();
}

void TQyrgPictureItem::Move(double x, double y, int32_t zoom, int32_t topTransparency,
                            int32_t bottomTransparency, int32_t red, int32_t green, int32_t blue,
                            int32_t saturation, int32_t effect, int32_t power, int32_t frames) {
    if (FixedToMap) {
        StartX = X;
        StartY = Y;
        // The rest of an unfinished move is added to the new goal: at X 100 on the way to 130, a
        // move to 200 aims at 230. At rest the difference is 0 and the goal is x itself.
        TargetX = x + (TargetX - X);
        TargetY = y + (TargetY - Y);
    } else {
        TargetX = x;
        TargetY = y;
    }
    TargetZoom = zoom;
    TargetTop = topTransparency;
    TargetBottom = bottomTransparency;
    TargetTone = {red, green, blue, saturation};

    // The same effect eases to its new power, while a different one starts at full power at once.
    // A waver that ends stays peWaver and fades to power 0. A rotation that ends becomes peNone at
    // once but keeps its Power, which Update needs to finish the turn. Without an effect before or
    // after, nothing changes.
    if (effect == Effect && effect != peNone) {
        TargetPower = power;
    } else if (Effect == peWaver && effect == peNone) {
        TargetPower = 0;
    } else if (Effect == peRotation && effect == peNone) {
        Effect = peNone;
    } else if (effect != peNone) {
        Effect = effect;
        Power = power;
        TargetPower = power;
    }
    Frames = frames;
}

void TQyrgPictureItem::Erase() {
    // With the name gone as well, a picture saved after this loads as empty again.
    Name.clear();
    Upper.FreeImage();
    Lower.FreeImage();
}

void TQyrgPictureItem::Update() {
    // Counted down first, so the divisor and the rotation case below both work with the frames
    // left after this update.
    if (Frames > 0) --Frames;
    const double d = EaseDivisor(Frames);
    X = Eased(X, TargetX, d);
    Y = Eased(Y, TargetY, d);
    Zoom = Eased(Zoom, TargetZoom, d);
    TopTransparency = Eased(TopTransparency, TargetTop, d);
    BottomTransparency = Eased(BottomTransparency, TargetBottom, d);
    for (size_t i = 0; i < 4; ++i)
        Tone[i] = Eased(Tone[i], TargetTone[i], d);

    switch (Effect) {
    case peNone: {
        const int32_t step = TruncToInt(Power);
        // A power below 1 leaves the angle as it stands. The test also keeps the division below
        // from dividing by zero.
        if (step < 1) break;
        // A stopped rotation finishes its turn, and turns on through a move
        // long enough for another one.
        const int32_t m = 256 / step;
        // m is the number of updates a full turn takes, 64 at power 4. Whole turns are taken off
        // before the step is added: 1022 becomes 254, then 258. Once no further turn fits into the
        // move, reaching 256 sets the angle to exactly 0, which ends the turning and lets Draw use
        // its unrotated paths again.
        if (m < Frames || Angle > 0.0) {
            Angle = (Angle - 256.0 * std::trunc(Angle / 256.0)) + Power;
            if (m >= Frames && Angle >= 256.0) Angle = 0.0;
        }
        break;
    }
    case peRotation:
        Power = Eased(Power, TargetPower, d);
        // The angle is not wrapped here; AngleByte takes off whole turns for drawing, and the
        // peNone case does so after a stop.
        Angle += Power;
        break;
    case peWaver:
        Power = Eased(Power, TargetPower, d);
        // Added as unsigned so that a long-running wave wraps round instead of overflowing a
        // signed integer.
        WavePhase = static_cast<int32_t>(static_cast<uint32_t>(WavePhase) + 8u);
        break;
    default:
        break;
    }
}

void TQyrgPictureItem::Draw(TNimbraBoard& board) {
    if (!HasImage()) return;
    const int32_t flashRed = GameScreen ? GameScreen->FlashRed : 0;
    const int32_t flashGreen = GameScreen ? GameScreen->FlashGreen : 0;
    const int32_t flashBlue = GameScreen ? GameScreen->FlashBlue : 0;
    const int32_t flashLevel = GameScreen ? GameScreen->GetFlashLevel() : 0;
    for (TNimbraSheet* sheet : {&Upper, &Lower})
        sheet->ScreenToneControl.SetAll(RoundHalfEven(Tone[0]), RoundHalfEven(Tone[1]),
                                        RoundHalfEven(Tone[2]), RoundHalfEven(Tone[3]), flashRed,
                                        flashGreen, flashBlue, flashLevel, true);
    // Each sheet has its own opacity, which is how the two halves can differ in transparency.
    Upper.Opacity = OpacityAt(TopTransparency);
    Lower.Opacity = OpacityAt(BottomTransparency);

    const int32_t x = ShakenX(X);
    const int32_t y = ShakenY(Y);
    // Whole-number halves: a width of 321 puts the left edge 160 pixels left of the centre.
    // OpaqueRuns divides the same way and has to agree.
    const int32_t halfW = Lower.Width() / 2;
    const int32_t halfH = Lower.Height() / 2;
    const double zoom = Zoom / 100.0;
    const int32_t a = AngleByte(Angle);

    // With the transparent colour each sheet holds one half of the image and
    // the transparent colour in the other: only its own half is drawn.
    const int32_t h = Lower.Height();
    // A null shown means the whole sheet. An effect of peNone can still have an angle while a
    // stopped rotation finishes, and is then drawn rotated. An effect value outside the enum draws
    // nothing.
    auto drawOne = [&](TNimbraSheet& sheet, const TRect* shown) {
        const TRect source = sheet.GetBoundsRect();
        if (Effect == peWaver)
            board.DrawWave(x, y, sheet, source, halfW, halfH, RoundHalfEven(Power * 4.0), 32,
                           WavePhase, zoom, shown);
        else if (Effect == peNone && a == 0 && zoom == 1.0 && shown && sheet.Transparent)
            // Where DrawZoom puts the whole sheet, then the half's rows.
            board.Draw(SaturateToInt32(int64_t{x} - halfW),
                       SaturateToInt32(int64_t{SaturateToInt32(int64_t{y} - halfH)} + shown->Top),
                       sheet, *shown);
        else if (Effect == peNone && a == 0)
            board.DrawZoom(x, y, sheet, source, halfW, halfH, zoom);
        else if (Effect == peRotation || Effect == peNone)
            board.DrawRotate(x, y, sheet, source, halfW, halfH, a, zoom, shown);
    };
    // Without the transparent colour Upper alone is drawn, so BottomTransparency has no effect.
    if (!TransparentColor) {
        drawOne(Upper, nullptr);
        return;
    }
    // An odd height gives the extra row to the lower half: of 5 rows, 0 and 1 are upper, 2 to 4
    // lower. LoadImage blanks the sheets at the same row.
    const TRect upperHalf{0, 0, Upper.Width(), h / 2};
    const TRect lowerHalf{0, h / 2, Lower.Width(), h};
    drawOne(Upper, &upperHalf);
    drawOne(Lower, &lowerHalf);
}

bool TQyrgPictureItem::OpaqueRuns(const TNimbraBoard& board, std::vector<TColumnRun>& runs) const {
    // Drawn then as a plain copy of each sheet (see Draw), at the same place.
    if (!HasImage() || Effect != peNone || AngleByte(Angle) != 0 || Zoom / 100.0 != 1.0)
        return false;
    // Tests the rounded opacity that Draw sets, so a transparency of 0.1 still counts as opaque.
    // The lower value matters only when Lower is drawn at all.
    if (OpacityAt(TopTransparency) < 255 ||
        (TransparentColor && OpacityAt(BottomTransparency) < 255))
        return false;
    const int64_t w = Lower.Width(), h = Lower.Height();
    if (Upper.Width() != w || Upper.Height() != h) return false;
    const int64_t left = int64_t{ShakenX(X)} - w / 2, top = int64_t{ShakenY(Y)} - h / 2;
    // Far out, where Draw's clamping of the corner would move it.
    constexpr int64_t kFar = int64_t(1) << 30;
    if (left < -kFar || left > kFar || top < -kFar || top > kFar) return false;
    // Runs are half-open column ranges clipped to the board. A picture wholly beside it returns
    // true with every run empty.
    const int64_t first = std::max<int64_t>(left, 0),
                  last = std::min<int64_t>(left + w, board.GetWidth());
    runs.assign(static_cast<size_t>(board.GetHeight()), TColumnRun{});
    if (last <= first) return true;
    const int64_t rowEnd = std::min<int64_t>(top + h, board.GetHeight());
    for (int64_t row = std::max<int64_t>(top, 0); row < rowEnd; ++row) {
        const int32_t sourceRow = static_cast<int32_t>(row - top);
        const TNimbraSheet& sheet = TransparentColor && sourceRow >= h / 2 ? Lower : Upper;
        TColumnRun& run = runs[static_cast<size_t>(row)];
        if (!sheet.Transparent) {
            run = TColumnRun{static_cast<int32_t>(first), static_cast<int32_t>(last)};
            continue;
        }
        // The longest run without the transparent colour; board column i
        // shows the row's pixel i - left.
        const uint8_t* line = sheet.ScanLine(sourceRow);
        // Byte 0 is the transparent colour. With left 10 and the row 5 5 0 7 7 7, the first
        // stretch is 10..12, the scan resumes after the hole at 13, and 13..16 wins as the longer.
        // Of two equal stretches the left one stays.
        for (int64_t i = first; i < last;) {
            const uint8_t* hole = static_cast<const uint8_t*>(
                std::memchr(line + (i - left), 0, static_cast<size_t>(last - i)));
            const int64_t end = hole ? left + (hole - line) : last;
            if (end - i > int64_t{run.Right} - run.Left)
                run = TColumnRun{static_cast<int32_t>(i), static_cast<int32_t>(end)};
            i = end + 1;
        }
    }
    return true;
}

void TQyrgPictureItem::LoadImage() {
    Upper.Transparent = TransparentColor;
    Lower.Transparent = TransparentColor;
    if (Name.empty()) {
        Upper.FreeImage();
        Lower.FreeImage();
        return;
    }
    std::string path;
    TBitmap bitmap;
    // Both sheets are emptied on failure, so a load that breaks off between them cannot leave just
    // one filled.
    try {
        if (!FindResourceFile(Name, "Picture", ImageExts, path))
            throw EFOpenError("Cannot open file \"" + Name + "\"");
        LoadImageFile(bitmap, path);
        Upper.LoadFromBitmap(bitmap, TPoint{0, 0});
        Lower.LoadFromBitmap(bitmap, TPoint{0, 0});
    } catch (const Exception&) {
        Upper.FreeImage();
        Lower.FreeImage();
        return;
    }
    // Zoomed drawing takes the whole sheet without a row limit, so the half that belongs to the
    // other sheet must be transparent, or it would be drawn twice.
    if (TransparentColor) {
        const int32_t h = Lower.Height();
        Lower.FillRect(TRect{0, 0, Lower.Width(), h / 2}, 0);
        Upper.FillRect(TRect{0, h / 2, Upper.Width(), h}, 0);
    }
}

// Start, current and target shift together, so a move under way keeps its remaining distance.
// Pictures fixed to the screen stay put.
void TQyrgPictureItem::ShiftBy(double dx, double dy) {
    if (!FixedToMap) return;
    StartX += dx;
    StartY += dy;
    X += dx;
    Y += dy;
    TargetX += dx;
    TargetY += dy;
}

// ---- the slots ----

TQyrgPicture::TQyrgPicture() {
    CreateSlots();
}

// ItemByNumber asserts that its slot exists, and the loops over 1..SlotCount go through it, so
// this must follow every Clear of the table.
void TQyrgPicture::CreateSlots() {
    for (int32_t n = 1; n <= SlotCount; ++n)
        FindOrAddItem(n);
}

void TQyrgPicture::LoadFromStream(TStream& stream) {
    Clear();
    CreateSlots();
    try {
        const int32_t count = ReadBerInt(stream);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t n = ReadBerInt(stream);
            if (n >= 1 && n <= SlotCount) {
                FindItem(n)->LoadFromStream(stream);
            } else {
                // The record must still be read to bring the stream to the next picture number.
                // Calling the base's read skips loading an image that would be thrown away.
                TQyrgPictureItem dropped(n);
                dropped.TCatalogBaseItem::LoadFromStream(stream);
            }
        }
    } catch (...) {
        // Drops the half-read table and restores the slots, so the loops over them still work if
        // the caller carries on after the error.
        Clear();
        CreateSlots();
        throw;
    }
}

TQyrgPictureItem* TQyrgPicture::ItemByNumber(int32_t n) const {
    TQyrgPictureItem* item = n >= 1 && n <= SlotCount ? FindItem(n) : nullptr;
    Assert(item != nullptr, "QGD_Picture", 526);
    return item;
}

void TQyrgPicture::UpdateAll() {
    for (int32_t n = 1; n <= SlotCount; ++n)
        ItemByNumber(n)->Update();
}

// Block 0 belongs to the lowest cover and so already includes what the covers above it cover.
void TPictureCovers::HideUnderAll(TNimbraBoard& board) const {
    if (FSlots.empty())
        board.ShowAll();
    else
        board.HideRuns(Runs(0));
}

void TQyrgPicture::FindCovers(const TNimbraBoard& board, TPictureCovers& covers) const {
    const int64_t width = board.GetWidth();
    const size_t height = static_cast<size_t>(board.GetHeight());
    covers.FHeight = height;
    covers.FSlots.clear();
    covers.FRuns.clear();
    // From the top down: what the covers so far cover, and how many of its
    // rows are covered whole (then nothing lower can add to them).
    std::vector<TColumnRun> covered(height), runs;
    size_t whole = 0;
    for (int32_t n = SlotCount; n >= 1 && whole < height; --n) {
        if (!ItemByNumber(n)->OpaqueRuns(board, runs)) continue;
        int64_t added = 0;
        for (size_t row = 0; row < height; ++row) {
            const TColumnRun r = runs[row];
            TColumnRun& c = covered[row];
            if (r.Right <= r.Left) continue;
            const int64_t before = int64_t{c.Right} - c.Left;
            // One run a row is kept. 10..50 and 50..80 touch and become 10..80. 10..50 and 60..120
            // do not, so the longer 60..120 replaces the first: less is hidden than could be, but
            // never a pixel that stays uncovered.
            if (before <= 0) {
                c = r;
            } else if (r.Left <= c.Right && c.Left <= r.Right) {
                c = TColumnRun{std::min(c.Left, r.Left), std::max(c.Right, r.Right)};
            } else if (int64_t{r.Right} - r.Left > before) {
                c = r;
            } else {
                continue;
            }
            const int64_t after = int64_t{c.Right} - c.Left;
            added += after - std::max<int64_t>(before, 0);
            // Counts a row only when it first becomes full, so whole cannot exceed height and the
            // outer loop ends at the right time.
            if (after >= width && std::max<int64_t>(before, 0) < width) ++whole;
        }
        // A picture that adds nothing is no cover; it is still drawn, and covered is unchanged.
        if (added <= 0) continue;
        covers.FSlots.push_back(n);
        // A copy of the state so far, so the block holds this cover together with those above it.
        covers.FRuns.insert(covers.FRuns.end(), covered.begin(), covered.end());
    }
    // Lowest first.
    std::reverse(covers.FSlots.begin(), covers.FSlots.end());
    // The blocks must be reversed with the slots, since Runs finds them by the same index. Three
    // blocks A B C become C B A, with B left in place.
    for (size_t i = 0, j = covers.FSlots.size(); i + 1 < j; ++i, --j)
        std::swap_ranges(covers.FRuns.begin() + static_cast<ptrdiff_t>(i * height),
                         covers.FRuns.begin() + static_cast<ptrdiff_t>((i + 1) * height),
                         covers.FRuns.begin() + static_cast<ptrdiff_t>((j - 1) * height));
}

void TQyrgPicture::DrawAll(TNimbraBoard& board, const TPictureCovers& covers) {
    const TShowAllAtEnd showAll(board);
    const std::vector<int32_t>& slots = covers.Slots();
    size_t next = 0; // the lowest cover not yet drawn
    covers.HideUnderAll(board);
    for (int32_t n = 1; n <= SlotCount; ++n) {
        // With covers 5 and 9, pictures 1 to 4 leave out Runs(0), 5 to 8 leave out Runs(1), and
        // from 9 on the whole board is shown. The switch comes before the cover's own Draw,
        // because its own block includes the pixels it has to paint.
        if (next < slots.size() && slots[next] == n) {
            // From this cover on, what the covers above it cover.
            if (++next < slots.size())
                board.HideRuns(covers.Runs(next));
            else
                board.ShowAll();
        }
        ItemByNumber(n)->Draw(board);
    }
}

void TQyrgPicture::EraseAll() {
    for (int32_t n = 1; n <= SlotCount; ++n)
        ItemByNumber(n)->Erase();
}

// Dividing by 16.0 keeps fractions: n = 4 moves the pictures up by 0.25 pixel, so slow scrolling
// adds up instead of being lost to rounding.
void TQyrgPicture::ShiftUp(int32_t n) {
    for (auto& row : Items)
        static_cast<TQyrgPictureItem&>(*row).ShiftBy(0.0, -(n / 16.0));
}

void TQyrgPicture::ShiftDown(int32_t n) {
    for (auto& row : Items)
        static_cast<TQyrgPictureItem&>(*row).ShiftBy(0.0, n / 16.0);
}

void TQyrgPicture::ShiftLeft(int32_t n) {
    for (auto& row : Items)
        static_cast<TQyrgPictureItem&>(*row).ShiftBy(-(n / 16.0), 0.0);
}

void TQyrgPicture::ShiftRight(int32_t n) {
    for (auto& row : Items)
        static_cast<TQyrgPictureItem&>(*row).ShiftBy(n / 16.0, 0.0);
}

} // namespace kivo
