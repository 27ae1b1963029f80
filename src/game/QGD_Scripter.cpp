/*
 * Runs event scripts as a stack of frames, where each frame holds a script's lines, the position
 * of the next line, the map event it belongs to and the branch results by indent. ExecuteCommand
 * first settles pending waits, then finds the top line's row in a sorted command table, checks its
 * message gate, steps the position on and calls the handler, which may move the position or push
 * or end frames. The field, parallel and battle interpreters share that step and differ in what
 * starts scripts and what ends an update. Frames are saved with the game and are dropped on
 * loading when the map's save counter has changed.
 */
#include "game/QGD_Scripter.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "data/DataBaseObj.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Map.h"
#include "data/QD_MonGroup.h"
#include "data/QD_System.h"
#include "game/FieldSceneLink.h"
#include "game/MessagePool.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Monster.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_ScriptCommands1.h"
#include "game/QGD_ScriptCommands2.h"
#include "game/QGD_ScriptCommands3.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "media/MultiInput.h"
#include "platform/Exceptions.h"
#include "platform/KeyState.h"
#include "platform/Services.h"

namespace kivo {

TQyrScriptLinks ScriptLinks;
TQyrgScripter* GameScripter = nullptr;

namespace {

const char* const MissingEvent = "Event script referenced an event that does not exist.";
const char* const MissingCommonEvent =
    "Event script referenced a common event that does not exist.";
const char* const StackOverflow = "Event call stack overflow.";

// Serials are not reused during a run, so a reference can tell its own frame from a later one at
// the same depth. Being atomic, the counter gives distinct numbers even to frames made on
// different threads.
std::atomic<uint64_t> gNextFrameSerial{1};

// A missing map link and an unknown ID both give null here, so EventByID throws the same exception
// for both.
TQyrScriptEventLink* FindEvent(int32_t id) {
    return ScriptLinks.Map ? ScriptLinks.Map->FindEvent(id) : nullptr;
}

TQyrScriptEventLink& EventByID(int32_t id) {
    TQyrScriptEventLink* event = FindEvent(id);
    if (!event) throw Exception(MissingEvent);
    return *event;
}

} // namespace

// Without a party link there is nothing to compare, so the save counts as matching.
bool SavedMapMatches() {
    if (!ScriptLinks.Party) return true;
    // The party stores 0 while no map file is loaded.
    return ScriptLinks.Party->MapSaveCounter() == (CurrentMap ? CurrentMap->SaveCounter : 0);
}

// A database that is not loaded compares as 0, in the same way as a map that is not loaded.
bool SavedDatabaseMatches() {
    if (!ScriptLinks.Party) return true;
    return ScriptLinks.Party->DatabaseSaveCounter() == (DbSystem ? DbSystem->SaveCount : 0);
}

// With value 7 and operand 5, kinds 1, 3 and 5 hold and kinds 0, 2 and 4 do not. A kind outside 0
// to 5 gives the caller's own answer, otherwise.
bool CompareValues(int32_t value, int32_t operand, int32_t kind, bool otherwise) {
    switch (kind) {
    case 0:
        return value == operand;
    case 1:
        return value >= operand;
    case 2:
        return value <= operand;
    case 3:
        return value > operand;
    case 4:
        return value < operand;
    case 5:
        return value != operand;
    default:
        return otherwise;
    }
}

// Parameter 1 is the switch number; parameter 2 is 0 to ask for on and anything else to ask for
// off. Without a GameSystem the switch reads as off, so a line that asks for off then holds.
bool SwitchConditionHolds(const TQyrEventScriptLine& line) {
    const bool on = GameSystem && GameSystem->GetSwitch(line.GetParam(1)) != 0;
    return line.GetParam(2) == 0 ? on : !on;
}

// Parameter 2 decides whether parameter 3 is a plain number or the number of another variable.
// With parameters 1 to 4 being 5, 0, 10, 1 the line holds when variable 5 is at least 10. Without
// a GameSystem variables read as 0.
bool VariableConditionHolds(const TQyrEventScriptLine& line) {
    const auto variable = [](int32_t n) { return GameSystem ? GameSystem->GetVariable(n) : 0; };
    const int32_t operand = line.GetParam(2) != 0 ? variable(line.GetParam(3)) : line.GetParam(3);
    return CompareValues(variable(line.GetParam(1)), operand, line.GetParam(4));
}

// ---- frames ----

TQyrgScriptData::TQyrgScriptData(int32_t id) : TCatalogItem(id), Serial(gNextFrameSerial++) {
    Clear();
}

// The codes are part of the save format, so a field must keep its number. Lines travels as the
// packed bytes in Script, and Serial is not stored, so a loaded frame keeps the serial it got when
// it was constructed.
void TQyrgScriptData::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1:
        data.DefineInteger(&ScriptSize, 0);
        break;
    case 2:
        data.Define(&Script);
        break;
    case 11:
        data.DefineInteger(&Position, 0);
        break;
    case 12:
        data.DefineInteger(&EventID, 0);
        break;
    case 13:
        data.DefineBoolean(&StartedByKey, 0);
        break;
    case 21:
        data.DefineInteger(&BranchCount, 0);
        break;
    case 22:
        data.Define(&BranchResults);
        break;
    default:
        break;
    }
}

// Serial stays as it is, but the emptied BranchResults already make older references to this frame
// invalid.
void TQyrgScriptData::Clear() {
    ScriptSize = 0;
    Script.clear();
    Lines.Clear();
    Position = 0;
    EventID = 0;
    StartedByKey = 0;
    BranchCount = 0;
    BranchResults.clear();
    BranchResults.shrink_to_fit();
}

