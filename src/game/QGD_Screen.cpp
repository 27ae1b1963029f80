/*
 * Keeps the effects laid over the whole game picture and moves them on frame by frame. The setters
 * store a goal and a frame count, Update counts down and eases the current values toward the goal,
 * and the draw methods read the result and add the shared shake offset. A playing animation feeds
 * its flashes into the same flash state during Update. The weather kinds share one particle pool,
 * whose first two entries serve fog and sandstorm as drift counters. After a load the weather
 * colours are worked out again, while a running animation needs RestoreAnimation to get its
 * graphic back.
 */
#include "game/QGD_Screen.h"

#include <algorithm>
#include <cmath>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_Ship.h"
#include "media/HelperUtils.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

TQyrgScreen* GameScreen = nullptr;

namespace {

// Fog opacities of the two layers by weather strength 0..2.
constexpr int32_t FogLayer1Alpha[3] = {32, 64, 96};
constexpr int32_t FogLayer2Alpha[3] = {64, 80, 160};

// Counters that run for the whole game wrap instead of overflowing.
int32_t WrapAdd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, so the sum is made unsigned: 2147483647 + 1 becomes
    // -2147483648. Users of such a counter must therefore cope with negative values.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The farthest the shake moves the screen, in pixels.
constexpr int64_t ShakeLimit = int64_t{1} << 20;

} // namespace

TQyrgScreen::TQyrgScreen() {
    // The sheet holds two pictures, a streak in rows 0..23 and a 2 by 2 flake in rows 24..25. The
    // source rectangles in DrawWeather must match this layout.
    StreakSheet.SetSize(6, 26);
    StreakSheet.Transparent = 1;
    StreakSheet.SetPaletteEntry(1, 255, 255, 255);
    // One pixel a row, one column further left every four rows: row 0 sets column 5, row 23 column
    // 0. Rain moves 1 left and 4 down per update, so a drop travels along its own slant.
    for (int32_t row = 0; row < 24; ++row)
        StreakSheet.ScanLine(row)[5 - row / 4] = 1;
    for (int32_t row = 24; row < 26; ++row) {
        StreakSheet.ScanLine(row)[0] = 1;
        StreakSheet.ScanLine(row)[1] = 1;
    }
    StreakSheet.UpdateColorTable();

    NoiseSheet.SetSize(16, 18);
    NoiseSheet.Transparent = 0;
    // The 16 by 16 tile gets palette entries 1..3 at random. Its size is also the wrap length of
    // the drifts in DrawFog.
    for (int32_t row = 0; row < 16; ++row)
        for (int32_t x = 0; x < 16; ++x)
            NoiseSheet.ScanLine(row)[x] = static_cast<uint8_t>(Random(3) + 1);
    // Below the tile lie four sandstorm grains, each one pixel wide and two high, with entries
    // 4..7 in columns 0..3.
    for (int32_t row = 16; row < 18; ++row)
        for (int32_t x = 0; x < 4; ++x)
            NoiseSheet.ScanLine(row)[x] = static_cast<uint8_t>(4 + x);
    NoiseSheet.UpdateColorTable();
    Clear();
}

// The codes identify the fields in a saved record, so a changed code would no longer match
// existing saves. Unknown codes are passed over. The particles, the fog opacities and the
// animation graphic have no code here.
void TQyrgScreen::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
        // The code gives the array index: 1..4 become 0..3 in the order red, green, blue,
        // saturation. Codes 11..14 do the same for the current tint.
        data.DefineInteger(&TintTarget[static_cast<size_t>(code - 1)], 100);
        break;
    case 11:
    case 12:
    case 13:
    case 14:
        data.DefineDouble(&TintCurrent[static_cast<size_t>(code - 11)], 100.0);
        break;
    case 15:
        data.DefineInteger(&TintFrames, 0);
        break;
    case 20:
        data.DefineInteger(&FlashMode, 0);
        break;
    case 21:
        data.DefineInteger(&FlashRed, 0);
        break;
    case 22:
        data.DefineInteger(&FlashGreen, 0);
        break;
    case 23:
        data.DefineInteger(&FlashBlue, 0);
        break;
    case 24:
        data.DefineDouble(&FlashLevel, 0.0);
        break;
    case 25:
        data.DefineInteger(&FlashFrames, 0);
        break;
    case 30:
        data.DefineInteger(&ShakeMode, 0);
        break;
    case 31:
        data.DefineInteger(&ShakeStrength, 0);
        break;
    case 32:
        data.DefineInteger(&ShakeSpeed, 0);
        break;
    case 33:
        data.DefineInteger(&ShakeX, 0);
        break;
    case 34:
        data.DefineInteger(&ShakeY, 0);
        break;
    case 35:
        data.DefineInteger(&ShakeFrames, 0);
        break;
    case 41:
        data.DefineInteger(&PanX, 0);
        break;
    case 42:
        data.DefineInteger(&PanY, 0);
        break;
    case 43:
        data.DefineInteger(&AnimationID, 0);
        break;
    case 44:
        data.DefineInteger(&AnimationTargetID, 0);
        break;
    case 45:
        data.DefineInteger(&AnimationCounter, 0);
        break;
    case 46:
        data.DefineBoolean(&AnimationPlaying, 0);
        break;
    case 47:
        data.DefineBoolean(&AnimationWholeMap, 0);
        break;
    case 48:
        data.DefineInteger(&WeatherKind, 0);
        break;
    case 49:
        data.DefineInteger(&WeatherStrength, 0);
        break;
    default:
        break;
    }
}

