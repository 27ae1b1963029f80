// The system record: game-wide settings (vehicle graphics, title and
// game-over pictures, system graphics, initial party, system music, sounds
// and transitions, main-menu commands, the battle-test party, options).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/DbTable.h"
#include "data/QD_Music.h"

namespace kivo {

// A member of the battle-test party (no name chunk).
class TQyrTestPlayerItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t Slots = 5;

    explicit TQyrTestPlayerItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Keeps the low 16 bits of each equipment value read.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // The item ID of slot 0..4; 0 for any other slot.
    int32_t GetEquipment(int32_t slot) const;

    int32_t ActorID = 1;
    int32_t Level = 1;
    std::array<uint16_t, Slots> Equipment{};

private:
    // The integer chunks 11..15 as read or about to be written.
    std::array<int32_t, Slots> FEquipmentChunks{};
};

using TQyrTestPlayer = TQyrNestedTable<TQyrTestPlayerItem>;

class TQyrSystem : public TCatalogBaseItem {
public:
    static constexpr int32_t MusicCount = 8;
    static constexpr int32_t SoundCount = 12;
    static constexpr int32_t TransitionCount = 6;

    TQyrSystem() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Counts the save (SaveCount + 1), then writes.
    void SaveToStream(TStream& stream) override;

    // The actor ID of a 0-based entry of the initial party; 0 outside the
    // count or the stored block.
    int32_t GetPartyMember(int32_t index) const { return PartyMembers.GetAt(index, 0); }
    // The main-menu command of a 0-based entry; 0 outside.
    int32_t GetMenuCommand(int32_t index) const { return MenuCommands.GetAt(index, 0); }
    int32_t PartyCount() const { return PartyMembers.Count; }
    int32_t MenuCount() const { return MenuCommands.Count; }

    int32_t Setting10 = 2000;
    std::string Ship1Graphic;
    std::string Ship2Graphic;
    std::string AirshipGraphic;
    int32_t Ship1Index = 0;
    int32_t Ship2Index = 0;
    int32_t AirshipIndex = 0;
    std::string TitleGraphic;    // folder "Title"
    std::string GameOverGraphic; // folder "GameOver"
    std::string SystemGraphic;   // folder "System"
    std::string System2Graphic;  // folder "System2"
    // Chunks 21, 22: the initial party, 16-bit actor IDs.
    TCountedArray PartyMembers{2};
    // Chunks 26, 27: the main-menu commands, 16-bit codes.
    TCountedArray MenuCommands{2};
    // System music 1..8 (title, battle, victory, inn, vehicle 1, vehicle 2,
    // airship, game over) at index 0..7.
    std::array<TQyrMusic, MusicCount> Musics;
    // System sounds 1..12 (cursor, decision, cancel, buzzer, battle start,
    // escape, enemy attack, enemy damage, actor damage, evasion, enemy
    // defeated, item use) at index 0..11.
    std::array<TQyrSound, SoundCount> Sounds;
    // Transitions 1..6 (erase on teleport, show after teleport, erase at
    // battle start, show the battle, erase at battle end, show the map after
    // a battle) at index 0..5.
    std::array<uint8_t, TransitionCount> Transitions{};
    int32_t WallpaperMode = 0; // tiled window backgrounds when not 0
    int32_t FontIndex = 0;
    int32_t Setting81 = 1;
    uint8_t Setting82 = 1;
    std::string TestBattleBackdrop;
    TQyrTestPlayer TestParty;
    int32_t SaveCount = 0;
    int32_t Setting94 = 1;
    int32_t Setting95 = 0;
    int32_t Setting96 = 0;
    int32_t EquipByClass = 0;
    int32_t Setting98 = 0;
    int32_t ShowFrame = 0;
    std::string FrameGraphic; // folder "Frame"
    uint8_t MirrorAnimations = 0;
};

} // namespace kivo
