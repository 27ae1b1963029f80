/*
 * Keeps the party's state in play: its members, the inventory, gold, two countdown timers and the
 * battle and step counters, read and written as one record. Members are actor IDs resolved through
 * GamePlayer, and the inventory is three lists (ID, count, uses) that share one index and ascend
 * by item ID. On writing, DefineChunk packs the lists into byte blocks; on reading, the blocks
 * wait until TakeReadBlocks unpacks them and Normalize restores the bounds by which the other
 * methods index. The actor table has to be in place before the party is loaded, since Normalize
 * checks IDs against it and LoadFace takes the faces from it.
 */
#include "game/QGD_PartyInfo.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_System.h"
#include "game/QGD_Event.h"
#include "game/QGD_Party.h"
#include "game/QGD_Player.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/GR_System.h"
#include "media/HelperUtils.h"
#include "media/NimbraDraw.h"
#include "platform/Exceptions.h"

namespace kivo {

TQyrgPartyInfo* GamePartyInfo = nullptr;

namespace {

// The module and the line that the fatigue check names when it fails.
constexpr const char* FatigueCheckModule = "QGD_PartyInfo";
constexpr int FatigueCheckLine = 810;

// Without an actor table the count is 0, so Clear adds nobody and Normalize drops every member
// instead of reaching through a null GamePlayer.
int32_t ActorCount() {
    return GamePlayer ? GamePlayer->Count() : 0;
}

// Packs each word low byte first, whatever the byte order of the machine: 300 (0x012C) becomes 2C
// 01.
TDynBlock WordsToBlock(const std::vector<uint16_t>& words) {
    TDynBlock block(words.size() * 2);
    for (size_t i = 0; i < words.size(); i++) {
        block[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return block;
}

// The counterpart of WordsToBlock. The index counts words and is not checked, so the caller keeps
// it below half the block's size.
uint16_t WordAt(const TDynBlock& block, size_t index) {
    return static_cast<uint16_t>(block[2 * index] | (block[2 * index + 1] << 8));
}

// Whether the database holds the actor. A save keeps a row for every actor
// the game had when it was made, so its rows may name actors that a later
// version of the game dropped.
bool InDatabase(int32_t actorID) {
    // With no database loaded every actor counts as missing, and a load then empties the party.
    return DbPlayer && DbPlayer->FindItem(actorID);
}

// Raises the actor table's error for an actor that the rows or the database
// lack.
void RequireActor(int32_t actorID) {
    // The lookups are made for the error they raise, and their result is dropped. GamePlayer must
    // exist, which holds for an ID that has passed a test against ActorCount.
    static_cast<void>(GamePlayer->ItemByID(actorID)->DbActor());
}

} // namespace

// ---- life cycle and record ----

TQyrgPartyInfo::TQyrgPartyInfo() {
    // The sheets get their size before Clear runs, because Clear adds the initial members and
    // AddMember loads their faces into these sheets.
    for (TNimbraSheet& sheet : FaceSheets) {
        sheet.SetSize(FaceSize, FaceSize);
        sheet.Transparent = 1;
    }
    Clear();
}

// Serves both directions. The counts are chunks of their own beside the blocks, so a record may
// hold a count that disagrees with its block; Normalize stops at whichever ends first.
void TQyrgPartyInfo::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1:
        data.DefineInteger(&MemberCount, 2147483647);
        break;
    case 2:
        // Packed only for writing. On reading, the block must stay as it is until the whole record
        // is in, because the member count may come from another chunk.
        if (!reading) FMemberBlock = WordsToBlock(MemberIDs);
        data.Define(&FMemberBlock);
        break;
    case 11:
        data.DefineInteger(&EntryCount, 2147483647);
        break;
    case 12:
        if (!reading) FItemBlock = WordsToBlock(EntryItemIDs);
        data.Define(&FItemBlock);
        break;
    case 13:
        // Counts and uses are one byte an entry already and need no packing.
        if (!reading) FCountBlock = EntryCounts;
        data.Define(&FCountBlock);
        break;
    case 14:
        if (!reading) FUseBlock = EntryUses;
        data.Define(&FUseBlock);
        break;
    case 21:
        data.DefineInteger(&Gold, 0);
        break;
    case 23:
        data.DefineInteger(&Timer1Frames, 0);
        break;
    case 24:
        data.DefineBoolean(&Timer1Running, 0);
        break;
    case 25:
        data.DefineBoolean(&Timer1Visible, 0);
        break;
    case 26:
        data.DefineBoolean(&Timer1InBattle, 0);
        break;
    case 27:
        data.DefineInteger(&Timer2Frames, 0);
        break;
    case 28:
        data.DefineBoolean(&Timer2Running, 0);
        break;
    case 29:
        data.DefineBoolean(&Timer2Visible, 0);
        break;
    case 30:
        data.DefineBoolean(&Timer2InBattle, 0);
        break;
    case 32:
        data.DefineInteger(&BattleCount, 0);
        break;
    case 33:
        data.DefineInteger(&DefeatCount, 0);
        break;
    case 34:
        data.DefineInteger(&EscapeCount, 0);
        break;
    case 35:
        data.DefineInteger(&VictoryCount, 0);
        break;
    case 41:
        data.DefineInteger(&BattleTurn, 0);
        break;
    case 42:
        data.DefineInteger(&StepCount, 0);
        break;
    default:
        break;
    }
}

void TQyrgPartyInfo::Clear() {
    // Both the count and the list are emptied before AddMember is called, since it tests the one
    // for a full party and the other for duplicates.
    MemberCount = 0;
    MemberIDs.clear();
    if (DbSystem) {
        for (int32_t i = 0; i < DbSystem->PartyCount(); i++) {
            const int32_t id = DbSystem->GetPartyMember(i);
            // An initial member without an actor row is passed over here; AddMember would raise
            // for it.
            if (id >= 1 && id <= ActorCount()) AddMember(id);
        }
    }
    EntryCount = 0;
    EntryItemIDs.clear();
    EntryCounts.clear();
    EntryUses.clear();
    Gold = 0;
    Timer1Frames = 0;
    Timer1Running = Timer1Visible = Timer1InBattle = 0;
    Timer2Frames = 0;
    Timer2Running = Timer2Visible = Timer2InBattle = 0;
    BattleCount = VictoryCount = DefeatCount = EscapeCount = 0;
    BattleTurn = 0;
    StepCount = 0;
}

void TQyrgPartyInfo::LoadFromStream(TStream& stream) {
    // A save that raised midway can leave its blocks filled. Emptied here, a block whose chunk the
    // record lacks yields no entries rather than old ones.
    FMemberBlock.clear();
    FItemBlock.clear();
    FCountBlock.clear();
    FUseBlock.clear();
    // The inherited reading begins with Clear; the blocks read replace the
    // initial party and the empty inventory. A record that breaks off still
    // leaves a party within its bounds, of database actors only.
    // A member whose actor the database no longer has (the game changed
    // since the save; a save's rows keep such actors) can be neither shown
    // nor saved, even where a script gave it graphics of its own: it leaves
    // the party, and the load fails once the rest of the party is in place.
    int32_t goneID = 0;
    // The order matters: the lists are unpacked first, the first missing actor is noted, and only
    // then are all missing ones erased. Saved members 1, 7, 3 with 7 gone from the database leave
    // 1, 3 and goneID 7.
    const auto settle = [&] {
        TakeReadBlocks();
        const auto gone = std::find_if(MemberIDs.begin(), MemberIDs.end(),
                                       [](uint16_t id) { return !InDatabase(id); });
        goneID = gone == MemberIDs.end() ? 0 : *gone;
        std::erase_if(MemberIDs, [](uint16_t id) { return !InDatabase(id); });
        MemberCount = static_cast<int32_t>(MemberIDs.size());
    };
    ReadSettled([&] { TCatalogBaseItem::LoadFromStream(stream); }, settle);
    // Waits until the members are settled, as LoadFace goes by MemberCount. It returns at once for
    // the slots beyond the party.
    for (int32_t slot = 0; slot < MaxMembers; slot++)
        LoadFace(slot);
    // The walking party's graphic follows the leader.
    if (GameParty) GameParty->RefreshGraphic();
    // Raised last, so that a caller who catches the error finds members, faces and the walking
    // graphic in agreement.
    if (goneID != 0) RequireActor(goneID);
}

// Halving the size drops an odd last byte: a block of 5 bytes gives two IDs. Normalize comes last
// because it needs all lists and both counts together.
void TQyrgPartyInfo::TakeReadBlocks() {
    MemberIDs.clear();
    for (size_t i = 0; i < FMemberBlock.size() / 2; i++)
        MemberIDs.push_back(WordAt(FMemberBlock, i));
    EntryItemIDs.clear();
    for (size_t i = 0; i < FItemBlock.size() / 2; i++)
        EntryItemIDs.push_back(WordAt(FItemBlock, i));
    EntryCounts = FCountBlock;
    EntryUses = FUseBlock;
    FMemberBlock.clear();
    FItemBlock.clear();
    FCountBlock.clear();
    FUseBlock.clear();
    Normalize();
}

// The inherited writing has DefineChunk fill the blocks and hand out their addresses, so they may
// be emptied only after it returns.
void TQyrgPartyInfo::SaveToStream(TStream& stream) {
    TCatalogBaseItem::SaveToStream(stream);
    FMemberBlock.clear();
    FItemBlock.clear();
    FCountBlock.clear();
    FUseBlock.clear();
}

// Afterwards MemberCount equals the length of MemberIDs, and the three inventory lists are as long
// as EntryCount. The other methods index the lists by these counts without further tests, so any
// code that changes a list must keep its count in step.
void TQyrgPartyInfo::Normalize() {
    // Members: the saved count of valid actor IDs, no duplicates, at most 4.
    std::vector<uint16_t> members;
    // A negative count reads as an empty party. With 8 actor rows, a count of 4 and the IDs 5, 5,
    // 9, 2, the second 5 and the 9 are dropped and the party is 5, 2.
    const int32_t count = std::max(0, MemberCount);
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(MemberIDs.size()); i++) {
        const uint16_t id = MemberIDs[i];
        if (id < 1 || id > ActorCount()) continue;
        if (std::find(members.begin(), members.end(), id) != members.end()) continue;
        if (static_cast<int32_t>(members.size()) == MaxMembers) break;
        members.push_back(id);
    }
    MemberIDs = std::move(members);
    MemberCount = static_cast<int32_t>(MemberIDs.size());