// The base class reads the packed bytes into Script; they are decoded into Lines and then dropped,
// so Lines is the one working copy. BranchCount is taken from the results really read, not from
// the stored number.
void TQyrgScriptData::LoadFromStream(TStream& stream) {
    TCatalogItem::LoadFromStream(stream);
    Lines.DecodeBlock(Script.data(), static_cast<int64_t>(Script.size()));
    Script.clear();
    Script.shrink_to_fit();
    ScriptSize = 0;
    BranchCount = static_cast<int32_t>(BranchResults.size());
}

// Script, ScriptSize and BranchCount must be filled before the base class writes the chunks. The
// packed bytes serve the writing alone and are released afterwards.
void TQyrgScriptData::SaveToStream(TStream& stream) {
    TMemoryStream packed;
    Lines.Encode(packed);
    Script = packed.Bytes();
    ScriptSize = static_cast<int32_t>(Script.size());
    BranchCount = static_cast<int32_t>(BranchResults.size());
    TCatalogItem::SaveToStream(stream);
    Script.clear();
    Script.shrink_to_fit();
}

// Makes sure a result slot exists for the indent: indent 3 on an empty list gives four entries,
// each new one BranchNone. An indent that is negative or not below MaxBranchIndent changes nothing
// and returns false, which keeps a bad script line from growing the list without limit.
bool TQyrgScriptData::GrowBranchResults(int32_t indent) {
    if (indent < 0 || indent >= MaxBranchIndent) return false;
    if (BranchResults.size() < static_cast<size_t>(indent) + 1)
        BranchResults.resize(static_cast<size_t>(indent) + 1, BranchNone);
    BranchCount = static_cast<int32_t>(BranchResults.size());
    return true;
}

uint8_t TQyrgScriptData::BranchResult(int32_t indent) const {
    if (indent < 0 || static_cast<size_t>(indent) >= BranchResults.size()) return BranchNone;
    return BranchResults[static_cast<size_t>(indent)];
}

// Throws instead of returning null. On an empty stack the top index is Count() - 1 = -1, so asking
// for the top frame ends here as well.
TQyrgScriptData* TQyrgScriptDataList::ItemByIndex(int32_t index) const {
    TQyrgScriptData* frame = index >= 0 ? GetItem(index) : nullptr;
    if (!frame) throw Exception(MissingEvent);
    return frame;
}

// Frame IDs run from 1 to Count(), so Count() + 1 is free and the new frame's ID equals its depth.
// TQyrBranchResultRef relies on this.
TQyrgScriptData* TQyrgScriptDataList::Push() {
    return FindOrAddItem(Count() + 1);
}

void TQyrgScriptDataList::Pop() {
    if (Count() > 0) Items.pop_back();
}

// Renumbers the loaded frames from 1, so that ID and depth agree again for Push and for branch
// references, whatever IDs the save held.
void TQyrgScriptDataList::LoadFromStream(TStream& stream) {
    TCatalog::LoadFromStream(stream);
    for (int32_t i = 0; i < Count(); ++i)
        Items[static_cast<size_t>(i)]->SetID(i + 1);
}

// ---- result references ----

TQyrgScriptData* TQyrBranchResultRef::Target() const {
    // Owner leads to a shared cell with the interpreter's address, not to the interpreter itself.
    // Both an expired cell and a null address mean that the interpreter is gone.
    const std::shared_ptr<TQyrgBaseScripter*> owner = Owner.lock();
    if (!owner || !*owner) return nullptr;
    const TQyrgScriptDataList& frames = (*owner)->Frames;
    if (Depth < 1 || Depth > frames.Count()) return nullptr;
    TQyrgScriptData* frame = frames.GetItem(Depth - 1);
    // If the frame at depth 2 ends and another script is pushed, depth 2 exists again but with a
    // new Serial, and a late result must not land in it.
    if (frame->Serial != Serial) return nullptr;
    if (Indent < 0 || static_cast<size_t>(Indent) >= frame->BranchResults.size()) return nullptr;
    return frame;
}

bool TQyrBranchResultRef::IsValid() const {
    return Target() != nullptr;
}

// Returns false and writes nothing once the frame is gone, so a result that arrives after its
// script has ended is dropped.
bool TQyrBranchResultRef::Write(uint8_t value) const {
    TQyrgScriptData* frame = Target();
    if (!frame) return false;
    frame->BranchResults[static_cast<size_t>(Indent)] = value;
    return true;
}

uint8_t TQyrBranchResultRef::Read() const {
    const TQyrgScriptData* frame = Target();
    return frame ? frame->BranchResults[static_cast<size_t>(Indent)] : BranchNone;
}

// ---- the command table ----

TQyrCommandRow& TQyrCommandTable::RowOf(int32_t code) {
    // Rows stay sorted by code because a new one goes in exactly where the binary search stopped;
    // Find depends on that order. Use the returned reference at once, since a later insertion may
    // move the rows.
    auto it = std::lower_bound(FRows.begin(), FRows.end(), code,
                               [](const TQyrCommandRow& row, int32_t c) { return row.Code < c; });
    if (it == FRows.end() || it->Code != code)
        it = FRows.insert(it, TQyrCommandRow{code, cgNone, nullptr});
    return *it;
}

// Replaces the whole row of a code that is already there, gate included.
void TQyrCommandTable::Add(std::initializer_list<TQyrCommandRow> rows) {
    for (const TQyrCommandRow& row : rows)
        RowOf(row.Code) = row;
}

// Changes the handler and keeps the gate of an existing row; a code not yet in the table is added
// with cgNone.
void TQyrCommandTable::Set(int32_t code, TQyrCommandHandler handler) {
    RowOf(code).Handler = std::move(handler);
}

const TQyrCommandRow* TQyrCommandTable::Find(int32_t code) const {
    auto it = std::lower_bound(FRows.begin(), FRows.end(), code,
                               [](const TQyrCommandRow& row, int32_t c) { return row.Code < c; });
    if (it == FRows.end() || it->Code != code) return nullptr;
    return &*it;
}

