// The screen-wide effects of a game in play: the tint of the screen (eased
// over frames), a coloured flash (fading, optionally repeating), a
// horizontal shake, one battle animation played on the map (over the screen
// or tiled over the whole map) and the weather (rain, snow, fog, sandstorm)
// with its particles. One instance, GameScreen, owned by the save data and
// saved as record 102.
//
// Per frame the field scene calls Update, then draws DrawWeather, the
// pictures and DrawAnimation in that order; the battle scene calls Update and
// DrawWeather. Sheets that take the screen's colour (the tile set, the
// panorama, characters, battle backgrounds) get it through ApplyScreenTone.
//
// Flash scale: colour 0..31 a channel and level 0..32, those of a sheet's
// colour control (32 is the pure flash colour); every caller's levels lie in
// 0..31.
#pragma once

#include <array>
#include <cstdint>

#include "data/Catalog.h"
#include "media/GR_Animation.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrgCharacter;

enum TQyrWeather : int32_t {
    wkNone = 0,
    wkRain = 1,
    wkSnow = 2,
    wkFog = 3,
    wkSandstorm = 4,
};

// One weather particle.
struct TQyrParticle {
    int32_t Life = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Alpha = 0;
    double SpeedX = 0.0;
    double SpeedY = 0.0;
    double AccelX = 0.0;
    double AccelY = 0.0;
};

class TQyrgScreen : public TCatalogBaseItem {
public:
    static constexpr int32_t ParticleCount = 255;
    // A shake that shakes until it is stopped.
    static constexpr int32_t ShakeEndless = 2;
    static constexpr int32_t FlashRepeat = 1;
    static constexpr int32_t FlashStopped = 2;

    // Builds the streak and noise sheets (the noise from the random source),
    // then Clear.
    TQyrgScreen();

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Reads the record, keeps the weather strength in 0..2 and gives the
    // noise sheet the weather's colours again.
    void LoadFromStream(TStream& stream) override;

    // The current tint and flash level taken to the nearest whole number.
    int32_t TintRed() const;
    int32_t TintGreen() const;
    int32_t TintBlue() const;
    int32_t TintSaturation() const;
    int32_t GetFlashLevel() const;
    // Puts the current tint and flash on a sheet's screen colour control.
    void ApplyScreenTone(TNimbraSheet& sheet) const;

    // Eases the tint toward the four values over frames updates; with 0
    // frames it is there at once.
    void SetTint(int32_t red, int32_t green, int32_t blue, int32_t saturation, int32_t frames);
    // Mode 1 repeats the flash each time it has faded; other modes fade once.
    void Flash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames,
               int32_t mode);
    // Ends the flash: its level is 0 after the next update.
    void StopFlash();
    // Mode 2 restarts the shake whenever its frames run out.
    void Shake(int32_t strength, int32_t speed, int32_t mode, int32_t frames);
    // Ends the shake whatever its mode: the offset is 0 after the next update.
    void StopShake();

    // Once a frame: tint, flash, shake, the map animation, the weather.
    void Update();
    void UpdateWeather();

    // Plays a database battle animation (an unknown ID raises the table's
    // error) over the screen or tiled over the whole map.
    void ShowAnimation(int32_t animationID, int32_t mirror, int32_t targetID, bool wholeMap);
    // After a load: sets a running animation up again; one the database no
    // longer holds stops.
    void RestoreAnimation();

    void DrawAnimation(TNimbraBoard& board);
    // The map character the animation plays on: the party (10001), a
    // vehicle (10002..10004) or the map event of that ID; none for a
    // whole-map animation or a character that is no longer on the map.
    TQyrgCharacter* AnimationTarget() const;
    void DrawWeather(TNimbraBoard& board);

    // Strength outside 0..2 is taken as the nearest of them.
    void SetWeather(int32_t kind, int32_t strength);
    void ApplyWeatherColours();

    // The map scrolled by n sixteenths of a pixel.
    void PanUp(int32_t n);
    void PanDown(int32_t n);
    void PanLeft(int32_t n);
    void PanRight(int32_t n);

    // Particles are numbered 1..ParticleCount.
    TQyrParticle& Particle(int32_t n) { return Particles[static_cast<size_t>(n - 1)]; }

    std::array<int32_t, 4> TintTarget{100, 100, 100, 100};
    std::array<double, 4> TintCurrent{100.0, 100.0, 100.0, 100.0};
    int32_t TintFrames = 0;
    int32_t FlashRed = 0;
    int32_t FlashGreen = 0;
    int32_t FlashBlue = 0;
    double FlashLevel = 0.0;
    int32_t FlashFrames = 0;
    int32_t ShakeStrength = 0;
    int32_t ShakeSpeed = 0;
    int32_t ShakeX = 0;
    int32_t ShakeY = 0;
    int32_t ShakeFrames = 0;
    TQyrAnimationGraphic AnimationGraphic;
    int32_t PanX = 0; // sixteenths of a pixel, 0..5119
    int32_t PanY = 0; // 0..2559
    int32_t AnimationID = 0;
    int32_t AnimationTargetID = 0;
    int32_t AnimationCounter = 0;
    uint8_t AnimationPlaying = 0;
    uint8_t AnimationWholeMap = 0;
    TNimbraSheet StreakSheet;
    int32_t WeatherKind = wkNone;
    int32_t WeatherStrength = 0;
    std::array<TQyrParticle, ParticleCount> Particles{};
    int32_t FogAlpha1 = 0;
    int32_t FogAlpha2 = 0;
    TNimbraSheet NoiseSheet;
    double FlashStartLevel = 0.0;
    int32_t FlashStartFrames = 0;
    int32_t FlashMode = 0;
    int32_t ShakeMode = 0;

private:
    void DrawFog(TNimbraBoard& board);
    void DrawParticles(TNimbraBoard& board, int32_t maxLife, int32_t opacityStep,
                       const TRect& source);
};

extern TQyrgScreen* GameScreen;

} // namespace kivo