    // Inventory: ascending unique IDs above 0, counts 1..99.
    std::map<uint16_t, std::pair<int32_t, uint8_t>> entries;
    const int32_t entryCount = std::max(0, EntryCount);
    for (int32_t i = 0; i < entryCount && i < static_cast<int32_t>(EntryItemIDs.size()); i++) {
        const uint16_t id = EntryItemIDs[i];
        // An entry past the end of the count block has count 0 and is dropped below; one past the
        // end of the uses block merely starts unused.
        const int32_t n = i < static_cast<int32_t>(EntryCounts.size()) ? EntryCounts[i] : 0;
        const uint8_t uses = i < static_cast<int32_t>(EntryUses.size()) ? EntryUses[i] : 0;
        if (id == 0 || n == 0) continue;
        // The map sorts by ID and joins duplicates. Item 7 listed with 60 and again with 50
        // becomes one entry of 99, which keeps the uses of its first row.
        auto [it, added] = entries.try_emplace(id, n, uses);
        if (!added) it->second.first = std::min(MaxItemCount, it->second.first + n);
    }
    EntryItemIDs.clear();
    EntryCounts.clear();
    EntryUses.clear();
    for (const auto& [id, entry] : entries) {
        EntryItemIDs.push_back(id);
        // A row that was never joined has not been capped yet: a saved count of 200 becomes 99
        // here.
        EntryCounts.push_back(static_cast<uint8_t>(std::min(MaxItemCount, entry.first)));
        EntryUses.push_back(entry.second);
    }
    EntryCount = static_cast<int32_t>(EntryItemIDs.size());

