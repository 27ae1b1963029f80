/*
 * Maps the chunk codes of battle animations, and of the weapon and skill animation settings, to
 * fields with their defaults. An animation nests tables: its frames hold cells, and its timings
 * stand beside them. Each animation row also keeps the bytes it was last read from or written as;
 * while Dirty is false, a save writes those bytes out instead of building them from the fields.
 * Loading or saving a single row through the table sets Dirty, so its next save is built from the
 * fields.
 */
#include "data/QD_Animation.h"

#include "data/ChunkReader.h"
#include "data/DbTable.h"
#include "data/StreamUtils.h"

namespace kivo {

// --- timings, cells and frames ----------------------------------------------

void TQyrAnimationTimingItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineInteger(&Frame, 0); break;
    case 2: data.Define(&Sound); break;
    // No default is passed for this one-byte block, so the value of a row without the chunk comes
    // from Clear alone.
    case 3: data.Define(ckBlock, &FlashScope, 1); break;
    case 4: data.DefineInteger(&FlashRed, 31); break;
    case 5: data.DefineInteger(&FlashGreen, 31); break;
    case 6: data.DefineInteger(&FlashBlue, 31); break;
    case 7: data.DefineInteger(&FlashStrength, 31); break;
    case 8: data.DefineInteger(&Shake, 0); break;
    default: break;
    }
}

// These values must equal the defaults in DefineChunk. An integer at its default is not written,
// so a FlashRed of 31 leaves no chunk and comes back only because Clear sets 31.
void TQyrAnimationTimingItem::Clear() {
    Frame = 0;
    Sound.Clear();
    FlashScope = 0;
    FlashRed = 31;
    FlashGreen = 31;
    FlashBlue = 31;
    FlashStrength = 31;
    Shake = 0;
}

TQyrAnimationTimingItem* TQyrAnimationTiming::ItemByIndex(int32_t index) const {
    return RowAtIndex(*this, index);
}

void TQyrAnimationCellItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineBoolean(&Visible, 1); break;
    case 2: data.DefineInteger(&CellIndex, 0); break;
    case 3: data.DefineInteger(&X, 0); break;
    case 4: data.DefineInteger(&Y, 0); break;
    case 5: data.DefineInteger(&Zoom, 100); break;
    case 6: data.DefineInteger(&Red, 100); break;
    case 7: data.DefineInteger(&Green, 100); break;
    case 8: data.DefineInteger(&Blue, 100); break;
    case 9: data.DefineInteger(&Saturation, 100); break;
    case 10: data.DefineInteger(&Transparency, 0); break;
    default: break;
    }
}

// Has to agree with DefineChunk as well: a Zoom of 100 is left out of the file, and a different
// value here would change such cells on loading.
void TQyrAnimationCellItem::Clear() {
    Visible = 1;
    CellIndex = 0;
    X = 0;
    Y = 0;
    Zoom = 100;
    Red = 100;
    Green = 100;
    Blue = 100;
    Saturation = 100;
    Transparency = 0;
}

TQyrAnimationCellItem* TQyrAnimationCell::ItemByIndex(int32_t index) const {
    return RowAtIndex(*this, index);
}

void TQyrAnimationPatternItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (code == 1) data.Define(&Cells);
}

void TQyrAnimationPatternItem::Clear() { Cells.Clear(); }

TQyrAnimationPatternItem* TQyrAnimationPattern::ItemByIndex(int32_t index) const {
    return RowAtIndex(*this, index);
}

// --- the animation row ------------------------------------------------------

void TQyrAnimationItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Graphic, true); break;
    case 3: data.DefineBoolean(&LargeCells, 0); break;
    case 6: data.Define(&Timings); break;
    case 9: data.Define(ckBlock, &Scope, 1); break;
    case 10: data.Define(ckBlock, &Anchor, 1); break;
    case 12: data.Define(&Frames); break;
    default: break;
    }
}

void TQyrAnimationItem::Clear() {
    Name.clear();
    Graphic.clear();
    LargeCells = 0;
    Timings.Clear();
    Scope = 0;
    // A row without chunk 10 keeps this 2, while one without chunk 9 keeps a Scope of 0.
    Anchor = 2;
    Frames.ResetItems(DefaultFrameCount);
    Stored.clear();
    // Stored is empty now, so a save that trusted it would write nothing at all for this row.
    Dirty = true;
}