TQyrCommandGate TQyrCommandTable::Gate(int32_t code) const {
    const TQyrCommandRow* row = Find(code);
    return row ? row->Gate : cgNone;
}

std::vector<int32_t> TQyrCommandTable::Codes() const {
    std::vector<int32_t> codes;
    codes.reserve(FRows.size());
    for (const TQyrCommandRow& row : FRows)
        codes.push_back(row.Code);
    return codes;
}

namespace {

// ecEnd: the last line of every script.
void CommandEnd(TQyrgBaseScripter& scripter, TQyrgScriptData&, const TQyrEventScriptLine&) {
    scripter.EndFrame();
}

// ecLabel and ecLoop: markers that do nothing themselves.
void CommandMarker(TQyrgBaseScripter&, TQyrgScriptData&, const TQyrEventScriptLine&) {}

// ecJumpToLabel: after the first label of the same number; none: go on.
void CommandJumpToLabel(TQyrgBaseScripter&, TQyrgScriptData& frame,
                        const TQyrEventScriptLine& line) {
    // The search starts at the top of the script, so the jump can go backwards as well as
    // forwards.
    const int32_t count = frame.Lines.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const TQyrEventScriptLine* target = frame.Lines.GetLine(i);
        if (target->Code == ecLabel && target->GetParam(0) == line.GetParam(0)) {
            frame.Position = i + 1;
            return;
        }
    }
}

// ecEndLoop: back after the loop start of the same indent; none: go on.
void CommandEndLoop(TQyrgBaseScripter&, TQyrgScriptData& frame, const TQyrEventScriptLine& line) {
    // ExecuteCommand has already stepped past this line, so Position - 1 is the loop end itself
    // and the scan starts one line before it. For a loop end at index 6, Position is 7 and the
    // scan starts at 5; a matching loop start at 2 sets Position to 3.
    for (int32_t i = frame.Position - 2; i >= 0; --i) {
        const TQyrEventScriptLine* start = frame.Lines.GetLine(i);
        if (start->Code == ecLoop && start->Indent == line.Indent) {
            frame.Position = i + 1;
            return;
        }
    }
}

// ecBreakLoop: past the next loop end, whatever its indent; the end line of the
// script (or its last line) stops the scan.
void CommandBreakLoop(TQyrgBaseScripter&, TQyrgScriptData& frame, const TQyrEventScriptLine&) {
    const int32_t last = frame.Lines.GetCount() - 1;
    while (frame.Position < last) {
        const TQyrEventScriptLine* next = frame.Lines.GetLine(frame.Position);
        // Returning before the step leaves Position on the end line, so that line still runs and
        // ends the frame. A loop end is stepped over instead: found at index 8, it leaves Position
        // at 9.
        if (next->Code == ecEnd) return;
        ++frame.Position;
        if (next->Code == ecEndLoop) return;
    }
}

// Add and Set overwrite a code that already has a row, so the order of these calls decides which
// handler stays if two groups name the same code.
TQyrCommandTable MakeScriptCommands() {
    TQyrCommandTable table;
    AddWorldCommands(table);
    AddBattleCommands(table);
    table.Add({
        {ecEnd, cgNone, CommandEnd},
        {ecLabel, cgNone, CommandMarker},
        {ecJumpToLabel, cgNone, CommandJumpToLabel},
        {ecLoop, cgNone, CommandMarker},
        {ecBreakLoop, cgNone, CommandBreakLoop},
        {ecEndLoop, cgNone, CommandEndLoop},
    });
    AddDataCommands(table);
    return table;
}

} // namespace

// Built on the first call and then shared by the interpreters. The language guarantees that a
// local static is initialised once, even with several threads calling.
const TQyrCommandTable& ScriptCommands() {
    static const TQyrCommandTable table = MakeScriptCommands();
    return table;
}

// ---- the base interpreter ----

TQyrgBaseScripter::TQyrgBaseScripter()
    : Commands(&ScriptCommands()), FSelf(std::make_shared<TQyrgBaseScripter*>(this)) {
    // A virtual call in a constructor does not reach a derived class, and the qualified name makes
    // that plain: the fields of this base class alone are reset here.
    TQyrgBaseScripter::Clear();
}

// Branch references can outlive the interpreter; with the address set to null, Target finds no
// owner and they become harmless.
TQyrgBaseScripter::~TQyrgBaseScripter() {
    *FSelf = nullptr;
}

// KeyTimeFrames, BattleResult and the stop request have no chunk, so after loading they keep the
// values that Clear gave them. KeyVariable is stored twice, as a low byte in 22 and in full in 33.
void TQyrgBaseScripter::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1:
        data.Define(&Frames);
        break;
    case 4:
        data.DefineBoolean(&MessageWait, 0);
        break;
    case 11:
        data.DefineBoolean(&EndOnEscape, 0);
        break;
    case 13:
        data.DefineBoolean(&WaitAllMoves, 0);
        break;
    case 21:
        data.DefineBoolean(&KeyInputWait, 0);
        break;
    case 22:
        data.DefineBoolean(&FKeyVariableByte, 0);
        break;
    case 23:
        data.DefineBoolean(&KeyDirections, 0);
        break;
    case 24:
        data.DefineBoolean(&KeyDecision, 0);
        break;
    case 25:
        data.DefineBoolean(&KeyCancel, 0);
        break;
    case 26:
        data.DefineBoolean(&KeyDigits, 0);
        break;
    case 27:
        data.DefineBoolean(&KeyOperators, 0);
        break;
    case 28:
        data.DefineBoolean(&KeyShift, 0);
        break;
    case 31:
        data.DefineInteger(&WaitFrames, 0);
        break;
    case 32:
        data.DefineInteger(&KeyTimeVariable, 0);
        break;
    case 33:
        // The full key variable; older saves hold only the low byte.
        if (reading) {
            // Tells LoadFromStream that the full number was in the save, because a full value of 0
            // could not be told from a missing chunk.
            FKeyVariableFullRead = 1;
            data.DefineInteger(&FKeyVariableFull, 0);
        } else {
            data.DefineInteger(&KeyVariable, 0);
        }
        break;
    case 35:
        data.DefineBoolean(&KeyDown, 0);
        break;
    case 36:
        data.DefineBoolean(&KeyLeft, 0);
        break;
    case 37:
        data.DefineBoolean(&KeyRight, 0);
        break;
    case 38:
        data.DefineBoolean(&KeyUp, 0);
        break;
    case 41:
        data.DefineBoolean(&KeyTimeOn, 0);
        break;
    case 42:
        data.DefineBoolean(&WaitAnyKey, 0);
        break;
    default:
        break;
    }
}

