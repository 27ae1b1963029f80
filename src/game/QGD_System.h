// The system state of a game in play: the scene switch and the main loop's
// frame counter, the switches and variables, the message and face options,
// the working music records, the game's own choices of system graphic,
// system music, sounds and transitions over the database's, the four
// permissions and a few counters. It owns the system graphic and the face
// sheet, and it is the one road by which the program plays music and sound
// effects. Saved as record 101 of a save file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/Catalog.h"
#include "data/QD_Music.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrSystemGraphic;

// The scene numbers; GameSystem's Scene selects the scene the main loop runs.
enum TQyrSceneID : uint8_t {
    scField = 0,
    scMenu = 1,
    scBattle = 2,
    scShop = 3,
    scName = 4,
    scSaveFile = 5,
    scTitle = 6,
    scGameOver = 7,
    scDebug = 8,
};

class TQyrgSystem : public TCatalogBaseItem {
public:
    static constexpr int32_t MusicSlots = 8;
    static constexpr int32_t SoundSlots = 12;
    static constexpr int32_t TransitionSlots = 6;
    // A transition override that leaves the choice to the database.
    static constexpr uint8_t DatabaseTransition = 255;
    static constexpr int32_t FaceSize = 48;
    // The highest switch and variable numbers kept: writes above them are
    // ignored and a saved count above them is cut, so the blocks stay within
    // 100 KB and 400 KB whatever a script or a save holds.
    static constexpr int32_t MaxSwitchID = 100000;
    static constexpr int32_t MaxVariableID = 100000;

    // Creates the system graphic and the 48x48 face sheet, then Clear (which
    // reads the database's system record: the database must exist).
    TQyrgSystem();
    ~TQyrgSystem() override;

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Every field to its reset value; then the graphics are loaded, the menu
    // sounds preloaded and the face sheet cleared.
    void Clear() override;
    // Reads the record (Clear first, without loading the graphics or
    // preloading the menu sounds), then loads the graphics and the face.
    // A switch or variable count that its block does not match leaves both
    // arrays empty, also when the record breaks off, and raises the read
    // error in a whole record; numbers above MaxSwitchID / MaxVariableID are
    // dropped.
    void LoadFromStream(TStream& stream) override;

    // Switches and variables, numbered from 1: a number below 1 or above the
    // count reads 0; a write below 1 or above MaxSwitchID / MaxVariableID is
    // ignored, above the count grows the array first (new entries 0).
    uint8_t GetSwitch(int32_t n) const;
    void SetSwitch(int32_t n, uint8_t value);
    int32_t GetVariable(int32_t n) const;
    void SetVariable(int32_t n, int32_t value);
    void SetSwitchCount(int32_t count);
    void SetVariableCount(int32_t count);

    // The effective system graphic: the game's override or the database's.
    std::string SystemGraphicName() const;
    std::string System2GraphicName() const;
    int32_t WallpaperMode() const;
    int32_t FontIndex() const;
    // Stores the three values as the override when any differs from the
    // database's, else clears the override; then reloads the graphics.
    void SetSystemGraphic(const std::string& name, int32_t wallpaperMode, int32_t fontIndex);

    // Loads the face cell FaceIndex of FaceName into FaceSheet (mirrored when
    // FaceMirror is set); an empty name or a negative index clears the sheet.
    // A missing image raises.
    void LoadFace();
    bool FaceVisible() const { return !FaceName.empty() && FaceIndex >= 0 && FaceShown != 0; }

    // The native path of a music or sound file, or empty when the name is
    // found nowhere (an empty path opens nothing).
    static std::string MusicPath(const std::string& name);
    static std::string SoundPath(const std::string& name);