void TQyrAnimationItem::LoadFromStream(TStream& stream) {
    const int64_t start = stream.GetPosition();
    TCatalogItem::LoadFromStream(stream); // starts from Clear: Dirty, nothing stored
    const int64_t end = stream.GetPosition();
    // The kept bytes take memory on top of the decoded fields, so they are charged too, and before
    // they are allocated.
    ChargeLoad(end - start);
    TChunkReader in(stream);
    if (in.InPlace() && start >= 0 && end <= in.Size()) {
        // When the stream's bytes can be reached in memory, they are copied directly and the
        // stream need not be moved.
        Stored.assign(in.Bytes() + start, in.Bytes() + end);
    } else {
        Stored.resize(static_cast<size_t>(end - start));
        // Goes back and reads the row a second time as raw bytes; reading exactly end - start
        // bytes leaves the stream at the end of the row again.
        stream.SetPosition(start);
        stream.ReadBuffer(Stored.data(), end - start);
    }
    // Comes last, so that a failure above leaves Dirty true and a half-filled Stored is never
    // written.
    Dirty = false;
}

void TQyrAnimationItem::SaveToStream(TStream& stream) {
    if (Dirty) {
        if (IsCatalogCopying()) {
            // A copy leaves its source as it was, cache included.
            TCatalogItem::SaveToStream(stream);
            return;
        }
        // A stream of its own makes Stored hold this row alone, without what the target stream
        // already contains. If building fails, Stored and Dirty are unchanged.
        TMemoryStream fresh;
        TCatalogItem::SaveToStream(fresh);
        Stored = fresh.Bytes();
        Dirty = false;
    }
    // After a load these are the very bytes read, including chunks that DefineChunk doesn't know.
    // A changed field therefore reaches the stream only if Dirty was set.
    stream.WriteBuffer(Stored.data(), static_cast<int64_t>(Stored.size()));
}

// --- the animation table ----------------------------------------------------

void TQyrAnimation::LoadItem(int32_t index, TStream& stream) {
    if (TQyrAnimationItem* row = RowAtIndex(*this, index)) row->Dirty = true;
    TCatalog::LoadItem(index, stream);
    // The row's LoadFromStream ends with Dirty false, so it is set again afterwards. The row is
    // looked up anew, and an index outside the table is passed over.
    if (TQyrAnimationItem* row = RowAtIndex(*this, index)) row->Dirty = true;
}

void TQyrAnimation::SaveItem(int32_t index, TStream& stream) {
    // Set before the save so that the bytes are built from the present fields and not taken from
    // Stored, and once more after it because SaveToStream clears it.
    if (TQyrAnimationItem* row = RowAtIndex(*this, index)) row->Dirty = true;
    TCatalog::SaveItem(index, stream);
    if (TQyrAnimationItem* row = RowAtIndex(*this, index)) row->Dirty = true;
}

// --- weapon and skill animation settings -------------------------------------

void TQyrCBADataItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 2: data.DefineInteger(&Setting2, 0); break;
    case 3: data.DefineInteger(&WeaponDisplay, 0); break;
    case 4: data.DefineInteger(&WeaponPose, 0); break;
    case 5: data.DefineInteger(&Movement, 0); break;
    case 6: data.DefineInteger(&AfterImage, 0); break;
    case 7: data.DefineInteger(&ExtraStrikes, 0); break;
    case 8: data.DefineBoolean(&Ranged, 0); break;
    case 9: data.DefineInteger(&MissilePose, 0); break;
    case 12: data.DefineInteger(&MissileSpeed, 0); break;
    case 13: data.DefineInteger(&WeaponAnimation, 1); break;
    case 14: data.DefineInteger(&Pose, 3); break;
    default: break;
    }
}

// WeaponAnimation and Pose are the two that don't start at 0; their 1 and 3 must match
// DefineChunk, which leaves out values equal to them.
void TQyrCBADataItem::Clear() {
    Setting2 = 0;
    WeaponDisplay = 0;
    WeaponPose = 0;
    Movement = 0;
    AfterImage = 0;
    ExtraStrikes = 0;
    Ranged = 0;
    MissilePose = 0;
    MissileSpeed = 0;
    WeaponAnimation = 1;
    Pose = 3;
}

} // namespace kivo