void TQyrgBaseScripter::Clear() {
    Frames.Clear();
    MessageWait = 0;
    EndOnEscape = 0;
    WaitAllMoves = 0;
    KeyInputWait = 0;
    KeyVariable = 0;
    KeyDirections = 0;
    KeyDecision = 0;
    KeyCancel = 0;
    WaitFrames = 0;
    WaitAnyKey = 0;
    KeyTimeOn = 0;
    KeyTimeVariable = 0;
    KeyTimeFrames = 0;
    KeyDigits = 0;
    KeyOperators = 0;
    KeyShift = 0;
    KeyDown = 0;
    KeyLeft = 0;
    KeyRight = 0;
    KeyUp = 0;
    BattleResult = TQyrBranchResultRef();
    FKeyVariableByte = 0;
    FKeyVariableFull = 0;
    FKeyVariableFullRead = 0;
    FStopRequested = false;
}

// Clearing first means that a save made with another state of the map leaves no script running. In
// that case nothing is read, and the stream stays where it was.
void TQyrgBaseScripter::LoadFromStream(TStream& stream) {
    Clear();
    if (!SavedMapMatches()) return;
    TCatalogBaseItem::LoadFromStream(stream);
    KeyVariable = FKeyVariableFullRead ? FKeyVariableFull : FKeyVariableByte;
}

void TQyrgBaseScripter::SaveToStream(TStream& stream) {
    // Variable 300 is stored here as 44, and chunk 33 keeps the full 300.
    FKeyVariableByte = static_cast<uint8_t>(KeyVariable & 0xFF);
    TCatalogBaseItem::SaveToStream(stream);
}

// Throws EReadError for a loaded frame that could not run on. The map link and its events must be
// in place beforehand, since a frame with an EventID other than 0 is looked up there; 0 means that
// no map event owns the script.
void TQyrgBaseScripter::CheckFrames() const {
    for (const auto& row : Frames.Items) {
        const auto& frame = static_cast<const TQyrgScriptData&>(*row);
        const int32_t count = frame.Lines.GetCount();
        // Every jump and skip stops on the end line, so with it last a
        // position inside the script stays inside.
        if (count == 0 || frame.Lines.GetLine(count - 1)->Code != ecEnd)
            throw EReadError("A running event script in the save has no end line.");
        // A position equal to count is refused too, because ExecuteCommand reads the line at
        // Position before doing anything else with it. A script of five lines allows 0 to 4.
        if (frame.Position < 0 || frame.Position >= count)
            throw EReadError("A running event script in the save stands outside its lines.");
        if (frame.EventID != 0 && !FindEvent(frame.EventID))
            throw EReadError("A running event script in the save belongs to a map event that "
                             "the map does not hold.");
    }
}

TQyrgScriptData& TQyrgBaseScripter::TopFrame() const {
    return *Frames.ItemByIndex(Frames.Count() - 1);
}

TQyrCharacterTarget TQyrgBaseScripter::ResolveCharacter(int32_t reference,
                                                        const TQyrgScriptData& frame) const {
    switch (reference) {
    case crParty:
        return {TQyrCharacterTarget::Party, 0};
    case crShip1:
        return {TQyrCharacterTarget::Ship1, 0};
    case crShip2:
        return {TQyrCharacterTarget::Ship2, 0};
    case crShip3:
        return {TQyrCharacterTarget::Ship3, 0};
    default:
        break;
    }
    // The reference to this event takes the frame's own EventID, so it depends on which script
    // runs the line. The lookup that follows is there for its exception: an ID returned from here
    // exists on the map.
    const int32_t id = reference == crThisEvent ? frame.EventID : reference;
    EventByID(id);
    return {TQyrCharacterTarget::Event, id};
}

// The party and the ships are returned as their global pointers stand, so the caller can get null
// for them while none exists. An unknown event has already thrown in ResolveCharacter.
TQyrgCharacter* TQyrgBaseScripter::GetCharacter(int32_t reference,
                                                const TQyrgScriptData& frame) const {
    const TQyrCharacterTarget target = ResolveCharacter(reference, frame);
    switch (target.Kind) {
    case TQyrCharacterTarget::Party:
        return GameParty;
    case TQyrCharacterTarget::Ship1:
        return GameShip1;
    case TQyrCharacterTarget::Ship2:
        return GameShip2;
    case TQyrCharacterTarget::Ship3:
        return GameShip3;
    default:
        return TQyrgEvent::ItemByID(target.EventID);
    }
}

