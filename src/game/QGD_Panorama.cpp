/*
 * Turns a picture into a padded sheet, moves an offset over it and copies the visible rectangles
 * to the board. Setup stores the settings first. LoadImage or LoadFrameImage then fills the sheet
 * and calls FollowMap, since the placement depends on the image size. On looping axes the Scroll
 * methods and Update move the offset, and on fixed axes FollowMap derives it from the map's
 * scroll. DrawCell and DrawArea only read this state, and an image size of 0 makes them draw
 * nothing.
 */
#include "game/QGD_Panorama.h"

#include <algorithm>

#include "data/LoopAxis.h"
#include "game/QGD_Map.h"
#include "media/RuntimeData.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"

namespace kivo {

TQyrgPanorama* GamePanorama = nullptr;

namespace {

// The automatic scroll of a speed: 2^|s| thirty-seconds of a pixel. The
// power is kept within 32 bits.
int32_t AutoDistance(int32_t s) {
    // Widening before the negation keeps the lowest int32 value from overflowing. Speed -3 gives 8
    // units, a quarter of a pixel per frame.
    const int32_t power = std::min(s < 0 ? -static_cast<int64_t>(s) : s, int64_t{30});
    return int32_t{1} << power;
}

// An empty name must not get here: both callers turn it into an empty path, which LoadSheet
// answers with a blank image.
std::string FindImage(const std::string& name, std::string_view folder) {
    std::string path;
    if (!FindResourceFile(name, folder, ImageExts, path)) throw NoSuchImageError(name, folder);
    return path;
}

} // namespace

void TQyrgPanorama::DefineChunk(int32_t, TCatalogVarData&, bool) {}

void TQyrgPanorama::Clear() {
    OffsetX = 0;
    OffsetY = 0;
    ImageWidth = 0;
    ImageHeight = 0;
}

void TQyrgPanorama::LoadFromStream(TStream& stream) {
    TCatalogBaseItem::LoadFromStream(stream);
    LoadImage();
}

void TQyrgPanorama::Setup(const std::string& name, bool enabled, bool loopH, bool loopV, bool autoH,
                          bool autoV, bool mapLoopH, bool mapLoopV, bool transparent,
                          bool proportional, int32_t speedH, int32_t speedV, int32_t mapWidth,
                          int32_t mapHeight) {
    Name = name;
    Enabled = enabled;
    LoopH = loopH;
    LoopV = loopV;
    AutoH = autoH;
    AutoV = autoV;
    MapLoopH = mapLoopH;
    MapLoopV = mapLoopV;
    Sheet.Transparent = transparent ? 1 : 0;
    Proportional = proportional;
    SpeedH = speedH;
    SpeedV = speedV;
    MapWidth = mapWidth;
    MapHeight = mapHeight;
}

void TQyrgPanorama::LoadSheet(const std::string& path) {
    if (path.empty()) {
        ImageWidth = Cell;
        ImageHeight = Cell;
        Sheet.SetSize(2 * Cell, 2 * Cell);
        Sheet.Clear();
        return;
    }
    // The file is read and its format checked before any member changes, so an exception up to
    // this point leaves the sheet and its size matching.
    TBitmap bitmap;
    LoadImageFile(bitmap, path);
    if (bitmap.PixelFormat() != TPixelFormat::pf8bit) throw EInvalidGraphic("Inavlid image format");
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    ImageWidth = w;
    ImageHeight = h;
    Sheet.SetSize(w + Cell, h + Cell);
    Sheet.LoadFromBitmap(bitmap, TPoint{0, 0});
    // The margins repeat the image pixel by pixel from the left and the top,
    // so an image narrower or lower than a cell repeats within them too.
    const int32_t sw = w + Cell, sh = h + Cell;
    // The right margin comes first, because the bottom rows are then copied at full padded width
    // and so fill the corner as well.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = Sheet.ScanLine(y);
        for (int32_t x = w; x < sw; ++x)
            row[x] = row[x - w];
    }
    for (int32_t y = h; y < sh; ++y)
        std::copy_n(Sheet.ScanLine(y - h), sw, Sheet.ScanLine(y));
}

void TQyrgPanorama::LoadImage() {
    if (!Enabled) {
        ImageWidth = 0;
        ImageHeight = 0;
        Sheet.SetSize(0, 0);
    } else {
        LoadSheet(Name.empty() ? std::string() : FindImage(Name, "Panorama"));
    }
    FollowMap();
}

void TQyrgPanorama::LoadFrameImage(const std::string& name) {
    ImageWidth = 0;
    ImageHeight = 0;
    Sheet.SetSize(0, 0);
    LoadSheet(name.empty() ? std::string() : FindImage(name, "Frame"));
    FollowMap();
}

void TQyrgPanorama::SetOffsetX(int64_t v) {
    // The offset stays within one image width: 320 pixels give 0 to 10239 units. Without an image
    // there is nothing to wrap by, so it is 0.
    OffsetX = ImageWidth <= 0 ? 0 : static_cast<int32_t>(WrapInto(v, int64_t{32} * ImageWidth));
}