void TQyrgScreen::Clear() {
    TintTarget = {100, 100, 100, 100};
    TintCurrent = {100.0, 100.0, 100.0, 100.0};
    TintFrames = 0;
    FlashRed = FlashGreen = FlashBlue = 0;
    FlashLevel = 0.0;
    FlashFrames = 0;
    FlashStartLevel = 0.0;
    FlashStartFrames = 0;
    ShakeStrength = ShakeSpeed = ShakeX = ShakeY = ShakeFrames = 0;
    PanX = PanY = 0;
    AnimationID = AnimationTargetID = AnimationCounter = 0;
    AnimationPlaying = AnimationWholeMap = 0;
    WeatherKind = wkNone;
    WeatherStrength = 0;
    for (TQyrParticle& p : Particles) {
        p = TQyrParticle{};
        // Random ages keep the particles from running out together. A life of up to 39 is more
        // than the 12 of a raindrop, so DrawParticles leaves such a particle out until it has
        // counted down.
        p.Life = Random(40);
        p.X = Random(320);
        p.Y = Random(160);
    }
    FogAlpha1 = FogAlpha2 = 0;
    FlashMode = 0;
    ShakeMode = 0;
}

void TQyrgScreen::LoadFromStream(TStream& stream) {
    // A saved shake offset keeps the bound of one worked out here, also in a
    // record that breaks off.
    const auto settle = [this] {
        WeatherStrength = Clamp(WeatherStrength, 0, 2);
        ShakeX = static_cast<int32_t>(std::clamp<int64_t>(ShakeX, -ShakeLimit, ShakeLimit));
        ShakeY = static_cast<int32_t>(std::clamp<int64_t>(ShakeY, -ShakeLimit, ShakeLimit));
    };
    ReadSettled([&] { TCatalogBaseItem::LoadFromStream(stream); }, settle);
    // Must follow the settling above, since the strength picks the fog opacities, which the record
    // does not hold.
    ApplyWeatherColours();
}

// ---- colour ----

int32_t TQyrgScreen::TintRed() const {
    return RoundHalfEven(TintCurrent[0]);
}
int32_t TQyrgScreen::TintGreen() const {
    return RoundHalfEven(TintCurrent[1]);
}
int32_t TQyrgScreen::TintBlue() const {
    return RoundHalfEven(TintCurrent[2]);
}
int32_t TQyrgScreen::TintSaturation() const {
    return RoundHalfEven(TintCurrent[3]);
}
int32_t TQyrgScreen::GetFlashLevel() const {
    return RoundHalfEven(FlashLevel);
}

void TQyrgScreen::ApplyScreenTone(TNimbraSheet& sheet) const {
    // The tint and flash can change with every update, so a sheet keeps an old tone until this is
    // called again; DrawParticles and DrawFog call it on each draw.
    sheet.ScreenToneControl.SetAll(TintRed(), TintGreen(), TintBlue(), TintSaturation(), FlashRed,
                                   FlashGreen, FlashBlue, GetFlashLevel(), true);
}

void TQyrgScreen::SetTint(int32_t red, int32_t green, int32_t blue, int32_t saturation,
                          int32_t frames) {
    TintTarget = {red, green, blue, saturation};
    TintFrames = frames;
    // Without this the old tint would stay visible until the next Update.
    if (frames == 0)
        for (size_t i = 0; i < 4; ++i)
            TintCurrent[i] = TintTarget[i];
}