// Turns the keys the script asked for into one code, or 0 for none. Later tests overwrite earlier
// ones: with decision, digits and shift enabled, decide and digit 3 together give 13, and shift
// added to them gives 7.
int32_t TQyrgBaseScripter::ReadKey(bool newPresses) const {
    if (!GameInput) return 0;
    // The buttons are loaded once, so the tests below see the same state even if the input changes
    // meanwhile.
    const TInputButtons keys = newPresses ? GameInput->Triggered.load() : GameInput->Pressed.load();
    auto has = [keys](TInputButton b) { return (keys & ButtonBit(b)) != 0; };
    int32_t code = 0;
    if (KeyDirections) {
        if (newPresses) {
            if (has(ibDown)) code = 1;
            if (has(ibLeft)) code = 2;
            if (has(ibRight)) code = 3;
            if (has(ibUp)) code = 4;
        } else {
            // Held directions 2, 4, 6 and 8 become 1, 2, 3 and 4, the codes used for new presses
            // of down, left, right and up.
            code = GameInput->Direction.load() / 2;
        }
    }
    if (KeyDecision && has(ibDecide)) code = 5;
    if (KeyCancel && has(ibCancel)) code = 6;
    if (KeyDigits)
        for (int32_t digit = 0; digit <= 9; ++digit)
            if (has(static_cast<TInputButton>(ibDigit0 + digit))) code = 10 + digit;
    if (KeyOperators) {
        if (has(ibPlus)) code = 20;
        if (has(ibMinus)) code = 21;
        if (has(ibMultiply)) code = 22;
        if (has(ibDivide)) code = 23;
        if (has(ibDecimal)) code = 24;
    }
    if (KeyShift && has(ibShift)) code = 7;
    // The single direction flags work without KeyDirections and, being tested last, win over the
    // other keys.
    if (KeyDown && has(ibDown)) code = 1;
    if (KeyLeft && has(ibLeft)) code = 2;
    if (KeyRight && has(ibRight)) code = 3;
    if (KeyUp && has(ibUp)) code = 4;
    return code;
}

// Drops whatever was running, so the script passed in must not belong to one of this interpreter's
// own frames.
void TQyrgBaseScripter::Start(int32_t eventID, const TQyrEventScriptList& script) {
    Clear();
    PushScript(eventID, script);
}

// Puts the script on top, where it runs before the frames below it, which go on from their stored
// positions once it ends. The limit is tested before the push, so the stack can reach MaxFrames +
// 1 frames.
TQyrgScriptData& TQyrgBaseScripter::PushScript(int32_t eventID, const TQyrEventScriptList& script) {
    if (Frames.Count() > MaxFrames) throw Exception(StackOverflow);
    TQyrgScriptData& frame = *Frames.Push();
    frame.Lines.Assign(script);
    frame.EventID = eventID;
    return frame;
}

// The frame gets EventID 0, so its end releases no map event. The stack limit is tested here as
// well, before the event is looked up.
void TQyrgBaseScripter::PushCommonEvent(int32_t id) {
    if (Frames.Count() > MaxFrames) throw Exception(StackOverflow);
    if (!DbCommonEvent) throw Exception(MissingCommonEvent);
    PushScript(0, DbCommonEvent->ItemByID(id)->Script);
}

// A map event is turned back and unlocked only when the last frame ends, and not when a script
// called from it returns. This must come before the pop, which removes the frame that names the
// event. The waits belong to the script that ended and would otherwise hold up the one below; on
// an empty stack nothing but these resets happens.
void TQyrgBaseScripter::EndFrame() {
    if (Frames.Count() == 1 && TopFrame().EventID != 0) {
        TQyrScriptEventLink& event = EventByID(TopFrame().EventID);
        event.UpdateFacing();
        event.ClearLock();
        ClearFace();
    }
    Frames.Pop();
    MessageWait = 0;
    WaitAllMoves = 0;
    KeyInputWait = 0;
    WaitAnyKey = 0;
    KeyTimeOn = 0;
    KeyTimeFrames = 0;
    WaitFrames = 0;
}

bool TQyrgBaseScripter::MessageVisible() const {
    return ScriptLinks.Message && ScriptLinks.Message->IsVisible();
}

// Returns true when a line was carried out and false when the caller should stop for this update,
// either because something is still awaited or because the script ended after the battle. The
// waits are settled in order, and a finished one falls through to the next line in the same call.
bool TQyrgBaseScripter::ExecuteCommand() {
    // The request counts once, for the first step after it was set: a battle result of 1 ends the
    // script here, and any other result lets it go on.
    if (EndOnEscape) {
        EndOnEscape = 0;
        if (BattleResult.Read() == 1) {
            EndFrame();
            return false;
        }
    }
    // The inn is settled once its message window has closed. Gold is taken and the inn scene
    // called only if TakeInnStay agrees; in both cases the script then goes on.
    if (TQyrScriptMessageLink* message = ScriptLinks.Message; message && message->InnPending()) {
        if (message->IsVisible()) return false;
        const int32_t price = message->InnPrice();
        if (message->TakeInnStay()) {
            if (GamePartyInfo) GamePartyInfo->LoseGold(price);
            if (FieldSceneLink) FieldSceneLink->Inn();
        }
    }
    if (WaitAllMoves) {
        if (ScriptLinks.Map && ScriptLinks.Map->ForcedMoveRunning()) return false;
        WaitAllMoves = 0;
    }
    if (KeyInputWait) {
        if (MessageVisible()) return false;
        // The variable is written on each attempt, so it holds 0 until a wanted key is pressed,
        // and the event pages are refreshed because their conditions may depend on it. The wait
        // ends when the variable reads as something other than 0.
        if (GameSystem) GameSystem->SetVariable(KeyVariable, ReadKey(true));
        if (ScriptLinks.Map) ScriptLinks.Map->RefreshPages();
        if (!GameSystem || GameSystem->GetVariable(KeyVariable) == 0) return false;
        KeyInputWait = 0;
        // Whole division: 90 counted frames store 15, and fewer than 6 store 0.
        if (KeyTimeOn) GameSystem->SetVariable(KeyTimeVariable, KeyTimeFrames / 6);
    }
    if (WaitAnyKey) {
        if (MessageVisible()) return false;
        const bool decision = GameInput && GameInput->IsTriggered(ibDecide);
        // The decide button ends this wait even when KeyDecision is off; other keys count only if
        // their flags let ReadKey report them.
        if (!decision && ReadKey(true) == 0) return false;
        WaitAnyKey = 0;
    }
    Assert(Frames.Count() > 0, "QGD_Scripter", 3291);
    TQyrgScriptData& frame = TopFrame();
    Assert(frame.Position >= 0 && frame.Position < frame.Lines.GetCount(), "QGD_Scripter", 3293);
    const TQyrEventScriptLine& line = *frame.Lines.GetLine(frame.Position);
    const TQyrCommandRow* row = Commands->Find(line.Code);
    // The gate is tested before the position moves, so a blocked line is tried again on the next
    // update. A code without a row has no gate and no handler and is simply stepped over.
    switch (row ? row->Gate : cgNone) {
    case cgMessage:
        // A message command may go ahead while the old window is still closing, provided its text
        // was fully Shown; a window command waits until the window is gone.
        if (ScriptLinks.Message && ScriptLinks.Message->IsVisible() &&
            !(ScriptLinks.Message->CloseStage() != 0 && ScriptLinks.Message->Shown()))
            return false;
        break;
    case cgWindow:
        if (MessageVisible()) return false;
        break;
    case cgNone:
        break;
    }
    // Stepping on first lets a jump handler overwrite the position and lets a called script return
    // to the line after the call. The handler comes last because it may end the frame that frame
    // and line refer to.
    ++frame.Position;
    if (row && row->Handler) row->Handler(*this, frame, line);
    return true;
}

