/*
 * Loads, saves and resets event scripts, and the map events, pages and page conditions around
 * them. A script exists twice: as the decoded Script and as the packed bytes with their size,
 * which are what the chunks describe. Loading fills the packed form and then decodes it; saving
 * encodes Script first and writes the result, so edits belong in Script and changes to Packed
 * alone are lost on a save.
 */
#include "data/QD_Event.h"

#include <algorithm>

namespace kivo {

// --- TQyrBaseEventPageItem ----------------------------------------------

void TQyrBaseEventPageItem::Clear() {
    // The empty script is four zero bytes. Script is decoded from the same bytes, so both forms
    // agree after a reset.
    PackedSize = 4;
    Packed.assign(4, 0);
    Script.DecodeBlock(Packed.data(), 4);
}

// Returns true when the code was one of the two script codes, so that a derived DefineChunk stops
// there. The codes are parameters because pages use 51 and 52 while common events use 21 and 22.
bool TQyrBaseEventPageItem::DefineScript(int32_t code, TCatalogVarData& data, int32_t sizeCode,
                                         int32_t blockCode) {
    if (code == sizeCode) {
        data.DefineInteger(&PackedSize, 0);
        return true;
    }
    if (code == blockCode) {
        data.Define(&Packed);
        return true;
    }
    return false;
}

void TQyrBaseEventPageItem::LoadFromStream(TStream& stream) {
    // Has to come first: it fills PackedSize and Packed through DefineChunk, and the decoding
    // below reads both.
    TCatalogBaseItem::LoadFromStream(stream);
    // The size chunk and the block's stored length may disagree: the smaller counts.
    const int64_t size =
        std::max<int64_t>(0, std::min<int64_t>(PackedSize, static_cast<int64_t>(Packed.size())));
    // With PackedSize 10 and a block of 6 bytes, 6 are decoded; a negative PackedSize decodes
    // none.
    Script.DecodeBlock(Packed.data(), size);
}

void TQyrBaseEventPageItem::SaveToStream(TStream& stream) {
    TMemoryStream scratch;
    Script.Encode(scratch);
    if (!IsCatalogCopying()) {
        // Both fields are refreshed before the base class saves, since DefineChunk hands out their
        // current contents.
        Packed = scratch.Bytes();
        PackedSize = static_cast<int32_t>(Packed.size());
        TCatalogBaseItem::SaveToStream(stream);
        return;
    }
    // A copy leaves its source as it was: the encoded script is written and
    // the source's own size and block are put back.
    TDynBlock block = scratch.Bytes();
    int32_t size = static_cast<int32_t>(block.size());
    // After the swaps the locals hold the source's own block and size until they are put back.
    Packed.swap(block);
    std::swap(PackedSize, size);
    try {
        TCatalogBaseItem::SaveToStream(stream);
    } catch (...) {
        // The source is restored on a failed write too, before the exception passes on to the
        // caller.
        Packed.swap(block);
        PackedSize = size;
        throw;
    }
    Packed.swap(block);
    PackedSize = size;
}

// --- TQyrEventCondition -------------------------------------------------

void TQyrEventCondition::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.Define(ckBlock, &Flags, 1); break;
    case 2: data.DefineInteger(&SwitchA, 1); break;
    case 3: data.DefineInteger(&SwitchB, 1); break;
    case 4: data.DefineInteger(&VariableID, 1); break;
    case 5: data.DefineInteger(&VariableValue, 0); break;
    case 6: data.DefineInteger(&ItemID, 1); break;
    case 7: data.DefineInteger(&ActorID, 1); break;
    case 8: data.DefineInteger(&Timer1Limit, 0); break;
    case 9: data.DefineInteger(&Timer2Limit, 0); break;
    case 10: data.DefineInteger(&Comparison, 1); break;
    default: break;
    }
}

void TQyrEventCondition::Clear() {
    Flags = 0;
    SwitchA = 1;
    SwitchB = 1;
    VariableID = 1;
    VariableValue = 0;
    ItemID = 1;
    ActorID = 1;
    Timer1Limit = 0;
    Timer2Limit = 0;
    Comparison = 1;
}

// --- TQyrEventPageItem --------------------------------------------------

TQyrEventPageItem::TQyrEventPageItem(int32_t id) : TQyrBaseEventPageItem(id) { Clear(); }

void TQyrEventPageItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // Script codes are handled by the base class; the remaining codes describe the page's look,
    // movement and trigger.
    if (DefineScript(code, data, 51, 52)) return;
    switch (code) {
    case 2: data.Define(&Condition); break;
    case 21: data.DefineString(&CharsetName, true); break;
    case 22: data.DefineInteger(&CharsetIndex, 0); break;
    case 23: data.Define(ckBlock, &Direction, 1); break;
    case 24: data.DefineInteger(&Pattern, 1); break;
    case 25: data.Define(ckBlock, &Transparent, 1); break;
    case 31: data.Define(ckBlock, &MoveType, 1); break;
    case 32: data.DefineInteger(&MoveFrequency, 3); break;
    case 33: data.Define(ckBlock, &Trigger, 1); break;
    case 34: data.Define(ckBlock, &Layer, 1); break;
    case 35: data.Define(ckBlock, &BlockEvents, 1); break;
    case 36: data.Define(ckBlock, &AnimationType, 1); break;
    case 37: data.DefineInteger(&MoveSpeed, 3); break;
    case 41: data.Define(&MoveRoute); break;
    default: break;
    }
}

void TQyrEventPageItem::Clear() {
    Condition.Clear();
    MoveRoute.Clear();
    CharsetName.clear();
    CharsetIndex = 0;
    Direction = 2;
    Pattern = 1;
    Transparent = 0;
    MoveType = 0;
    MoveFrequency = 3;
    Trigger = 0;
    Layer = 0;
    BlockEvents = 0;
    AnimationType = 0;
    MoveSpeed = 3;
    // The base reset is called explicitly because this override hides it; without it the old
    // script would survive.
    TQyrBaseEventPageItem::Clear();
}

// --- TQyrEventItem ------------------------------------------------------

TQyrEventItem::TQyrEventItem(int32_t id) : TCatalogItem(id) { Clear(); }

void TQyrEventItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineInteger(&X, 0); break;
    case 3: data.DefineInteger(&Y, 0); break;
    case 5: data.Define(&Pages); break;
    default: break;
    }
}

void TQyrEventItem::Clear() {
    Name.clear();
    X = 0;
    Y = 0;
    // A reset event keeps one page, not none.
    Pages.SetItemCount(1);
}

} // namespace kivo