void TQyrgScreen::Flash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames,
                        int32_t mode) {
    FlashRed = red;
    FlashGreen = green;
    FlashBlue = blue;
    // The start values are kept apart because Update wears down the live ones and needs the
    // originals to repeat the flash.
    FlashLevel = FlashStartLevel = level;
    FlashFrames = FlashStartFrames = frames;
    FlashMode = mode;
}

void TQyrgScreen::StopFlash() {
    // Any mode but FlashRepeat would do here: it keeps Update from loading the start values again.
    FlashMode = FlashStopped;
    FlashFrames = 0;
}

// The present offset is left alone, so a new shake carries on from where the screen stands instead
// of jumping.
void TQyrgScreen::Shake(int32_t strength, int32_t speed, int32_t mode, int32_t frames) {
    ShakeStrength = strength;
    ShakeSpeed = speed;
    ShakeMode = mode;
    ShakeFrames = frames;
}

void TQyrgScreen::StopShake() {
    ShakeFrames = 0;
    // An endless shake would restart at once.
    if (ShakeMode == ShakeEndless) ShakeMode = 0;
}

// ---- per frame ----

void TQyrgScreen::Update() {
    // The counters drop first, so the easing below works with the frames that are still left.
    if (TintFrames > 0) --TintFrames;
    if (FlashFrames > 0) --FlashFrames;
    if (ShakeFrames > 0) --ShakeFrames;

    const double tintSteps = EaseDivisor(TintFrames);
    for (size_t i = 0; i < 4; ++i)
        TintCurrent[i] += (TintTarget[i] - TintCurrent[i]) / tintSteps;

    FlashLevel -= FlashLevel / EaseDivisor(FlashFrames);
    // Tested after the fade, so the full level is back within the same update. A repeating flash
    // of 0 frames therefore stays at its start level.
    if (FlashFrames <= 0 && FlashMode == FlashRepeat) {
        FlashLevel = FlashStartLevel;
        FlashFrames = FlashStartFrames;
    }

    const int32_t c = ShakeFrames;
    // An endless shake is given new frames and keeps its offset for this one update; any other
    // shake snaps back to the middle.
    if (c <= 0) {
        if (ShakeMode == ShakeEndless)
            ShakeFrames = 65535;
        else
            ShakeX = ShakeY = 0;
    } else {
        // Only the low eight bits of the angle count, so the product may wrap.
        const uint32_t angle =
            static_cast<uint32_t>(c) * (static_cast<uint32_t>(ShakeSpeed) + 2u) * 4u;
        // The sine sets where the screen should be; strength 3 gives a swing factor of 7.
        const int64_t e = TruncToInt(Sin256(static_cast<int32_t>(angle & 255u)) *
                                     (static_cast<double>(ShakeStrength) * 2.0 + 1.0));
        // The offset may move at most g + 1 pixels per update toward e. With strength 3 and speed
        // 2, g is 1, so from offset 0 a goal of -5 leads to -2. The product is taken in 64 bits
        // because two large parameters would overflow 32.
        const int64_t g = (int64_t(ShakeStrength) * ShakeSpeed) / 4;
        const int64_t x = ShakeX;
        // A shake wider than a million pixels shows no more than one of a
        // million: every place that adds the offset stays within range.
        ShakeX = static_cast<int32_t>(
            std::clamp<int64_t>(std::max(x - g - 1, std::min(x + g + 1, e)), -ShakeLimit, ShakeLimit));
        ShakeY = 0;
    }

    if (AnimationPlaying) {
        const TQyrAnimationItem* animation = AnimationGraphic.Animation;
        const int32_t frameCount = animation ? animation->GetFrameCount() : 0;
        // An animation frame lasts two updates, but the counter is raised before use, so frame 0
        // gets one. With 3 frames, counters 1..5 show frames 0, 1, 1, 2, 2 and counter 6 stops the
        // animation.
        AnimationCounter = WrapAdd(AnimationCounter, 1);
        // A negative counter, from a save or a wrap, ends the animation instead of giving a
        // negative frame. An empty or absent animation has a count of 0 and stops here too.
        if (AnimationCounter >= 0 && AnimationCounter < 2 * frameCount) {
            const int32_t f = AnimationCounter / 2;
            const TQyrFlash flash = AnimationGraphic.GetScreenFlash(f);
            // This replaces whatever flash was running, a repeating one included, on every update
            // while the animation plays.
            Flash(flash.Red, flash.Green, flash.Blue, flash.Level, 0, 0);
            if (TQyrgCharacter* target = AnimationTarget()) {
                const TQyrFlash own = AnimationGraphic.GetTargetFlash(f);
                target->Flash(own.Red, own.Green, own.Blue, own.Level, 0);
            }
            // Just one of a frame's two updates has an odd counter, so its sounds start once.
            if (AnimationCounter % 2 == 1) AnimationGraphic.PlayFrameSounds(f);
        } else {
            AnimationPlaying = 0;
        }
    }

    UpdateWeather();
}