void TQyrgBaseScripter::SkipToSameIndent(TQyrgScriptData& frame,
                                         const TQyrEventScriptLine& line) const {
    const int32_t last = frame.Lines.GetCount() - 1;
    const int32_t indent = line.Indent;
    while (frame.Position < last && frame.Lines.GetLine(frame.Position)->Indent != indent)
        ++frame.Position;
}

bool TQyrgBaseScripter::TakeBranch(TQyrgScriptData& frame, const TQyrEventScriptLine& line,
                                   uint8_t value) const {
    const int32_t indent = line.Indent;
    if (value != BranchNone && frame.BranchResult(indent) == value) {
        // Using up the result lets one branch run per condition: when the next branch line of the
        // same indent comes after the body, it finds BranchNone and is skipped. The index is
        // valid, since BranchResult gives something other than BranchNone only for an existing
        // slot.
        frame.BranchResults[static_cast<size_t>(indent)] = BranchNone;
        return true;
    }
    SkipToSameIndent(frame, line);
    return false;
}

// A result for an indent out of range is dropped, and TakeBranch then skips the branches of that
// indent.
void TQyrgBaseScripter::SetBranchResult(TQyrgScriptData& frame, int32_t indent,
                                        uint8_t value) const {
    if (frame.GrowBranchResults(indent)) frame.BranchResults[static_cast<size_t>(indent)] = value;
}

// For results that arrive later, such as the outcome of a battle. The slot is made now because
// Target refuses an indent that has none; for an indent out of range the reference returned is
// detached.
TQyrBranchResultRef TQyrgBaseScripter::BranchResultRef(TQyrgScriptData& frame,
                                                       int32_t indent) const {
    TQyrBranchResultRef ref;
    if (!frame.GrowBranchResults(indent)) return ref;
    ref.Owner = FSelf;
    ref.Depth = frame.ID;
    ref.Serial = frame.Serial;
    ref.Indent = indent;
    return ref;
}

// The scripts go on running, but with EventID 0 they no longer look up or unlock an event that may
// not exist any more.
void TQyrgBaseScripter::ForgetMapEvents() {
    for (const auto& frame : Frames.Items)
        static_cast<TQyrgScriptData&>(*frame).EventID = 0;
}

void TQyrgBaseScripter::ClearFace() {
    if (!GameSystem) return;
    GameSystem->FaceName.clear();
    GameSystem->LoadFace();
}

// Reading the request also clears it, so one request stops one update. The updates call this first
// to throw away a request left from before.
bool TQyrgBaseScripter::TakeStopRequest() {
    const bool stop = FStopRequested;
    FStopRequested = false;
    return stop;
}

// ---- the foreground interpreter ----

bool TQyrgScripter::StartWaitingScripts() {
    // At most one common event and one map event are pushed per call. The map event goes on top,
    // so when both are ready it runs first and the common event follows.
    if (GameCommonEvent) {
        for (int32_t i = 0; i < GameCommonEvent->Count(); ++i) {
            TQyrgCommonEventItem& item = *GameCommonEvent->ItemByIndex(i);
            if (!item.AutoStartReady()) continue;
            PushScript(0, DbCommonEvent->ItemByID(item.ID)->Script);
            ClearFace();
            break;
        }
    }
    if (ScriptLinks.Map) {
        const int32_t count = ScriptLinks.Map->EventCount();
        for (int32_t i = 0; i < count; ++i) {
            TQyrScriptEventLink& event = ScriptLinks.Map->EventAt(i);
            if (!event.StartRequested()) continue;
            // Cleared before the page test, so an event without an active page loses its request
            // and the search moves on to the next event.
            event.ClearStartRequest();
            if (!event.IsActive()) continue;
            TQyrgScriptData& frame = PushScript(event.EventID(), event.ActivePageScript());
            frame.StartedByKey = event.StartedByKey() ? 1 : 0;
            ClearFace();
            break;
        }
    }
    return IsRunning();
}