    Gold = std::clamp(Gold, 0, MaxGold);
    Timer1Frames = std::clamp(Timer1Frames, 0, MaxTimerFrames);
    Timer2Frames = std::clamp(Timer2Frames, 0, MaxTimerFrames);
}

// ---- members ----

TQyrgPlayerItem* TQyrgPartyInfo::Member(int32_t slot) const {
    // Null outside the party. The loops below dereference the result unchecked, which is why they
    // run strictly below MemberCount.
    if (slot < 0 || slot >= MemberCount) return nullptr;
    return GamePlayer->ItemByID(MemberIDs[slot]);
}

bool TQyrgPartyInfo::HasMember(int32_t actorID) const {
    return std::find(MemberIDs.begin(), MemberIDs.end(), actorID) != MemberIDs.end();
}

void TQyrgPartyInfo::AddMember(int32_t actorID) {
    // A full party or an actor already in it is no error; the call simply does nothing.
    if (MemberCount >= MaxMembers || HasMember(actorID)) return;
    // An actor that does not exist, also one that only a save's rows still
    // hold, raises the actor table's error here, before the party changes.
    RequireActor(actorID);
    MemberIDs.push_back(static_cast<uint16_t>(actorID));
    // The count is raised before the face is loaded, because LoadFace ignores a slot that is not
    // below MemberCount.
    MemberCount = static_cast<int32_t>(MemberIDs.size());
    LoadFace(MemberCount - 1);
}