void TQyrgScreen::UpdateWeather() {
    switch (WeatherKind) {
    case wkRain:
        // All 100 particles move at any strength, though DrawParticles may show fewer. A spent one
        // returns with a chance of 1 in 10 per update, which spreads the drops over time.
        for (int32_t n = 1; n <= 100; ++n) {
            TQyrParticle& p = Particle(n);
            if (p.Life > 0) {
                --p.Life;
                p.X -= 1;
                p.Y += 4;
            } else if (p.Life == 0 && Random(10) == 0) {
                p.Life = 12;
                p.X = Random(320);
                p.Y = Random(160);
            }
        }
        break;
    case wkSnow:
        for (int32_t n = 1; n <= 100; ++n) {
            TQyrParticle& p = Particle(n);
            if (p.Life > 0) {
                --p.Life;
                p.X -= Random(2);
                p.Y += Random(2) + 2;
            } else if (p.Life == 0 && Random(20) == 0) {
                p.Life = 30;
                p.X = Random(320);
                p.Y = Random(160);
            }
        }
        break;
    case wkSandstorm:
        // Starts at 3 because DrawFog counts its drift in the X of particles 1 and 2.
        for (int32_t n = 3; n <= ParticleCount; ++n) {
            TQyrParticle& p = Particle(n);
            if (p.Life > 0) {
                --p.Life;
                p.SpeedX += p.AccelX;
                p.SpeedY += p.AccelY;
                p.X = SaturateToInt32(int64_t(p.X) + TruncToInt(p.SpeedX));
                p.Y = SaturateToInt32(int64_t(p.Y) + TruncToInt(p.SpeedY));
                // From 180 a grain passes 255 after 38 updates, at 256; DrawWeather caps the value
                // when drawing.
                p.Alpha += 2;
            } else if (p.Life == 0 && Random(10) == 0) {
                const int32_t a = Random(127) + 1;
                // The radius is 16..95 and is doubled across, so grains appear on a flat arc
                // around (160, 0). The acceleration takes the same angle and drives them outward
                // from there.
                const int32_t r = Random(80) + 16;
                p.Life = 80;
                p.X = 160 + TruncToInt(r * Cos256(a) * 2);
                p.Y = TruncToInt(r * Sin256(a));
                p.Alpha = 180;
                p.SpeedX = p.SpeedY = 0.0;
                p.AccelX = Cos256(a) * 2;
                p.AccelY = Sin256(a) * 2;
            }
        }
        break;
    default:
        break;
    }
}

// ---- the map animation ----

void TQyrgScreen::ShowAnimation(int32_t animationID, int32_t mirror, int32_t targetID,
                                bool wholeMap) {
    AnimationID = animationID;
    AnimationTargetID = targetID;
    AnimationCounter = 0;
    TQyrAnimationItem* animation = DbAnimation->ItemByID(animationID);
    AnimationGraphic.Setup(animation, mirror, false);
    AnimationPlaying = 1;
    AnimationWholeMap = wholeMap ? 1 : 0;
    // A map event that is not there raises the event lookup's error.
    if (!wholeMap && targetID != crParty && (targetID < crShip1 || targetID > crShip3))
        TQyrgEvent::ItemByID(targetID);
}

// The character is looked up on every call and no pointer is kept, so an event that has left the
// map gives null rather than a dangling pointer.
TQyrgCharacter* TQyrgScreen::AnimationTarget() const {
    if (AnimationWholeMap) return nullptr;
    switch (AnimationTargetID) {
    case crParty:
        return GameParty;
    case crShip1:
    case crShip2:
    case crShip3:
        return ShipOfKind(AnimationTargetID - crShip1 + 1);
    default:
        // The cast below is valid only if the catalog creates its items as TQyrgEventItem, so the
        // item class is checked first.
        if (!GameMap || GameMap->Events.ItemClass != &CreateCatalogItem<TQyrgEventItem>)
            return nullptr;
        return static_cast<TQyrgEventItem*>(GameMap->Events.FindItem(AnimationTargetID));
    }
}