// Moves one page of pooled text into the window; the caller has made sure that the pool and the
// message link exist. Empty entries before the text are skipped, and one after it ends the page:
// from an empty entry, A, B, an empty entry and C, a window with enough room shows A and B and
// leaves C for later. If nothing but empty entries came, the window is closed again and nothing
// waits.
void TQyrgScripter::ShowPooledMessages() {
    TQyrScriptMessageLink& message = *ScriptLinks.Message;
    if (message.IsVisible() && message.CloseStage() != 1) return;
    if (GameSystem) GameSystem->FaceShown = 0;
    message.Start();
    while (MessagePool->Count() > 0 && message.LineCount() < MaxPooledLines) {
        const std::string line = MessagePool->Take();
        if (!line.empty())
            message.AddLine(line);
        else if (message.LineCount() > 0)
            break;
    }
    if (message.LineCount() > 0)
        MessageWait = 1;
    else
        message.Close();
}

// Runs lines until something has to wait or LineBudget lines are done, so a script that loops
// without waiting cannot hold up the game. With WaitFrames at 3, three updates just count down and
// the fourth runs the next line.
void TQyrgScripter::UpdateField() {
    TakeStopRequest();
    for (int32_t budget = LineBudget;;) {
        if (WaitFrames > 0) {
            --WaitFrames;
            return;
        }
        // Each update with the key down ends one frame, after closing the message and cancelling
        // the party's route. It returns even with nothing running, so no new script starts while
        // the key is held.
        if (TestPlay && Services().Keys->IsKeyDown(vkF10)) {
            if (IsRunning()) {
                if (ScriptLinks.Message) ScriptLinks.Message->Close();
                if (ScriptLinks.Party) ScriptLinks.Party->CancelMoveRoute();
                EndFrame();
            }
            return;
        }
        if (MessagePool && MessagePool->Count() > 0 && ScriptLinks.Message) {
            ShowPooledMessages();
            return;
        }
        if (!IsRunning() && !StartWaitingScripts()) return;
        // An open window stops the script here; while it is closing, the gate in ExecuteCommand
        // decides which lines may already run.
        if (ScriptLinks.Message && ScriptLinks.Message->IsVisible() &&
            ScriptLinks.Message->CloseStage() == 0)
            return;
        if (ScriptLinks.Party && ScriptLinks.Party->VehicleChanging()) return;
        // An unfinished key wait makes ExecuteCommand return false and ends the update, so the
        // count rises by one per update while waiting.
        if (KeyTimeOn) ++KeyTimeFrames;
        if (!ExecuteCommand()) return;
        if (TakeStopRequest()) return;
        // A command may have switched to another scene; the rest of the script then stays at its
        // position until this update is called again.
        if (GameSystem && GameSystem->Scene != scField) return;
        if (--budget == 0) return;
    }
}

// ---- the parallel interpreter ----

void TQyrgRegularScripter::EndFrame() {
    // The lowest frame is not removed but put back to its first line, which makes a parallel
    // script repeat. The base version runs only for scripts called from it, so the waits are not
    // reset when the lowest one starts over.
    if (Frames.Count() < 2) {
        if (Frames.Count() == 1) TopFrame().Position = 0;
        return;
    }
    TQyrgBaseScripter::EndFrame();
}

void TQyrgRegularScripter::Update() {
    TakeStopRequest();
    for (int32_t budget = LineBudget;;) {
        if (!IsRunning()) return;
        if (WaitFrames > 0) {
            --WaitFrames;
            return;
        }
        if (MessageWait) {
            if (ScriptLinks.Message && ScriptLinks.Message->IsVisible()) return;
            MessageWait = 0;
        }
        if (KeyTimeOn) ++KeyTimeFrames;
        if (!ExecuteCommand()) return;
        if (TakeStopRequest()) return;
        if (!IsRunning()) return;
        const int32_t eventID = TopFrame().EventID;
        // The command may have changed the conditions of the event's page; once the event is no
        // longer active, this update ends.
        if (eventID != 0 && !EventByID(eventID).IsActive()) return;
        if (GameSystem && GameSystem->Scene != scField) return;
        // A single frame at position 0 has just started over, so the next round waits for the next
        // update instead of repeating within this one.
        if (Frames.Count() == 1 && TopFrame().Position == 0) return;
        if (--budget == 0) return;
    }
}

} // namespace kivo

// ---- the battle interpreter ----