void TQyrgPartyInfo::RemoveMember(int32_t actorID) {
    const auto it = std::find(MemberIDs.begin(), MemberIDs.end(), actorID);
    if (it == MemberIDs.end()) return;
    const int32_t slot = static_cast<int32_t>(it - MemberIDs.begin());
    // Later members move up one slot and their faces are loaded again for the new place. Removing
    // 4 from 1, 4, 6 puts 6 and its face into slot 1 and leaves slot 0 untouched.
    for (int32_t i = slot; i + 1 < MemberCount; i++) {
        MemberIDs[i] = MemberIDs[i + 1];
        LoadFace(i);
    }
    MemberIDs.pop_back();
    MemberCount = static_cast<int32_t>(MemberIDs.size());
}

TNimbraSheet& TQyrgPartyInfo::FaceSheet(int32_t slot) {
    // A slot out of range gives the nearest sheet instead of failing: -1 gives the first, 9 the
    // last.
    return FaceSheets[std::clamp(slot, 0, MaxMembers - 1)];
}

void TQyrgPartyInfo::LoadFace(int32_t slot) {
    // Tested before Member is dereferenced, since that returns null outside the party. The last
    // test bounds the sheet array independently of the count.
    if (slot < 0 || slot >= MemberCount || slot >= MaxMembers) return;
    const TQyrgPlayerItem& member = *Member(slot);
    const int32_t face = member.GetFaceIndex();
    FaceSheets[slot].LoadFromResourceFile(member.GetFaceName(), "FaceSet", FaceCellOrigin(face),
                                          true);
}

void TQyrgPartyInfo::DrawFace(int32_t slot, int32_t x, int32_t y) {
    if (slot < 0 || slot >= MaxMembers || !GameDraw || !GameDraw->Board()) return;
    TNimbraSheet& sheet = FaceSheets[slot];
    GameDraw->Board()->Draw(x, y, sheet, sheet.GetBoundsRect());
}

// ---- inventory ----

int32_t TQyrgPartyInfo::FindEntry(int32_t itemID) const {
    // Item ID 0 is never found, because Normalize and GainItem keep it out of the list.
    for (int32_t i = 0; i < EntryCount; i++)
        if (EntryItemIDs[i] == itemID) return i;
    return -1;
}

int32_t TQyrgPartyInfo::ItemIDAt(int32_t entry) const {
    return entry >= 0 && entry < EntryCount ? EntryItemIDs[entry] : 0;
}

int32_t TQyrgPartyInfo::ItemCountAt(int32_t entry) const {
    return entry >= 0 && entry < EntryCount ? EntryCounts[entry] : 0;
}

int32_t TQyrgPartyInfo::ItemCount(int32_t itemID) const {
    const int32_t entry = FindEntry(itemID);
    return entry < 0 ? 0 : EntryCounts[entry];
}