void TQyrgScreen::RestoreAnimation() {
    if (!AnimationPlaying || AnimationID <= 0) return;
    // FindItem is used because a missing entry must end the animation here, whereas ShowAnimation
    // lets ItemByID raise an error.
    TQyrAnimationItem* animation = DbAnimation ? DbAnimation->FindItem(AnimationID) : nullptr;
    if (!animation) {
        AnimationPlaying = 0;
        return;
    }
    // The saved counter is left as it is, so playback goes on at the frame it had reached.
    AnimationGraphic.Setup(animation, 0, false);
    // A save whose map event is gone (the map file changed) still loads:
    // the animation stops.
    if (!AnimationWholeMap && !AnimationTarget() && AnimationTargetID != crParty &&
        (AnimationTargetID < crShip1 || AnimationTargetID > crShip3))
        AnimationPlaying = 0;
}

void TQyrgScreen::DrawAnimation(TNimbraBoard& board) {
    const TQyrAnimationItem* animation = AnimationGraphic.Animation;
    if (!AnimationPlaying || !animation) return;
    const int32_t f = AnimationCounter / 2;
    const bool large = animation->LargeCells != 0;
    const int32_t sx = ShakeX, sy = ShakeY;
    if (AnimationWholeMap) {
        // Pan is in sixteenths of a pixel, so px is 0..319 and py 0..159. The copies one tile
        // before and after fill the gaps that the shift opens.
        const int32_t px = PanX / 16, py = PanY / 16;
        for (int32_t i = -1; i <= 2; ++i)
            for (int32_t j = -1; j <= 1; ++j)
                AnimationGraphic.DrawFrame(board, px + 320 * j + sx, py + 160 * i + sy, f, large);
    } else if (animation->Scope == 1) {
        AnimationGraphic.DrawFrame(board, 160 + sx, 120 + sy, f, large);
    } else if (const TQyrgCharacter* target = AnimationTarget()) {
        // Raises the picture above the character's screen position by 24 pixels for anchor 0 and
        // 12 for anchor 1; other anchors stay at the position itself.
        const int32_t h = animation->Anchor == 0 ? 24 : animation->Anchor == 1 ? 12 : 0;
        AnimationGraphic.DrawFrame(board, target->ScreenX() + sx, target->ScreenY() + sy - h, f,
                                   large);
    }
}

// ---- weather ----

void TQyrgScreen::SetWeather(int32_t kind, int32_t strength) {
    WeatherKind = kind;
    WeatherStrength = Clamp(strength, 0, 2);
    ApplyWeatherColours();
}

void TQyrgScreen::ApplyWeatherColours() {
    if (WeatherKind == wkFog) {
        NoiseSheet.SetPaletteEntry(1, 255, 255, 255);
        NoiseSheet.SetPaletteEntry(2, 240, 240, 240);
        NoiseSheet.SetPaletteEntry(3, 230, 230, 230);
    } else if (WeatherKind == wkSandstorm) {
        NoiseSheet.SetPaletteEntry(1, 240, 240, 180);
        NoiseSheet.SetPaletteEntry(2, 230, 230, 170);
        NoiseSheet.SetPaletteEntry(3, 220, 220, 160);
        NoiseSheet.SetPaletteEntry(4, 255, 255, 240);
        NoiseSheet.SetPaletteEntry(5, 255, 255, 32);
        NoiseSheet.SetPaletteEntry(6, 255, 180, 32);
        NoiseSheet.SetPaletteEntry(7, 255, 32, 32);
    } else {
        // Rain and snow draw from the streak sheet, so the noise colours and fog opacities stay as
        // they were.
        return;
    }
    const size_t s = static_cast<size_t>(Clamp(WeatherStrength, 0, 2));
    FogAlpha1 = FogLayer1Alpha[s];
    FogAlpha2 = FogLayer2Alpha[s];
    NoiseSheet.UpdateColorTable();
}

