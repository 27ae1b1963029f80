/*
 * Holds the game-wide state that is saved with a game: switches, variables, the face, music,
 * permissions, and overrides of the database's system settings. A getter for an overridable
 * setting returns the game's own value when one is set and the database's otherwise; the matching
 * setter drops the override when the new value equals the database's. Loading reads the chunks,
 * checks the switch and variable blocks against their counts, and only then loads the graphics
 * those chunks name. The database's system record must exist before the object is built, because
 * Clear already reads it.
 */
#include "game/QGD_System.h"

#include <algorithm>
#include <climits>

#include "data/DataBaseObj.h"
#include "data/QD_System.h"
#include "media/GR_System.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "media/Sonvera.h"
#include "platform/Exceptions.h"

namespace kivo {

TQyrgSystem* GameSystem = nullptr;

namespace {

// PlaySound compares sound names with this one too.
const char* const MusicOff = "(OFF)";

// The chunk code of music slot 1..8: 71..74, then 79..82.
int32_t MusicSlotCode(int32_t n) { return n <= 4 ? 70 + n : 74 + n; }

// The database's system record (the database exists before the game state).
const TQyrSystem& Db() {
    Assert(DbSystem != nullptr, "QGD_System", __LINE__);
    return *DbSystem;
}

void CheckSlot(int32_t n, int32_t count) {
    // Runs before a slot number is turned into an index: for n = 0, n - 1 cast to size_t would
    // become a huge index.
    if (n < 1 || n > count) throw EListError(n);
}

// Slot n (from 1) of a music or sound override array: the game's record
// when its file name is set, else the database's.
template <class Record, size_t N>
const Record& EffectiveSlot(const std::array<Record, N>& own, const std::array<Record, N>& db,
                            int32_t n) {
    CheckSlot(n, static_cast<int32_t>(N));
    // The file name alone marks an override, so the other fields of a slot with an empty name are
    // never returned. The result refers to the array itself, and a later store into that slot
    // shows through it.
    const Record& mine = own[static_cast<size_t>(n - 1)];
    return mine.FileName.empty() ? db[static_cast<size_t>(n - 1)] : mine;
}

// A record equal to the database's clears the slot's override; any other
// becomes it.
template <class Record, size_t N>
void StoreSlot(std::array<Record, N>& own, const std::array<Record, N>& db, int32_t n,
               const Record& given) {
    CheckSlot(n, static_cast<int32_t>(N));
    Record& mine = own[static_cast<size_t>(n - 1)];
    // Clearing the name is enough to drop the override; the remaining fields may stay stale. The
    // address test after it spares a record that is already the slot's own from being assigned to
    // itself.
    if (given.Equals(db[static_cast<size_t>(n - 1)]))
        mine.FileName.clear();
    else if (&given != &mine)
        mine.Assign(given);
}

// The index counts values, not bytes: index 2 reads bytes 8..11. Building the value byte by byte,
// lowest first, gives the same result on any host byte order and needs no alignment. The bytes FE
// FF FF FF give -2.
int32_t ReadInt32(const TDynBlock& block, size_t index) {
    const uint8_t* p = block.data() + index * 4;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

void WriteInt32(TDynBlock& block, size_t index, int32_t value) {
    uint8_t* p = block.data() + index * 4;
    // Shifting the unsigned copy gives negative values their plain two's complement bytes; 300 is
    // stored as 2C 01 00 00.
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

// Graphic must exist before the body runs, since Clear loads the system graphics into it.
TQyrgSystem::TQyrgSystem() : Graphic(std::make_unique<TQyrSystemGraphic>()) {
    FaceSheet.SetSize(FaceSize, FaceSize);
    FaceSheet.Transparent = 1;
    Clear();
}

TQyrgSystem::~TQyrgSystem() = default;

void TQyrgSystem::DefineChunk(int32_t code, TCatalogVarData& data, bool /*reading*/) {
    if (code >= 111 && code <= 110 + TransitionSlots) {
        data.Define(ckBlock, &TransitionOverrides[static_cast<size_t>(code - 111)], 1);
        return;
    }
    if (code >= 91 && code <= 90 + SoundSlots) {
        data.Define(&SoundOverrides[static_cast<size_t>(code - 91)]);
        return;
    }
    // The slot codes leave a gap at 75..78, which matches no slot here and reaches the switch
    // below for the four single music records.
    for (int32_t n = 1; n <= MusicSlots; ++n)
        if (code == MusicSlotCode(n)) {
            data.Define(&MusicOverrides[static_cast<size_t>(n - 1)]);
            return;
        }
    switch (code) {
    case 1: data.Define(ckBlock, &Scene, 1); break;
    case 11: data.DefineInteger(&FrameCount, 0); break;
    case 21: data.DefineString(&SystemGraphicOverride, true); break;
    case 22: data.DefineInteger(&WallpaperModeOverride, 0); break;
    case 23: data.DefineInteger(&FontIndexOverride, 0); break;
    case 31: data.DefineInteger(&SwitchCount, 0); break;
    // The block is sized by the count, so chunk 31 has to be handled before chunk 32, and likewise
    // 33 before 34. A negative count asks for an empty block.
    case 32: data.Define(&Switches, SwitchCount > 0 ? SwitchCount : 0); break;
    case 33: data.DefineInteger(&VariableCount, 0); break;
    case 34:
        // Four bytes per variable are computed in 64 bits, because a damaged count could overflow:
        // 600000000 * 4 is 2400000000, which is cut to INT32_MAX.
        data.Define(&Variables, static_cast<int32_t>(
                                    std::clamp<int64_t>(int64_t{VariableCount} * 4, 0, INT32_MAX)));
        break;
    case 41: data.DefineInteger(&MessageTransparent, 0); break;
    case 42: data.DefineInteger(&MessagePosition, 2); break;
    case 43: data.DefineBoolean(&MessageAvoidHero, 1); break;
    case 44: data.DefineBoolean(&MoveDuringEvents, 0); break;
    case 51: data.DefineString(&FaceName, true); break;
    case 52: data.DefineInteger(&FaceIndex, 0); break;
    case 53: data.DefineInteger(&FaceRight, 0); break;
    case 54: data.DefineBoolean(&FaceMirror, 0); break;
    case 55: data.DefineBoolean(&FaceShown, 0); break;
    case 61: data.DefineBoolean(&MusicStopped, 0); break;
    case 75: data.Define(&CurrentMusic); break;
    case 76: data.Define(&VehicleMapMusic); break;
    case 77: data.Define(&BattleReturnMusic); break;
    case 78: data.Define(&MemorizedMusic); break;
    case 121: data.DefineBoolean(&CanTeleport, 1); break;
    case 122: data.DefineBoolean(&CanEscape, 1); break;
    case 123: data.DefineBoolean(&CanSave, 1); break;
    case 124: data.DefineBoolean(&CanOpenMenu, 1); break;
    case 125: data.DefineString(&MapBattleBackground, true); break;
    case 131: data.DefineInteger(&SavesMade, 0); break;
    case 132: data.DefineInteger(&LastSaveSlot, 1); break;
    case 140: data.DefineBoolean(&BattleWaitMode, 0); break;
    default: break;
    }
}

void TQyrgSystem::Clear() {
    Scene = scField;
    FrameCount = 0;
    SystemGraphicOverride.clear();
    WallpaperModeOverride = 0;
    FontIndexOverride = 0;
    SwitchCount = 0;
    // Swapping with a temporary hands the old storage over to be freed at once, instead of keeping
    // it for reuse.
    TDynBlock().swap(Switches);
    VariableCount = 0;
    TDynBlock().swap(Variables);
    MessageTransparent = 0;
    MessagePosition = 2;
    MessageAvoidHero = 1;
    MoveDuringEvents = 0;
    FaceName.clear();
    FaceIndex = 0;
    FaceRight = 0;
    FaceMirror = 0;
    FaceShown = 0;
    MusicStopped = 0;

    CurrentMusic.Clear();
    VehicleMapMusic.Clear();
    BattleReturnMusic.Clear();
    MemorizedMusic.Clear();
    for (TQyrMusic& music : MusicOverrides) {
        music.Clear();
        // An empty name is what EffectiveSlot takes for "no override", so it is forced here
        // whatever the record's own Clear leaves in it.
        music.FileName.clear();
    }
    for (TQyrSound& sound : SoundOverrides) {
        sound.Clear();
        sound.FileName.clear();
    }
    // Transitions have no name to test, so this reserved value stands for "use the database's".
    TransitionOverrides.fill(DatabaseTransition);
    CanTeleport = CanEscape = CanSave = CanOpenMenu = 1;
    MapBattleBackground.clear();
    SavesMade = 0;
    LastSaveSlot = 1;
    BattleWaitMode = 0;

    // A record being read loads its own graphics once it is read, and the
    // menu sounds stay as they are preloaded.
    if (!FReadingRecord) {
        LoadSystemGraphics();
        PreloadMenuSounds();
    }
    // The name was emptied above, so this blanks the face sheet.
    LoadFace();
}

void TQyrgSystem::LoadFromStream(TStream& stream) {
    // Every save holds each array in a block of exactly its count. A count
    // that its block does not match (a count of 2^31 over a few bytes, or a
    // record that breaks off between a count and its block) leaves both
    // arrays empty, and a whole record with one is broken; nothing is sized
    // by the count.
    bool matched = true;
    // Tells Clear, should the read call it, to leave the graphics and menu sounds alone.
    FReadingRecord = true;
    ReadSettled([&] { TCatalogBaseItem::LoadFromStream(stream); },
                [&] {
                    // Reset in the settling step rather than after the read, so a record that
                    // breaks off does not leave the flag set and keep later Clears from loading
                    // graphics.
                    FReadingRecord = false;
                    // The sign is tested first because a negative count cast to size_t would be a
                    // huge number. Three variables need a block of exactly 12 bytes.
                    matched = SwitchCount >= 0 &&
                              static_cast<size_t>(SwitchCount) == Switches.size() &&
                              VariableCount >= 0 &&
                              static_cast<size_t>(VariableCount) * 4 == Variables.size();
                    if (matched) return;
                    SwitchCount = VariableCount = 0;
                    TDynBlock().swap(Switches);
                    TDynBlock().swap(Variables);
                });
    // Reached when the read itself went through but a count and its block disagree; both arrays
    // are already empty and their counts 0 by then.
    if (!matched) throw EReadError();
    // Numbers above the highest kept are dropped.
    SetSwitchCount(SwitchCount);
    // Passing the count to its own setter clamps it to MaxVariableID and cuts the block to match.
    SetVariableCount(VariableCount);
    LoadSystemGraphics();
    LoadFace();
}

void TQyrgSystem::LoadSystemGraphics() {
    const TQyrSystem& db = Db();
    // An empty frame name is passed when the database turns the frame off.
    Graphic->LoadGraphics(SystemGraphicName(), System2GraphicName(),
                          db.ShowFrame != 0 ? db.FrameGraphic : std::string());
    Graphic->BackgroundMode = WallpaperMode();
    Graphic->SetFont(FontIndex());
}

// ---------------------------------------------------------------- switches and variables

uint8_t TQyrgSystem::GetSwitch(int32_t n) const {
    // Reading never grows the array: a number not stored yet gives 0, the same value it would get
    // when the array grows. GetVariable follows the same rule.
    if (n < 1 || n > SwitchCount) return 0;
    return Switches[static_cast<size_t>(n - 1)];
}

void TQyrgSystem::SetSwitch(int32_t n, uint8_t value) {
    if (n < 1 || n > MaxSwitchID) return;
    // Grows just far enough to hold n. With 3 switches stored, setting number 10 makes 4..9 exist
    // as 0. Numbers outside 1..MaxSwitchID were dropped above, so the index below is always in
    // range.
    if (n > SwitchCount) SetSwitchCount(n);
    Switches[static_cast<size_t>(n - 1)] = value;
}

int32_t TQyrgSystem::GetVariable(int32_t n) const {
    if (n < 1 || n > VariableCount) return 0;
    return ReadInt32(Variables, static_cast<size_t>(n - 1));
}

void TQyrgSystem::SetVariable(int32_t n, int32_t value) {
    if (n < 1 || n > MaxVariableID) return;
    if (n > VariableCount) SetVariableCount(n);
    WriteInt32(Variables, static_cast<size_t>(n - 1), value);
}

void TQyrgSystem::SetSwitchCount(int32_t count) {
    count = std::clamp(count, 0, MaxSwitchID);
    // Resizing keeps the existing values, fills new ones with 0 and drops those beyond a smaller
    // count. Block and count change together, since loading rejects a record where they differ.
    Switches.resize(static_cast<size_t>(count), 0);
    SwitchCount = count;
}

void TQyrgSystem::SetVariableCount(int32_t count) {
    count = std::clamp(count, 0, MaxVariableID);
    Variables.resize(static_cast<size_t>(count) * 4, 0);
    VariableCount = count;
}

// ---------------------------------------------------------------- system graphic

std::string TQyrgSystem::SystemGraphicName() const {
    return SystemGraphicOverride.empty() ? Db().SystemGraphic : SystemGraphicOverride;
}

std::string TQyrgSystem::System2GraphicName() const { return Db().System2Graphic; }

int32_t TQyrgSystem::WallpaperMode() const {
    // The override's name decides here and in FontIndex, not the mode or font itself, because 0 is
    // a valid value for both. Name, mode and font thus come from the same source.
    return SystemGraphicOverride.empty() ? Db().WallpaperMode : WallpaperModeOverride;
}

int32_t TQyrgSystem::FontIndex() const {
    return SystemGraphicOverride.empty() ? Db().FontIndex : FontIndexOverride;
}

void TQyrgSystem::SetSystemGraphic(const std::string& name, int32_t wallpaperMode,
                                   int32_t fontIndex) {
    const TQyrSystem& db = Db();
    // One difference stores all three values: the database's own graphic with another font still
    // becomes a full override. An empty name leaves the database's three in effect, as the getters
    // test the name.
    if (name != db.SystemGraphic || wallpaperMode != db.WallpaperMode ||
        fontIndex != db.FontIndex) {
        SystemGraphicOverride = name;
        WallpaperModeOverride = wallpaperMode;
        FontIndexOverride = fontIndex;
    } else {
        SystemGraphicOverride.clear();
        WallpaperModeOverride = 0;
        FontIndexOverride = 0;
    }
    LoadSystemGraphics();
}

// ---------------------------------------------------------------- face

void TQyrgSystem::LoadFace() {
    // A negative index names no cell: no face.
    if (FaceName.empty() || FaceIndex < 0) {
        FaceSheet.Clear();
        return;
    }
    FaceSheet.LoadFromResourceFile(FaceName, "FaceSet",
                                   FaceCellOrigin(FaceIndex),
                                   true);
    // Flips the cell that was just loaded afresh, so repeated calls do not undo the mirroring.
    if (FaceMirror) FaceSheet.FlipHorizontal();
}

// ---------------------------------------------------------------- music and sound

std::string TQyrgSystem::MusicPath(const std::string& name) {
    std::string path;
    // A name that is not found gives an empty path, which the callers pass on to the sound library
    // as it is.
    return FindResourceFile(name, "Music", MusicExts, path) ? path : std::string();
}

std::string TQyrgSystem::SoundPath(const std::string& name) {
    std::string path;
    return FindResourceFile(name, "Sound", SoundExts, path) ? path : std::string();
}

void TQyrgSystem::PlayMusic(const TQyrMusic& music, bool force) {
    // The same file that is still playing goes on without a restart and takes just the new volume,
    // tempo and balance. After a fade or a stop, MusicStopped makes even the same file start
    // again. The test needs the old CurrentMusic, so that is replaced further down.
    if (force || MusicStopped || CurrentMusic.FileName != music.FileName) {
        if (music.FileName != MusicOff) {
            SonveraPlayMusic(MusicPath(music.FileName).c_str());
            SonveraFadeInMusic(music.FadeIn);
        } else {
            SonveraStopMusic();
        }
    }
    SonveraSetMusicVolume(music.Volume);
    SonveraSetMusicTempo(music.Tempo);
    SonveraSetMusicBalance(music.Balance);
    // The caller may pass CurrentMusic itself, for example to restart it, and then there is
    // nothing to copy.
    if (&music != &CurrentMusic) CurrentMusic.Assign(music);
    MusicStopped = 0;
    if (GameDraw) GameDraw->ResetTiming();
}

void TQyrgSystem::FadeOutMusic(int32_t ms) {
    // A second fade is ignored once the music counts as stopped. CurrentMusic keeps its record, so
    // the piece can still be started again from it.
    if (MusicStopped) return;
    SonveraFadeOutMusic(ms);
    MusicStopped = 1;
}

void TQyrgSystem::StopMusic() {
    SonveraStopMusic();
    MusicStopped = 1;
}

void TQyrgSystem::PlaySound(const TQyrSound& sound) {
    if (sound.FileName == MusicOff) return;
    SonveraPlaySound(SoundPath(sound.FileName).c_str(), sound.Volume, sound.Tempo, sound.Balance);
}

void TQyrgSystem::PreloadMenuSounds() {
    // Goes through SoundSlot, so a sound the game has overridden is loaded in place of the
    // database's.
    for (int32_t n = 1; n <= 4; ++n) SonveraLoadSound(SoundPath(SoundSlot(n).FileName).c_str());
}

// ---------------------------------------------------------------- overrides

const TQyrMusic& TQyrgSystem::MusicSlot(int32_t n) const {
    return EffectiveSlot(MusicOverrides, Db().Musics, n);
}

void TQyrgSystem::SetMusicSlot(int32_t n, const TQyrMusic& music) {
    StoreSlot(MusicOverrides, Db().Musics, n, music);
}

const TQyrSound& TQyrgSystem::SoundSlot(int32_t n) const {
    return EffectiveSlot(SoundOverrides, Db().Sounds, n);
}

void TQyrgSystem::SetSoundSlot(int32_t n, const TQyrSound& sound) {
    StoreSlot(SoundOverrides, Db().Sounds, n, sound);
}

void TQyrgSystem::SetMenuSoundSlot(int32_t n, const TQyrSound& sound) {
    // Only slots 1..4 are preloaded, so only they take this way of unloading and reloading; other
    // slots go through SetSoundSlot.
    CheckSlot(n, 4);
    // The caller's record may be the slot's own: copy it before the unload.
    TQyrSound given;
    given.Assign(sound);
    // Must come before the store, while SoundSlot still gives the old name. The load after it asks
    // SoundSlot again, because storing the database's own sound clears the override.
    SonveraUnloadSound(SoundPath(SoundSlot(n).FileName).c_str());
    SetSoundSlot(n, given);
    SonveraLoadSound(SoundPath(SoundSlot(n).FileName).c_str());
}

uint8_t TQyrgSystem::TransitionSlot(int32_t n) const {
    CheckSlot(n, TransitionSlots);
    const uint8_t own = TransitionOverrides[static_cast<size_t>(n - 1)];
    return own != DatabaseTransition ? own : Db().Transitions[static_cast<size_t>(n - 1)];
}

void TQyrgSystem::SetTransitionSlot(int32_t n, uint8_t kind) {
    CheckSlot(n, TransitionSlots);
    // A kind equal to the database's is stored as DatabaseTransition, so the slot keeps following
    // the database.
    TransitionOverrides[static_cast<size_t>(n - 1)] =
        kind == Db().Transitions[static_cast<size_t>(n - 1)] ? DatabaseTransition : kind;
}

} // namespace kivo