void TQyrgPanorama::SetOffsetY(int64_t v) {
    OffsetY = ImageHeight <= 0 ? 0 : static_cast<int32_t>(WrapInto(v, int64_t{32} * ImageHeight));
}

void TQyrgPanorama::ScrollRight(int32_t d) {
    if (LoopH)
        SetOffsetX(int64_t{OffsetX} + d);
    else
        FollowMap();
}

void TQyrgPanorama::ScrollLeft(int32_t d) {
    if (LoopH)
        SetOffsetX(int64_t{OffsetX} - d);
    else
        FollowMap();
}

void TQyrgPanorama::ScrollDown(int32_t d) {
    if (LoopV)
        SetOffsetY(int64_t{OffsetY} + d);
    else
        FollowMap();
}

void TQyrgPanorama::ScrollUp(int32_t d) {
    if (LoopV)
        SetOffsetY(int64_t{OffsetY} - d);
    else
        FollowMap();
}

void TQyrgPanorama::Update() {
    if (LoopH && AutoH) {
        if (SpeedH < 0) ScrollRight(AutoDistance(SpeedH));
        if (SpeedH > 0) ScrollLeft(AutoDistance(SpeedH));
    }
    if (LoopV && AutoV) {
        if (SpeedV < 0) ScrollDown(AutoDistance(SpeedV));
        if (SpeedV > 0) ScrollUp(AutoDistance(SpeedV));
    }
}

void TQyrgPanorama::FollowMap() {
    const int64_t scrollX = GameMap ? GameMap->ScrollX : 0;
    const int64_t scrollY = GameMap ? GameMap->ScrollY : 0;
    if (!LoopH && !MapLoopH) {
        // The span is how many pixels the map can scroll past a view 20 tiles wide. Map scroll
        // counts 16 units a pixel and offsets 32, hence the factor 2. A 40-tile map and a
        // 480-pixel image give span 320 and c 160; at full scroll, 5120, the offset is 160 * 5120
        // * 2 / 320 = 5120 units, or 160 pixels, which shows the image's right edge.
        const int64_t span = (int64_t{MapWidth} - 20) * 16;
        const int64_t room = std::max<int64_t>(0, int64_t{ImageWidth} - 320);
        const int64_t c = std::min(span, room);
        if (span != 0 && Proportional)
            OffsetX = SaturateToInt32(c * scrollX * 2 / span);
        else
            OffsetX = 0;
    }
    if (!LoopV && !MapLoopV) {
        const int64_t span = (int64_t{MapHeight} - 15) * 16;
        const int64_t room = std::max<int64_t>(0, int64_t{ImageHeight} - 240);
        const int64_t c = std::min(span, room);
        if (span != 0 && Proportional)
            SetOffsetY(c * scrollY * 2 / span);
        else
            SetOffsetY(0);
    }
}

void TQyrgPanorama::DrawCell(TNimbraBoard& board, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    if (!Enabled || ImageWidth < 1 || ImageHeight < 1) return;
    // The start lies inside the image, so the cell ends within the padding. With a width of 320
    // and a start at 312, columns 320 to 327 of the sheet supply image columns 0 to 7.
    const int64_t u = WrapInto(int64_t{OffsetX} / 32 + ImageWidth + x - sx, ImageWidth);
    const int64_t v = WrapInto(int64_t{OffsetY} / 32 + ImageHeight + y - sy, ImageHeight);
    const int32_t left = static_cast<int32_t>(u), top = static_cast<int32_t>(v);
    board.Draw(x, y, Sheet, TRect{left, top, left + Cell, top + Cell});
}

void TQyrgPanorama::DrawArea(TNimbraBoard& board, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t sx, int32_t sy) {
    if (!Enabled || ImageWidth < 1 || ImageHeight < 1) return;
    // Sheet pixel (i, j) is image pixel (i mod width, j mod height) for the
    // whole padded sheet: any piece of the area that starts inside the image
    // and ends within the padding is one copy.
    const int64_t u0 = WrapInto(int64_t{OffsetX} / 32 + ImageWidth + x - sx, ImageWidth);
    const int64_t v0 = WrapInto(int64_t{OffsetY} / 32 + ImageHeight + y - sy, ImageHeight);
    for (int32_t j = 0; j < height;) {
        const int32_t top = static_cast<int32_t>((v0 + j) % ImageHeight);
        // As top is below ImageHeight, a piece is at least 17 pixels high unless the area ends
        // sooner, so the loop advances. The same holds across: width 320, start 100 and an area of
        // 320 give pieces of 236 and 84.
        const int32_t h = std::min(height - j, ImageHeight + Cell - top);
        for (int32_t i = 0; i < width;) {
            const int32_t left = static_cast<int32_t>((u0 + i) % ImageWidth);
            const int32_t w = std::min(width - i, ImageWidth + Cell - left);
            board.Draw(x + i, y + j, Sheet, TRect{left, top, left + w, top + h});
            i += w;
        }
        j += h;
    }
}

} // namespace kivo