void TQyrgScreen::DrawParticles(TNimbraBoard& board, int32_t maxLife, int32_t opacityStep,
                                const TRect& source) {
    ApplyScreenTone(StreakSheet);
    const int32_t strength = Clamp(WeatherStrength, 0, 2);
    // Strengths 0, 1 and 2 show 20, 60 and 100 particles, the last being as many as UpdateWeather
    // moves for rain and snow.
    const int32_t count = 20 + 40 * strength;
    const int32_t px = PanX / 16, py = PanY / 16;
    for (int32_t n = 1; n <= count; ++n) {
        const TQyrParticle& p = Particle(n);
        // After a change from snow to rain, flakes with more than 12 updates left stay hidden
        // until they fit the new kind.
        if (p.Life <= 0 || p.Life > maxLife) continue;
        // Particles fade as they age: a drop at strength 2 goes from 12 * 7 = 84 down to 7.
        StreakSheet.Opacity = p.Life * (strength + opacityStep);
        for (int32_t j = -1; j <= 2; ++j)
            for (int32_t k = -1; k <= 1; ++k)
                board.Draw(px + 320 * k + p.X + ShakeX, py + 160 * j + p.Y + ShakeY, StreakSheet,
                           source);
    }
}

void TQyrgScreen::DrawFog(TNimbraBoard& board) {
    ApplyScreenTone(NoiseSheet);
    int32_t& a = Particle(1).X;
    int32_t& b = Particle(2).X;
    // The drift advances on drawing, not in Update, so its speed follows the number of DrawFog
    // calls.
    a = WrapAdd(a, 1);
    b = WrapAdd(b, 1);
    const int32_t w = TruncToInt(Sin256((a / 32) % 256) * 8);
    const TRect cell{0, 0, 16, 16};
    const int32_t sx = ShakeX, sy = ShakeY;

    NoiseSheet.Opacity = FogAlpha1;
    // One pixel every four draws, back to 0 after 16. As the tile is 16 wide, the jump from 15 to
    // 0 does not show. The second layer runs the other way at half this speed and sways vertically
    // by w.
    const int32_t drift1 = (a / 4) % 16;
    for (int32_t i = 0; i <= 14; ++i)
        for (int32_t j = -16; j <= 19; ++j)
            board.Draw(16 * j + sx + drift1, 16 * i + sy, NoiseSheet, cell);

    NoiseSheet.Opacity = FogAlpha2;
    const int32_t drift2 = (b / 8) % 16;
    for (int32_t i = -16; i <= 15; ++i)
        for (int32_t j = 0; j <= 20; ++j)
            board.Draw(16 * j + sx - drift2, 16 * i + sy + w - 4, NoiseSheet, cell);
}

void TQyrgScreen::DrawWeather(TNimbraBoard& board) {
    switch (WeatherKind) {
    case wkRain:
        DrawParticles(board, 12, 5, TRect{0, 0, 6, 24});
        break;
    case wkSnow:
        DrawParticles(board, 30, 7, TRect{0, 24, 2, 26});
        break;
    case wkFog:
        DrawFog(board);
        break;
    case wkSandstorm: {
        // Has to come before the grains: it also puts the screen tone on the noise sheet they are
        // drawn from.
        DrawFog(board);
        // Gives 127, 191 or 255 as the last grain; the highest equals ParticleCount, so a larger
        // factor would run past the array.
        const int32_t last = 2 + 125 + 64 * Clamp(WeatherStrength, 0, 2);
        for (int32_t n = 3; n <= last; ++n) {
            const TQyrParticle& p = Particle(n);
            NoiseSheet.Opacity = std::min(255, p.Alpha);
            board.Draw(p.X + ShakeX, p.Y + ShakeY, NoiseSheet, TRect{n % 4, 16, n % 4 + 1, 18});
        }
        break;
    }
    default:
        break;
    }
}

// ---- pan ----

void TQyrgScreen::PanUp(int32_t n) {
    // The % operator keeps the sign, hence the added 2560: from 10, a pan of 30 gives -20 and then
    // 2540. The range is 160 pixels of 16 steps, one tile height of the weather.
    PanY = static_cast<int32_t>(((int64_t(PanY) - n) % 2560 + 2560) % 2560);
}
void TQyrgScreen::PanDown(int32_t n) {
    PanY = static_cast<int32_t>(((int64_t(PanY) + n) % 2560 + 2560) % 2560);
}
void TQyrgScreen::PanLeft(int32_t n) {
    // Wraps at 320 pixels of 16 steps, the tile width used by DrawParticles and DrawAnimation.
    PanX = static_cast<int32_t>(((int64_t(PanX) - n) % 5120 + 5120) % 5120);
}
void TQyrgScreen::PanRight(int32_t n) {
    PanX = static_cast<int32_t>(((int64_t(PanX) + n) % 5120 + 5120) % 5120);
}

} // namespace kivo