    // Plays music: a new name (or a forced request, or music that was faded
    // out or stopped since) starts the file, "(OFF)" stops the music; every
    // request sets the volume, tempo and balance.
    void PlayMusic(const TQyrMusic& music, bool force = false);
    // Fades the music out unless it already was faded out or stopped.
    void FadeOutMusic(int32_t ms);
    void StopMusic();
    // Plays a sound effect; "(OFF)" plays nothing.
    void PlaySound(const TQyrSound& sound);
    // Preloads the effective cursor, decision, cancel and buzzer sounds.
    void PreloadMenuSounds();

    // System music (the override when its file name is set, else the
    // database's record).
    const TQyrMusic& TitleMusic() const { return MusicSlot(1); }
    const TQyrMusic& BattleMusic() const { return MusicSlot(2); }
    const TQyrMusic& VictoryMusic() const { return MusicSlot(3); }
    const TQyrMusic& InnMusic() const { return MusicSlot(4); }
    const TQyrMusic& Ship1Music() const { return MusicSlot(5); }
    const TQyrMusic& Ship2Music() const { return MusicSlot(6); }
    const TQyrMusic& AirshipMusic() const { return MusicSlot(7); }
    const TQyrMusic& GameOverMusic() const { return MusicSlot(8); }
    void SetBattleMusic(const TQyrMusic& music) { SetMusicSlot(2, music); }
    void SetVictoryMusic(const TQyrMusic& music) { SetMusicSlot(3, music); }
    void SetInnMusic(const TQyrMusic& music) { SetMusicSlot(4, music); }
    void SetShip1Music(const TQyrMusic& music) { SetMusicSlot(5, music); }
    void SetShip2Music(const TQyrMusic& music) { SetMusicSlot(6, music); }
    void SetAirshipMusic(const TQyrMusic& music) { SetMusicSlot(7, music); }
    void SetGameOverMusic(const TQyrMusic& music) { SetMusicSlot(8, music); }

    // System sounds alike; the setters of the four menu sounds keep them
    // preloaded.
    const TQyrSound& CursorSound() const { return SoundSlot(1); }
    const TQyrSound& DecisionSound() const { return SoundSlot(2); }
    const TQyrSound& CancelSound() const { return SoundSlot(3); }
    const TQyrSound& BuzzerSound() const { return SoundSlot(4); }
    const TQyrSound& BattleStartSound() const { return SoundSlot(5); }
    const TQyrSound& EscapeSound() const { return SoundSlot(6); }
    const TQyrSound& EnemyAttackSound() const { return SoundSlot(7); }
    const TQyrSound& EnemyDamageSound() const { return SoundSlot(8); }
    const TQyrSound& ActorDamageSound() const { return SoundSlot(9); }
    const TQyrSound& EvasionSound() const { return SoundSlot(10); }
    const TQyrSound& EnemyDeathSound() const { return SoundSlot(11); }
    const TQyrSound& ItemUseSound() const { return SoundSlot(12); }
    void SetCursorSound(const TQyrSound& sound) { SetMenuSoundSlot(1, sound); }
    void SetDecisionSound(const TQyrSound& sound) { SetMenuSoundSlot(2, sound); }
    void SetCancelSound(const TQyrSound& sound) { SetMenuSoundSlot(3, sound); }
    void SetBuzzerSound(const TQyrSound& sound) { SetMenuSoundSlot(4, sound); }
    void SetBattleStartSound(const TQyrSound& sound) { SetSoundSlot(5, sound); }
    void SetEscapeSound(const TQyrSound& sound) { SetSoundSlot(6, sound); }
    void SetEnemyAttackSound(const TQyrSound& sound) { SetSoundSlot(7, sound); }
    void SetEnemyDamageSound(const TQyrSound& sound) { SetSoundSlot(8, sound); }
    void SetActorDamageSound(const TQyrSound& sound) { SetSoundSlot(9, sound); }
    void SetEvasionSound(const TQyrSound& sound) { SetSoundSlot(10, sound); }
    void SetEnemyDeathSound(const TQyrSound& sound) { SetSoundSlot(11, sound); }
    void SetItemUseSound(const TQyrSound& sound) { SetSoundSlot(12, sound); }

