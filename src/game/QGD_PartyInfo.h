// What belongs to the party as a whole: the members and their order, the
// inventory, the gold, the two countdown timers, the battle and step counters
// and a 48x48 face picture per party slot. Saved as top-level record 109.
//
// Invariants after every operation and every load: at most 4 members and no
// actor twice; inventory entries in strictly ascending item ID, none with ID
// 0, every count 1..99; gold 0..999999; timer frames 0..359999.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/Catalog.h"
#include "media/HelperUtils.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrgPlayerItem;

class TQyrgPartyInfo : public TCatalogBaseItem {
public:
    static constexpr int32_t MaxMembers = 4;
    static constexpr int32_t MaxItemCount = 99;
    static constexpr int32_t MaxGold = 999999;
    static constexpr int32_t MaxTimerFrames = 359999;
    static constexpr int32_t FaceSize = 48;

    // The four face sheets (48x48, transparent), then Clear; needs the
    // database and GamePlayer.
    TQyrgPartyInfo();

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // The database's initial party (IDs up to GamePlayer's actor count), an
    // empty inventory, gold 0, timers and counters 0.
    void Clear() override;
    // Clear, the saved record (made to hold the invariants), then the faces
    // of slots 0..3. A saved member that the database does not hold (a game
    // changed since the save) leaves the party, and the read then raises the
    // actor table's error.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // ---- members ----
    // The actor of a party slot; none outside 0..MemberCount-1.
    TQyrgPlayerItem* Member(int32_t slot) const;
    bool HasMember(int32_t actorID) const;
    // Raises the actor table's error, the party unchanged, for an actor that
    // GamePlayer or the database does not hold.
    void AddMember(int32_t actorID);
    void RemoveMember(int32_t actorID);
    TNimbraSheet& FaceSheet(int32_t slot);
    void LoadFace(int32_t slot);
    void DrawFace(int32_t slot, int32_t x, int32_t y);

    // ---- inventory ----
    int32_t ItemIDAt(int32_t entry) const;
    int32_t ItemCountAt(int32_t entry) const;
    int32_t ItemCount(int32_t itemID) const;
    int32_t EquippedCount(int32_t itemID) const;
    bool HasItem(int32_t itemID) const;
    void GainItem(int32_t itemID, int32_t n);
    void LoseItem(int32_t itemID, int32_t n);
    void UseItemOnce(int32_t itemID);
    bool ItemUsableNow(int32_t itemID) const;
    // The one rule of item permission: the class flag of the member's class
    // when the database's EquipByClass is set, else the actor flag.
    static bool MayUseItem(const TQyrgPlayerItem& member, int32_t itemID);

    // ---- gold ----
    void GainGold(int32_t n);
    void LoseGold(int32_t n);

    // ---- timers (selector 0 is timer 1, any other value timer 2) ----
    void SetTimer(int32_t selector, int32_t seconds);
    void StartTimer(int32_t selector, bool visible, bool inBattle);
    void StopTimer(int32_t selector);
    void UpdateTimers();
    int32_t Timer1Seconds() const { return Timer1Frames / 60; }
    int32_t Timer2Seconds() const { return Timer2Frames / 60; }

    // ---- counters ----
    void CountBattle() { IncSaturated(BattleCount); }
    void CountVictory() { IncSaturated(VictoryCount); }
    void CountDefeat() { IncSaturated(DefeatCount); }
    void CountEscape() { IncSaturated(EscapeCount); }
    void ResetTurns() { BattleTurn = 0; }
    void CountTurn() { IncSaturated(BattleTurn); }
    bool TurnMatches(int32_t interval, int32_t firstTurn) const;
    void CountStep() { IncSaturated(StepCount); }

    // ---- party averages ----
    int32_t AverageAgility() const;
    int32_t AverageLevel() const;
    // 0 for a party without members.
    int32_t FatiguePercent() const;

    // ---- fields ----
    int32_t MemberCount = 0;
    std::vector<uint16_t> MemberIDs;
    int32_t EntryCount = 0;
    std::vector<uint16_t> EntryItemIDs;
    std::vector<uint8_t> EntryCounts;
    std::vector<uint8_t> EntryUses;
    int32_t Gold = 0;
    std::array<TNimbraSheet, MaxMembers> FaceSheets;
    int32_t Timer1Frames = 0;
    uint8_t Timer1Running = 0;
    uint8_t Timer1Visible = 0;
    uint8_t Timer1InBattle = 0;
    int32_t BattleCount = 0;
    int32_t VictoryCount = 0;
    int32_t DefeatCount = 0;
    int32_t EscapeCount = 0;
    int32_t BattleTurn = 0;
    int32_t StepCount = 0;
    int32_t Timer2Frames = 0;
    uint8_t Timer2Running = 0;
    uint8_t Timer2Visible = 0;
    uint8_t Timer2InBattle = 0;

private:
    // The blocks read into the fields, then the record brought within the
    // invariants.
    void TakeReadBlocks();
    void Normalize();
    int32_t FindEntry(int32_t itemID) const;
    // The byte forms of the heap blocks while a record is read or written.
    TDynBlock FMemberBlock, FItemBlock, FCountBlock, FUseBlock;
};

extern TQyrgPartyInfo* GamePartyInfo;

} // namespace kivo
