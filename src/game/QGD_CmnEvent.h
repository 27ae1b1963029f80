// The run-time common events: one item per database common event, each with
// its own parallel interpreter that runs the common event every frame while
// its trigger is parallel and its switch condition holds. The foreground
// interpreter asks the items which auto-start common event is ready. Saved
// as record 114.
#pragma once

#include <cstdint>
#include <memory>

#include "data/Catalog.h"
#include "game/QGD_Scripter.h"

namespace kivo {

class TQyrCommonEventItem;

class TQyrgCommonEventItem : public TCatalogItem {
public:
    // The database common event's triggers.
    static constexpr uint8_t TriggerAutoStart = 3;
    static constexpr uint8_t TriggerParallel = 4;

    explicit TQyrgCommonEventItem(int32_t id);
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;

    // One frame of a parallel common event whose switch condition holds:
    // starts the script when the interpreter is idle, then runs it.
    void UpdateParallel();
    // The switch condition holds (or there is none), the trigger is auto
    // start and the script holds more than its end line.
    bool AutoStartReady() const;
    // The database common event of this ID; raises "Event script referenced
    // a common event that does not exist." when there is none.
    TQyrCommonEventItem& Source() const;

    std::unique_ptr<TQyrgRegularScripter> Interpreter;
};

class TQyrgCommonEvent : public TCatalogOf<TQyrgCommonEventItem> {
public:
    // The rows of the database's common events (Reset).
    TQyrgCommonEvent() { Reset(); }
    // Clears the table and makes the rows 1..N, N being the number of the
    // database's common events.
    void Reset();
    // Reads the table only when the saved database counter fits the
    // database (SavedDatabaseMatches), else keeps the rows. Rows beyond the
    // database's count are dropped; the rows 1..N are then made to exist.
    void LoadFromStream(TStream& stream) override;
    // Row i (0-based); raises "Event script referenced a common event that
    // does not exist." when there is none.
    TQyrgCommonEventItem* ItemByIndex(int32_t index) const;
    // UpdateParallel of every item in ID order.
    void UpdateParallel();

private:
    void MakeRows();
};

extern TQyrgCommonEvent* GameCommonEvent;

} // namespace kivo