    // Transitions 1..6: the override unless it is 255, else the database's.
    uint8_t TeleportEraseTransition() const { return TransitionSlot(1); }
    uint8_t TeleportShowTransition() const { return TransitionSlot(2); }
    uint8_t BattleStartEraseTransition() const { return TransitionSlot(3); }
    uint8_t BattleStartShowTransition() const { return TransitionSlot(4); }
    uint8_t BattleEndEraseTransition() const { return TransitionSlot(5); }
    uint8_t BattleEndShowTransition() const { return TransitionSlot(6); }
    void SetTeleportEraseTransition(uint8_t kind) { SetTransitionSlot(1, kind); }
    void SetTeleportShowTransition(uint8_t kind) { SetTransitionSlot(2, kind); }
    void SetBattleStartEraseTransition(uint8_t kind) { SetTransitionSlot(3, kind); }
    void SetBattleStartShowTransition(uint8_t kind) { SetTransitionSlot(4, kind); }
    void SetBattleEndEraseTransition(uint8_t kind) { SetTransitionSlot(5, kind); }
    void SetBattleEndShowTransition(uint8_t kind) { SetTransitionSlot(6, kind); }

    // Slot n of 1..8 / 1..12 / 1..6.
    const TQyrMusic& MusicSlot(int32_t n) const;
    void SetMusicSlot(int32_t n, const TQyrMusic& music);
    const TQyrSound& SoundSlot(int32_t n) const;
    void SetSoundSlot(int32_t n, const TQyrSound& sound);
    void SetMenuSoundSlot(int32_t n, const TQyrSound& sound);
    uint8_t TransitionSlot(int32_t n) const;
    void SetTransitionSlot(int32_t n, uint8_t kind);

    uint8_t Scene = scField;
    int32_t FrameCount = 0;
    std::string SystemGraphicOverride;
    int32_t WallpaperModeOverride = 0;
    int32_t FontIndexOverride = 0;
    // The system graphic (window skin and text).
    std::unique_ptr<TQyrSystemGraphic> Graphic;
    int32_t SwitchCount = 0;
    TDynBlock Switches;
    int32_t VariableCount = 0;
    // Little-endian signed 32-bit values.
    TDynBlock Variables;
    int32_t MessageTransparent = 0;
    int32_t MessagePosition = 2;
    uint8_t MessageAvoidHero = 1;
    uint8_t MoveDuringEvents = 0;
    std::string FaceName;
    int32_t FaceIndex = 0;
    int32_t FaceRight = 0;
    uint8_t FaceMirror = 0;
    // The face cell; colour 0 transparent.
    TNimbraSheet FaceSheet;
    uint8_t FaceShown = 0;
    uint8_t MusicStopped = 0;
    TQyrMusic CurrentMusic;
    TQyrMusic VehicleMapMusic;
    TQyrMusic BattleReturnMusic;
    TQyrMusic MemorizedMusic;
    // Music 1..8 at index 0..7, sounds 1..12 at index 0..11, transitions
    // 1..6 at index 0..5.
    std::array<TQyrMusic, MusicSlots> MusicOverrides;
    std::array<TQyrSound, SoundSlots> SoundOverrides;
    std::array<uint8_t, TransitionSlots> TransitionOverrides{};
    uint8_t CanTeleport = 1;
    uint8_t CanEscape = 1;
    uint8_t CanSave = 1;
    uint8_t CanOpenMenu = 1;
    std::string MapBattleBackground;
    int32_t SavesMade = 0;
    int32_t LastSaveSlot = 1;
    uint8_t BattleWaitMode = 0;

private:
    void LoadSystemGraphics();
    // True while a record is read (Clear then leaves the graphics and the
    // menu sounds to the end of the read).
    bool FReadingRecord = false;
};

// The game's system state; one for the whole run.
extern TQyrgSystem* GameSystem;

} // namespace kivo
