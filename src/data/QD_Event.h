// Map event definitions as a map file stores them: events with their pages,
// and the page base that map pages, troop battle pages and common events
// share (a packed event script kept in two chunks and decoded into lines).
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/DbTable.h"
#include "data/QD_EventScript.h"
#include "data/QD_MoveRoute.h"

namespace kivo {

// An event script page. Describes no chunk itself: every descendant maps
// PackedSize and Packed to codes of its own through DefineScript.
class TQyrBaseEventPageItem : public TCatalogItem {
public:
    explicit TQyrBaseEventPageItem(int32_t id) : TCatalogItem(id) {}
    // The four zero bytes of an empty script, decoded to one empty line.
    void Clear() override;
    // Reads the chunks, then decodes Script from Packed.
    void LoadFromStream(TStream& stream) override;
    // Encodes Script into Packed and PackedSize, then writes the chunks.
    void SaveToStream(TStream& stream) override;

    int32_t PackedSize = 0;
    TDynBlock Packed;
    TQyrEventScriptList Script;

protected:
    // Describes PackedSize under sizeCode and Packed under blockCode; true
    // when code was one of them.
    bool DefineScript(int32_t code, TCatalogVarData& data, int32_t sizeCode, int32_t blockCode);
};

// Flags of TQyrEventCondition.
enum TQyrEventConditionFlag : uint8_t {
    ecSwitchA = 0x01,
    ecSwitchB = 0x02,
    ecVariable = 0x04,
    ecItem = 0x08,
    ecActor = 0x10,
    ecTimer1 = 0x20,
    ecTimer2 = 0x40,
};

// When a map event page applies.
class TQyrEventCondition : public TCatalogBaseItem {
public:
    TQyrEventCondition() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    uint8_t Flags = 0;
    int32_t SwitchA = 1;
    int32_t SwitchB = 1;
    int32_t VariableID = 1;
    int32_t VariableValue = 0;
    int32_t ItemID = 1;
    int32_t ActorID = 1;
    int32_t Timer1Limit = 0;
    int32_t Timer2Limit = 0;
    // 0 equal, 1 greater or equal, 2 less or equal, 3 greater, 4 less, 5 not equal.
    int32_t Comparison = 1;
};

// A page of a map event; ID = page number from 1.
class TQyrEventPageItem : public TQyrBaseEventPageItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrEventPageItem(int32_t id);
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    TQyrEventCondition Condition;
    std::string CharsetName;
    int32_t CharsetIndex = 0;
    uint8_t Direction = 2;
    int32_t Pattern = 1;
    uint8_t Transparent = 0;
    uint8_t MoveType = 0;
    int32_t MoveFrequency = 3;
    uint8_t Trigger = 0;
    uint8_t Layer = 0;
    uint8_t BlockEvents = 0;
    uint8_t AnimationType = 0;
    int32_t MoveSpeed = 3;
    TQyrMoveRoute MoveRoute;
};

class TQyrEventPage : public TQyrTable<TQyrEventPageItem> {
public:
    TQyrEventPage() : TQyrTable("Event script referenced an event page that does not exist.") {}
};

// A map event; ID = event ID.
class TQyrEventItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrEventItem(int32_t id);
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    int32_t X = 0;
    int32_t Y = 0;
    TQyrEventPage Pages;
};

class TQyrEvent : public TQyrTable<TQyrEventItem> {
public:
    TQyrEvent() : TQyrTable("Event script referenced an event that does not exist.") {}
};

} // namespace kivo