namespace kivo {

TQyrBattleMessageLink* BattleMessageLink = nullptr;
TQyrgBattleScripter* GameBattleScripter = nullptr;

void TQyrgBattleScripter::Clear() {
    TQyrgBaseScripter::Clear();
    ClearPageFlags();
}

void TQyrgBattleScripter::ClearPageFlags() {
    std::fill(PageDone.begin(), PageDone.end(), uint8_t{0});
}

// The flagged conditions must all hold, and a page without flags never starts. The timing test
// merely asks for one condition of a fitting kind: a page with both a turn and a switch condition
// can pass before and after an action, but still needs both to be true. A null battler means that
// the check is not tied to anyone's action.
bool TQyrgBattleScripter::PageHolds(const TQyrBattleEventTrigger& c, int32_t timing,
                                    const TQyrgUnitItem* battler) const {
    if (c.Flags == 0) return false;
    auto any = [&c](std::initializer_list<TQyrBattlePageCondition> bits) {
        for (TQyrBattlePageCondition bit : bits)
            if (c.Has(bit)) return true;
        return false;
    };
    if (timing == ptBeforeAction && !any({tcTurn, tcEnemyTurn, tcActorTurn, tcActorCommand}))
        return false;
    if (timing == ptAfterAction &&
        !any({tcSwitchA, tcSwitchB, tcVariable, tcExhaustion, tcEnemyHP, tcActorHP}))
        return false;
    // Both ends belong to the range, so limits of 0 and 100 accept 0 and 100 themselves.
    auto within = [](int32_t a, int32_t value, int32_t b) { return a <= value && value <= b; };
    if (c.Has(tcSwitchA) && !(GameSystem && GameSystem->GetSwitch(c.SwitchA))) return false;
    if (c.Has(tcSwitchB) && !(GameSystem && GameSystem->GetSwitch(c.SwitchB))) return false;
    if (c.Has(tcVariable) &&
        !(GameSystem && GameSystem->GetVariable(c.VariableID) >= c.VariableValue))
        return false;
    if (c.Has(tcTurn) && !(GamePartyInfo && GamePartyInfo->TurnMatches(c.TurnEvery, c.TurnFrom)))
        return false;
    if (c.Has(tcExhaustion) &&
        !(GamePartyInfo &&
          within(c.ExhaustionMin, GamePartyInfo->FatiguePercent(), c.ExhaustionMax)))
        return false;
    // The HP conditions need a battler, so pages that use them cannot start from a check made
    // without one. The enemy is given by its index, while actors are given by ID.
    if (c.Has(tcEnemyHP)) {
        if (!battler || !GameMonster) return false;
        const TQyrgMonsterItem& e = *GameMonster->ItemByIndex(c.EnemyIndex);
        if (!within(c.EnemyHPMin, PercentOf(e.HP, e.GetMaxHP()), c.EnemyHPMax)) return false;
    }
    if (c.Has(tcActorHP)) {
        if (!battler || !GamePartyInfo || !GamePartyInfo->HasMember(c.ActorID)) return false;
        const TQyrgPlayerItem& a = *GamePlayer->ItemByID(c.ActorID);
        if (!within(c.ActorHPMin, PercentOf(a.HP, a.GetMaxHP()), c.ActorHPMax)) return false;
    }
    if (c.Has(tcEnemyTurn)) {
        if (!GameMonster) return false;
        const TQyrgMonsterItem* e = GameMonster->ItemByIndex(c.TurnEnemyIndex);
        // If the check concerns one battler, it must be this very enemy; without a battler the
        // enemy's turn count alone decides. The actor's turn below works the same way.
        if (battler && battler != e) return false;
        if (!e->IsTurnDue(c.EnemyTurnEvery, c.EnemyTurnFrom)) return false;
    }
    if (c.Has(tcActorTurn)) {
        const TQyrgPlayerItem* a = GamePlayer->ItemByID(c.TurnActorID);
        if (battler && battler != a) return false;
        if (!a->IsTurnDue(c.ActorTurnEvery, c.ActorTurnFrom)) return false;
    }
    if (c.Has(tcActorCommand)) {
        if (!battler) return false;
        const TQyrgPlayerItem* a = GamePlayer->ItemByID(c.CommandActorID);
        if (battler != a || a->ChosenCommand != c.CommandID) return false;
    }
    return true;
}

// Starts at most one page per call, the lowest numbered one that has not run and whose condition
// holds; true means that its script was pushed. A page that has run stays out until
// ClearPageFlags.
bool TQyrgBattleScripter::StartTroopPage(int32_t troopID, int32_t timing,
                                         const TQyrgUnitItem* battler) {
    const TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(troopID);
    const int32_t n = troop.Pages.Count();
    // Page IDs start at 1 and index the flags directly, so three pages need four entries and entry
    // 0 stays unused.
    if (static_cast<int32_t>(PageDone.size()) < n + 1)
        PageDone.resize(static_cast<size_t>(n) + 1, 0);
    for (int32_t i = 1; i <= n; ++i) {
        if (PageDone[static_cast<size_t>(i)]) continue;
        const TQyrBattleEventPageItem* page = troop.Pages.ItemByID(i);
        if (!page || !PageHolds(page->Condition, timing, battler)) continue;
        PushScript(0, page->Script);
        // Marked after the push, so a page whose push throws does not count as done.
        PageDone[static_cast<size_t>(i)] = 1;
        return true;
    }
    return false;
}

void TQyrgBattleScripter::EndFrame() {
    TQyrgBaseScripter::EndFrame();
    if (GameInput) GameInput->Flush();
}

// Returns false only when ExecuteCommand could not go on; a finished script, a running wait, a
// message, a stop request and a used up budget all return true.
bool TQyrgBattleScripter::Update() {
    TakeStopRequest();
    TQyrScriptMessageLink* message = ScriptLinks.Message;
    for (int32_t budget = LineBudget;;) {
        if (!IsRunning()) return true;
        if (WaitFrames > 0) {
            --WaitFrames;
            return true;
        }
        if (BattleMessageLink && MessagePool && MessagePool->Count() > 0) {
            if (message && message->IsVisible() && message->CloseStage() != 1) return true;
            if (GameSystem) GameSystem->FaceShown = 0;
            BattleMessageLink->SetupBattle();
            // Unlike on the field, each window takes a single text: empty entries are dropped
            // until one line is in, and the rest stays in the pool for the following updates.
            while (MessagePool->Count() > 0 && BattleMessageLink->LineCount() == 0) {
                const std::string text = MessagePool->Take();
                if (!text.empty()) BattleMessageLink->AddLine(text);
            }
            if (BattleMessageLink->LineCount() > 0)
                MessageWait = 1;
            else if (message)
                message->Close();
            return true;
        }
        if (MessageWait) {
            if (message && message->IsVisible()) return true;
            MessageWait = 0;
        }
        if (KeyTimeOn) ++KeyTimeFrames;
        // Script lines run only while at least one enemy is alive; otherwise the frame keeps its
        // position.
        if (GameMonster && GameMonster->AliveCount() > 0) {
            if (!ExecuteCommand()) return false;
            if (TakeStopRequest()) return true;
        }
        if (--budget == 0) return true;
    }
}

} // namespace kivo