int32_t TQyrgPartyInfo::EquippedCount(int32_t itemID) const {
    int32_t n = 0;
    for (int32_t slot = 0; slot < MemberCount; slot++) {
        const TQyrgPlayerItem& member = *Member(slot);
        // Counts equipment slots, not members: one member wearing the item in two slots adds 2.
        for (int32_t e = esWeapon; e <= esAccessory; e++)
            if (member.GetEquipment(e) == itemID) n++;
    }
    return n;
}

bool TQyrgPartyInfo::HasItem(int32_t itemID) const {
    return ItemCount(itemID) > 0 || EquippedCount(itemID) > 0;
}

void TQyrgPartyInfo::GainItem(int32_t itemID, int32_t n) {
    // IDs are stored as 16-bit words, so a larger one would be cut to a different item: 65537
    // would turn into 1.
    if (itemID <= 0 || itemID > 0xFFFF || n <= 0) return;
    int32_t i = 0;
    // Stops at the item's entry or at the place where it belongs. With items 3 and 8, a gain of 5
    // stops at index 1 and is inserted between them, which keeps the IDs ascending.
    while (i < EntryCount && EntryItemIDs[i] < itemID)
        i++;
    if (i < EntryCount && EntryItemIDs[i] == itemID) {
        // The amount is capped before it is added, so that a huge n cannot overflow the sum: 50
        // held and 2147483647 gained gives 50 + 99, then 99. The uses of the entry stay as they
        // are.
        EntryCounts[i] = static_cast<uint8_t>(
            std::min(MaxItemCount, EntryCounts[i] + std::min(n, MaxItemCount)));
        return;
    }
    EntryItemIDs.insert(EntryItemIDs.begin() + i, static_cast<uint16_t>(itemID));
    EntryCounts.insert(EntryCounts.begin() + i, static_cast<uint8_t>(std::min(MaxItemCount, n)));
    EntryUses.insert(EntryUses.begin() + i, 0);
    EntryCount++;
}

void TQyrgPartyInfo::LoseItem(int32_t itemID, int32_t n) {
    if (n <= 0) return;
    const int32_t i = FindEntry(itemID);
    if (i < 0) return;
    const int32_t left = std::max(0, EntryCounts[i] - std::min(n, MaxItemCount));
    EntryCounts[i] = static_cast<uint8_t>(left);
    // The uses belong to the piece that was begun. It counts as the one lost, so the next piece
    // starts unused.
    EntryUses[i] = 0;
    // An entry never stays at count 0. It leaves all three lists at the same index, or the later
    // entries would pair with the wrong counts.
    if (left == 0) {
        EntryItemIDs.erase(EntryItemIDs.begin() + i);
        EntryCounts.erase(EntryCounts.begin() + i);
        EntryUses.erase(EntryUses.begin() + i);
        EntryCount--;
    }
}

void TQyrgPartyInfo::UseItemOnce(int32_t itemID) {
    const TQyrItemItem& item = *DbItem->ItemByID(itemID);
    // An item with Uses 0 is never used up, nor is one that is usable as a skill.
    if (item.Uses == 0 || item.UsableAsSkill) return;
    const int32_t i = FindEntry(itemID);
    if (i < 0) return;
    EntryUses[i] = static_cast<uint8_t>(EntryUses[i] + 1);
    // With Uses 3, two uses only raise the counter to 1 and 2; the third reaches 3 and LoseItem
    // takes one piece and resets the counter. Since that may erase the entry, the index must not
    // be used afterwards.
    if (item.Uses <= EntryUses[i]) LoseItem(itemID, 1);
}

bool TQyrgPartyInfo::MayUseItem(const TQyrgPlayerItem& member, int32_t itemID) {
    return member.HasPermission(*DbItem->ItemByID(itemID));
}

namespace {

bool InAirship() {
    return GameParty && GameParty->Aboard && GameParty->Vehicle == vkAirship;
}

} // namespace

