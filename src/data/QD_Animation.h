// Battle animations (database chunk 19): frames of cells cut from an
// animation sheet, with timed sounds, flashes and shakes; and the per-actor
// weapon and skill animation settings TQyrCBAData that every item and skill
// carries.
//
// A battle animation row keeps the exact bytes of its record stream as last
// read or written (Stored) and a Dirty flag. A clean row is saved by copying
// its stored bytes; whoever changes the fields of a loaded row sets Dirty so
// that the next save serialises it. Every load parses the row: the database
// is read into a fresh set of tables (a broken file changes nothing), so
// there is never a loaded row to keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/DbTable.h"
#include "data/QD_Music.h"

namespace kivo {

// A timing row of an animation: what happens at one frame.
class TQyrAnimationTimingItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrAnimationTimingItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    int32_t Frame = 0;        // 1-based frame at which the row acts
    TQyrSound Sound;          // played unless its name is "(OFF)"
    uint8_t FlashScope = 0;   // 0 none, 1 the target, 2 the screen
    int32_t FlashRed = 31;    // 0..31
    int32_t FlashGreen = 31;
    int32_t FlashBlue = 31;
    int32_t FlashStrength = 31;
    int32_t Shake = 0;        // 0 none, 1 the target, 2 the screen
};

class TQyrAnimationTiming : public TCatalogOf<TQyrAnimationTimingItem> {
public:
    // The row at a 0-based index; none outside the rows.
    TQyrAnimationTimingItem* ItemByIndex(int32_t index) const;
};

// One cell of a frame.
class TQyrAnimationCellItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrAnimationCellItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    uint8_t Visible = 1;
    int32_t CellIndex = 0;    // cell of the sheet, five cells per row
    int32_t X = 0;            // offset from the anchor point, pixels
    int32_t Y = 0;
    int32_t Zoom = 100;       // percent
    int32_t Red = 100;        // tone, percent
    int32_t Green = 100;
    int32_t Blue = 100;
    int32_t Saturation = 100;
    int32_t Transparency = 0; // percent; opacity is (100 - value) * 255 / 100
};

class TQyrAnimationCell : public TCatalogOf<TQyrAnimationCellItem> {
public:
    TQyrAnimationCellItem* ItemByIndex(int32_t index) const;
};

// One frame of an animation: its cells.
class TQyrAnimationPatternItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrAnimationPatternItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    TQyrAnimationCell Cells;
};

class TQyrAnimationPattern : public TCatalogOf<TQyrAnimationPatternItem> {
public:
    TQyrAnimationPattern() { ReusesRowsOnLoad = true; }
    TQyrAnimationPatternItem* ItemByIndex(int32_t index) const;
};

// A battle animation.
class TQyrAnimationItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t DefaultFrameCount = 20;

    explicit TQyrAnimationItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    int32_t GetFrameCount() const { return Frames.Count(); }

    std::string Graphic;      // animation sheet (folder "Battle")
    uint8_t LargeCells = 0;   // 128-pixel cells instead of 96
    TQyrAnimationTiming Timings;
    uint8_t Scope = 0;        // 0 on the target, 1 over the whole screen
    uint8_t Anchor = 2;       // 0 top, 1 middle, 2 bottom of the target
    TQyrAnimationPattern Frames;

    // The record stream as last read or written, and whether the fields have
    // to be serialised afresh.
    std::vector<uint8_t> Stored;
    bool Dirty = true;
};

class TQyrAnimation : public TQyrTable<TQyrAnimationItem> {
public:
    TQyrAnimation()
        : TQyrTable("Event script referenced a battle animation that does not exist.") {}
    // Clipboard transfers parse and serialise the row afresh.
    void LoadItem(int32_t index, TStream& stream) override;
    void SaveItem(int32_t index, TStream& stream) override;
};

// How an actor (the row ID) looks when it attacks with a weapon or casts a
// skill.
class TQyrCBADataItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrCBADataItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    int32_t Setting2 = 0;
    int32_t WeaponDisplay = 0;   // 0 the weapon pose, 1 the battle animation
    int32_t WeaponPose = 0;      // index into the set's weapon poses
    int32_t Movement = 0;        // 0 none, 1 and 2 a step forward, 3 up to the target
    int32_t AfterImage = 0;
    int32_t ExtraStrikes = 0;
    uint8_t Ranged = 0;          // attacks from a distance with a missile
    int32_t MissilePose = 0;
    int32_t MissileSpeed = 0;    // 0, 1, 2: 40, 80 or 120 frames
    int32_t WeaponAnimation = 1;
    int32_t Pose = 3;            // battler pose index of a skill
};

class TQyrCBAData : public TQyrTable<TQyrCBADataItem> {
public:
    TQyrCBAData() : TQyrTable("Event script referenced a battle animation that does not exist.") {
        ReusesRowsOnLoad = true;
    }
};

} // namespace kivo
