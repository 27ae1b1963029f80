/*
 * Keeps one run-time row for each database common event, IDs 1 to N, and runs the parallel ones. A
 * row owns an interpreter, while trigger, switch and script are read through Source at each call,
 * so the database must be loaded before rows are asked. Reset and loading both end in MakeRows,
 * which brings the table back to exactly 1 to N.
 */
#include "game/QGD_CmnEvent.h"

#include "data/DataBaseObj.h"
#include "data/QD_CmnEvent.h"
#include "game/QGD_System.h"
#include "platform/Exceptions.h"

namespace kivo {

TQyrgCommonEvent* GameCommonEvent = nullptr;

namespace {

const char* const MissingCommonEvent =
    "Event script referenced a common event that does not exist.";

int32_t DatabaseCommonEventCount() {
    return DbCommonEvent ? DbCommonEvent->Count() : 0;
}

} // namespace

TQyrgCommonEventItem::TQyrgCommonEventItem(int32_t id)
    : TCatalogItem(id), Interpreter(std::make_unique<TQyrgRegularScripter>()) {}

void TQyrgCommonEventItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (code == 1) data.Define(Interpreter.get());
}

TQyrCommonEventItem& TQyrgCommonEventItem::Source() const {
    if (!DbCommonEvent) throw Exception(MissingCommonEvent);
    return *DbCommonEvent->ItemByID(ID);
}

// When the switch goes off the interpreter is left as it stands, not cleared, so a script stopped
// halfway carries on from there once the switch is on again.
void TQyrgCommonEventItem::UpdateParallel() {
    const TQyrCommonEventItem& source = Source();
    if (source.UseSwitch && !(GameSystem && GameSystem->GetSwitch(source.SwitchID))) return;
    if (source.Trigger != TriggerParallel) return;
    if (!Interpreter->IsRunning()) Interpreter->Start(0, source.Script);
    Interpreter->Update();
}

bool TQyrgCommonEventItem::AutoStartReady() const {
    const TQyrCommonEventItem& source = Source();
    if (source.UseSwitch && !(GameSystem && GameSystem->GetSwitch(source.SwitchID))) return false;
    return source.Trigger == TriggerAutoStart && source.Script.GetCount() > 1;
}

void TQyrgCommonEvent::Reset() {
    Clear();
    MakeRows();
}

void TQyrgCommonEvent::MakeRows() {
    const int32_t count = DatabaseCommonEventCount();
    // Runs from the end so that an erase does not shift rows still to be visited.
    for (size_t i = Items.size(); i-- > 0;)
        if (Items[i]->ID < 1 || Items[i]->ID > count)
            Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
    for (int32_t id = 1; id <= count; ++id)
        FindOrAddItem(id);
}

void TQyrgCommonEvent::LoadFromStream(TStream& stream) {
    if (SavedDatabaseMatches()) {
        try {
            TCatalog::LoadFromStream(stream);
        } catch (...) {
            // A read that breaks off may leave rows missing, so the table is completed before the
            // error goes on to the caller.
            MakeRows();
            throw;
        }
    }
    MakeRows();
}

TQyrgCommonEventItem* TQyrgCommonEvent::ItemByIndex(int32_t index) const {
    TQyrgCommonEventItem* item = index >= 0 ? GetItem(index) : nullptr;
    if (!item) throw Exception(MissingCommonEvent);
    return item;
}

void TQyrgCommonEvent::UpdateParallel() {
    for (int32_t i = 0; i < Count(); ++i)
        ItemByIndex(i)->UpdateParallel();
}

} // namespace kivo