bool TQyrgPartyInfo::ItemUsableNow(int32_t itemID) const {
    if (itemID == 0) return false;
    const TQyrItemItem& item = *DbItem->ItemByID(itemID);
    // Without a GameSystem the scene counts as the field, where nothing is usable. The menu branch
    // can therefore use GameSystem without a test.
    const uint8_t scene = GameSystem ? GameSystem->Scene : static_cast<uint8_t>(scField);
    if (scene == scMenu) {
        if (item.UsableAsSkill) {
            const TQyrSkillItem& skill = *DbSkill->ItemByID(item.SkillID);
            // A skill of another scope does not settle the matter; the item may still qualify by
            // its type below.
            if (skill.Scope >= 2 && skill.Scope <= 4) return true;
        }
        if (item.Type == itMedicine || item.Type == itSkillBook || item.Type == itBooster)
            return true;
        if (item.Type == itSwitchItem && item.FieldUsable) return true;
        if (item.Type == itSkillItem) {
            const TQyrSkillItem& skill = *DbSkill->ItemByID(item.SkillID);
            switch (skill.Kind) {
            case skTeleport:
                // Two entries in GameTeleport are the least that will do; with a single one the
                // item stays unusable.
                return GameSystem->CanTeleport && GameTeleport && GameTeleport->Count() > 1 &&
                       !InAirship();
            case skEscape:
                return GameSystem->CanEscape && GameTeleport &&
                       GameTeleport->EscapePosition().MapID > 0 && !InAirship();
            case skSwitch:
                return skill.FieldUsable != 0;
            default:
                break;
            }
            // From here on the skill must act on someone: its scope has to be 2 or more, and it
            // must touch at least one state, HP or SP.
            if (skill.Scope < 2) return false;
            bool anyCondition = false;
            for (int32_t id = 1; id <= skill.StateFlags.Count; id++)
                if (skill.GetStateFlag(id) != 0) anyCondition = true;
            if (!anyCondition && !skill.AffectsHP && !skill.AffectsSP) return false;
            // One and the same member must both be permitted the item and be able to act; two
            // members who meet one condition each are not enough.
            for (int32_t slot = 0; slot < MemberCount; slot++) {
                const TQyrgPlayerItem& member = *Member(slot);
                if (MayUseItem(member, itemID) && member.CanAct()) return true;
            }
            return false;
        }
        return false;
    }
    if (scene == scBattle) {
        if (item.UsableAsSkill) return true;
        if (item.Type == itMedicine && !item.FieldOnly) return true;
        if (item.Type == itSwitchItem && item.BattleUsable) return true;
        if (item.Type == itSkillItem) {
            const TQyrSkillItem& skill = *DbSkill->ItemByID(item.SkillID);
            return skill.IsPlainKind() || (skill.Kind == skSwitch && skill.BattleUsable);
        }
        return false;
    }
    return false;
}

// ---- gold ----

void TQyrgPartyInfo::GainGold(int32_t n) {
    if (n <= 0) return;
    // Added in 64 bits, as 500 + 2147483647 does not fit in 32; the cap then brings the sum back
    // into range. A negative n was turned away above, so a gain cannot take gold.
    Gold = static_cast<int32_t>(std::min<int64_t>(MaxGold, static_cast<int64_t>(Gold) + n));
}

void TQyrgPartyInfo::LoseGold(int32_t n) {
    if (n <= 0) return;
    Gold = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(Gold) - n));
}

// ---- timers ----

void TQyrgPartyInfo::SetTimer(int32_t selector, int32_t seconds) {
    // The extra 59 frames let the first second show in full: 10 seconds give 659 frames, and 659
    // down to 600 all divide to 10. A negative time gives 0. The product is formed in 64 bits so
    // that large values reach the cap without overflowing.
    const int64_t frames = std::min<int64_t>(
        MaxTimerFrames, std::max<int64_t>(0, static_cast<int64_t>(seconds) * 60 + 59));
    (selector == 0 ? Timer1Frames : Timer2Frames) = static_cast<int32_t>(frames);
}

// Leaves the frames alone, so the time is set by SetTimer or is what an earlier stop left over.
// Selector 0 is the first timer, any other value the second. Started at 0 frames, a timer keeps
// its flags but does not count.
void TQyrgPartyInfo::StartTimer(int32_t selector, bool visible, bool inBattle) {
    if (selector == 0) {
        Timer1Running = 1;
        Timer1Visible = visible;
        Timer1InBattle = inBattle;
    } else {
        Timer2Running = 1;
        Timer2Visible = visible;
        Timer2InBattle = inBattle;
    }
}

// The remaining frames are kept, so StartTimer can resume the countdown.
void TQyrgPartyInfo::StopTimer(int32_t selector) {
    if (selector == 0)
        Timer1Running = Timer1Visible = Timer1InBattle = 0;
    else
        Timer2Running = Timer2Visible = Timer2InBattle = 0;
}

void TQyrgPartyInfo::UpdateTimers() {
    for (int32_t selector = 0; selector < 2; selector++) {
        // A reference, so that the countdown below changes the field itself.
        int32_t& frames = selector == 0 ? Timer1Frames : Timer2Frames;
        const uint8_t running = selector == 0 ? Timer1Running : Timer2Running;
        if (!running || frames <= 0) continue;
        frames--;
        // The whole seconds dropped: the map events choose their pages again.
        if (frames % 60 == 59) TQyrgEvent::RefreshPages();
        // Ends when the whole seconds reach 0, which is at 59 frames, not at 0. A timer set to 10
        // seconds runs from 659 to 59, exactly 600 calls.
        if (frames / 60 == 0) StopTimer(selector);
    }
}

// ---- counters and averages ----

bool TQyrgPartyInfo::TurnMatches(int32_t interval, int32_t firstTurn) const {
    // Interval 0 means the one turn firstTurn, and it also keeps a zero divisor from the test
    // below.
    if (interval == 0) return BattleTurn == firstTurn;
    // Interval 3 from turn 2 matches 2, 5, 8. The lower bound matters when firstTurn exceeds the
    // interval: for interval 2 from turn 5, turn 3 has the same remainder but comes too early.
    return BattleTurn >= firstTurn &&
           SafeMod(BattleTurn, interval) == SafeMod(firstTurn, interval);
}

int32_t TQyrgPartyInfo::AverageAgility() const {
    if (MemberCount == 0) return 1;
    int64_t sum = 0;
    for (int32_t slot = 0; slot < MemberCount; slot++)
        sum += Member(slot)->GetAgility();
    const int64_t average = sum / MemberCount;
    // The average drops its fraction (10 and 15 give 12) and is never 0, so it can serve as a
    // divisor.
    return average == 0 ? 1 : static_cast<int32_t>(average);
}

// Follows the rules of AverageAgility: 1 for an empty party, the fraction dropped, 0 replaced by
// 1.
int32_t TQyrgPartyInfo::AverageLevel() const {
    if (MemberCount == 0) return 1;
    int64_t sum = 0;
    for (int32_t slot = 0; slot < MemberCount; slot++)
        sum += Member(slot)->GetLevel();
    const int64_t average = sum / MemberCount;
    return average == 0 ? 1 : static_cast<int32_t>(average);
}

int32_t TQyrgPartyInfo::FatiguePercent() const {
    if (MemberCount == 0) return 0;
    // Points are summed over the party before dividing, so a member with a high maximum weighs
    // more than one with a low maximum.
    int64_t h = 0, hMax = 0, s = 0, sMax = 0;
    for (int32_t slot = 0; slot < MemberCount; slot++) {
        const TQyrgPlayerItem& member = *Member(slot);
        h += member.HP;
        hMax += member.GetMaxHP();
        s += member.SP;
        sMax += member.GetMaxSP();
    }
    // Avoids dividing by zero. A party at full HP that has no SP maximum gets a share of 66.67 and
    // so a fatigue of 34.
    if (hMax <= 0) hMax = 1;
    if (sMax <= 0) sMax = 1;
    // HP weighs twice as much as SP. With HP 30 of 100 and SP 10 of 40 the share is (0.6 + 0.25) *
    // 100 / 3 = 28.33, cut to 28, and the fatigue is 72.
    const double share =
        (static_cast<double>(h) / hMax * 2 + static_cast<double>(s) / sMax) * 100 / 3;
    // Checked before it becomes an integer: members whose points lie far
    // outside their maximum give a share no integer holds.
    const double result = 100 - std::trunc(share);
    Assert(result >= 0 && result <= 100, FatigueCheckModule, FatigueCheckLine);
    return static_cast<int32_t>(result);
}

} // namespace kivo
