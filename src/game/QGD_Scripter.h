// The event interpreter engine. An interpreter runs one event script at a
// time on a stack of frames: a call pushes a frame with its own copy of the
// called script, the end of a script pops it. The foreground interpreter
// (GameScripter, saved as record 113) runs the map's started events once per
// frame; every parallel map event and every common event owns a regular
// (parallel) interpreter that starts its script over when it ends.
//
// Commands plug into the command table, one row per code with its message
// gate and its handler; a code the table does not hold does nothing. The
// objects the engine reads but does not own (the message window, the
// run-time map with its events and characters, the party) reach it through
// the small links of ScriptLinks, which each of them sets when it exists; a
// link that is not set stands for an object that is not there.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Catalog.h"
#include "data/QD_EventScript.h"

namespace kivo {

class TQyrgBaseScripter;
class TQyrBattleEventTrigger;
class TQyrBranchResultRef;
class TQyrgCharacter;

// ---- the links to the objects around the interpreters ----

// What the interpreters read of the message window.
class TQyrScriptMessageLink {
public:
    virtual ~TQyrScriptMessageLink() = default;
    virtual bool IsVisible() const = 0;
    // 0 while open; 1 on the frame the box began to close, then higher.
    virtual int32_t CloseStage() const = 0;
    // The box still counts as shown (a message that follows reuses it).
    virtual bool Shown() const = 0;
    // Closes the box.
    virtual void Close() = 0;
    // Begins a message (the box opens unless it is still shown).
    virtual void Start() = 0;
    // Appends a text line (a line beyond the box's four is dropped).
    virtual void AddLine(const std::string& text) = 0;
    virtual int32_t LineCount() const = 0;
    // Appends a choice line.
    virtual void AddChoice(const std::string& text) = 0;
    // What the cancel key answers (0 nothing, n: n - 1) and the result byte
    // that receives the answer.
    virtual void SetChoiceAnswer(int32_t cancelChoice, const TQyrBranchResultRef& result) = 0;
    // A number input of that many digits into the variable.
    virtual void SetNumberInput(int32_t digits, int32_t variable) = 0;
    // The inn's question: the first choice (stay) needs that much gold; the
    // answer goes where SetChoiceAnswer points. A box without inn support
    // never asks.
    virtual void SetInn(int32_t /*price*/) {}
    // An inn question was asked and its answer not yet taken.
    virtual bool InnPending() const { return false; }
    virtual int32_t InnPrice() const { return 0; }
    // Takes the answer (the inn flag clears): true when it was stay.
    virtual bool TakeInnStay() { return false; }
};

// A run-time map event as the interpreters see it.
class TQyrScriptEventLink {
public:
    virtual ~TQyrScriptEventLink() = default;
    virtual int32_t EventID() const = 0;
    virtual bool StartRequested() const = 0;
    virtual void ClearStartRequest() = 0;
    virtual bool IsActive() const = 0;
    // The event was started with the decision key.
    virtual bool StartedByKey() const = 0;
    // The script of the event's active page.
    virtual const TQyrEventScriptList& ActivePageScript() const = 0;
    // An event that turned to face the hero turns back.
    virtual void UpdateFacing() = 0;
    virtual void ClearLock() = 0;
};

// The current map's run-time events and characters.
class TQyrScriptMapLink {
public:
    virtual ~TQyrScriptMapLink() = default;
    virtual int32_t EventCount() const = 0;
    // The event at a list index 0..EventCount-1.
    virtual TQyrScriptEventLink& EventAt(int32_t index) = 0;
    // The event with that ID, or none.
    virtual TQyrScriptEventLink* FindEvent(int32_t id) = 0;
    // Re-chooses every event's page.
    virtual void RefreshPages() = 0;
    // Some map character (events, party, vehicles) has an active forced move
    // route that has not yet completed once.
    virtual bool ForcedMoveRunning() const = 0;
};

// The party, as the interpreters and their saved records see it.
class TQyrScriptPartyLink {
public:
    virtual ~TQyrScriptPartyLink() = default;
    // Boarding or leaving a vehicle, or the airship rising or landing.
    virtual bool VehicleChanging() const = 0;
    // Cancels the party's forced move route.
    virtual void CancelMoveRoute() = 0;
    // The save counters of the map file and of the database stored with the
    // party in the save being read.
    virtual int32_t MapSaveCounter() const = 0;
    virtual int32_t DatabaseSaveCounter() const = 0;
};

struct TQyrScriptLinks {
    TQyrScriptMessageLink* Message = nullptr;
    TQyrScriptMapLink* Map = nullptr;
    TQyrScriptPartyLink* Party = nullptr;
};

// Set by the objects above when they exist (and cleared when they go).
extern TQyrScriptLinks ScriptLinks;

// True when the saved interpreters fit the map file now loaded: the party's
// stored counter equals CurrentMap's. Without a party there is no stored
// counter to compare, and the records are read.
bool SavedMapMatches();
// The same for the database's counter (the common events' table).
bool SavedDatabaseMatches();

// Compares value with operand as the scripts' conditions ask: kind 0 equal,
// 1 at least, 2 at most, 3 greater, 4 less, 5 not equal. Any other kind
// gives `otherwise`.
bool CompareValues(int32_t value, int32_t operand, int32_t kind, bool otherwise = false);
// The switch and the variable condition of a conditional branch line: switch
// p[1] on (p[2] 0) or off (p[2] not 0); variable p[1] against the constant
// p[3], or against variable p[3] when p[2] is not 0, by comparison p[4].
bool SwitchConditionHolds(const TQyrEventScriptLine& line);
bool VariableConditionHolds(const TQyrEventScriptLine& line);

// ---- frames ----

// The value of a result byte that no branch line matches: a branch taken
// (the rest of its command's branches skip) or nothing written yet.
inline constexpr uint8_t BranchNone = 255;
// Indents at or above this hold no result byte (a branch line there never
// matches), so a damaged script cannot size the array.
inline constexpr int32_t MaxBranchIndent = 4096;

// One frame of the stack; the row ID is the depth, 1 for the bottom frame.
class TQyrgScriptData : public TCatalogItem {
public:
    explicit TQyrgScriptData(int32_t id);
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Reads the chunks, then unpacks Script into Lines.
    void LoadFromStream(TStream& stream) override;
    // Packs Lines into Script, then writes the chunks.
    void SaveToStream(TStream& stream) override;

    // Makes the result bytes 0..indent exist (new ones BranchNone); false
    // for an indent outside 0..MaxBranchIndent-1.
    bool GrowBranchResults(int32_t indent);
    // The result byte of an indent, BranchNone when there is none.
    uint8_t BranchResult(int32_t indent) const;

    int32_t ScriptSize = 0;
    TDynBlock Script;
    TQyrEventScriptList Lines;
    int32_t Position = 0;
    int32_t EventID = 0;
    uint8_t StartedByKey = 0;
    int32_t BranchCount = 0;
    TDynBlock BranchResults;
    // Tells this frame from a later one pushed at the same depth (not saved).
    const uint64_t Serial;
};

// The frame stack; the top frame is the last row.
class TQyrgScriptDataList : public TCatalogOf<TQyrgScriptData> {
public:
    // Raises "Event script referenced an event that does not exist." when
    // there is no row i.
    TQyrgScriptData* ItemByIndex(int32_t index) const;
    // Pushes a frame at depth Count+1.
    TQyrgScriptData* Push();
    // Pops the top frame.
    void Pop();
    // Reads the table and numbers the rows 1..n by their order.
    void LoadFromStream(TStream& stream) override;
};

// A checked reference to one result byte of a frame, which a window or a
// scene with outcomes (choices, battle, shop, inn) writes. It names the
// interpreter, the frame and the indent, and checks them at every use: a
// byte of a frame that has ended (or of an interpreter that is gone) is
// neither written nor read.
class TQyrBranchResultRef {
public:
    TQyrBranchResultRef() = default;
    // The frame still exists.
    bool IsValid() const;
    // Writes the byte; false, writing nothing, when the frame has ended.
    bool Write(uint8_t value) const;
    // The byte, or BranchNone when the frame has ended.
    uint8_t Read() const;

private:
    friend class TQyrgBaseScripter;
    TQyrgScriptData* Target() const;

    std::weak_ptr<TQyrgBaseScripter*> Owner;
    int32_t Depth = 0;
    uint64_t Serial = 0;
    int32_t Indent = 0;
};

// ---- the command table ----

// A command handler. It runs after the gates, with the frame's Position
// already on the line after its own. A handler that ends the frame must not
// touch the frame or the line afterwards.
using TQyrCommandHandler = std::function<void(TQyrgBaseScripter& scripter, TQyrgScriptData& frame,
                                              const TQyrEventScriptLine& line)>;

// The message gates of the command codes.
enum TQyrCommandGate : uint8_t {
    cgNone,
    // Waits while the message window is visible, unless it is closing and
    // still counts as shown.
    cgMessage,
    // Waits while the message window is visible.
    cgWindow,
};

// One command: its code, its message gate and its handler (none: the line
// does nothing).
struct TQyrCommandRow {
    int32_t Code = ecEnd;
    TQyrCommandGate Gate = cgNone;
    TQyrCommandHandler Handler;
};

class TQyrCommandTable {
public:
    // Adds the rows; a row replaces the one of the same code.
    void Add(std::initializer_list<TQyrCommandRow> rows);
    // Sets (or replaces) the handler of a code; a row already there keeps
    // its gate, a new one has none.
    void Set(int32_t code, TQyrCommandHandler handler);
    // The row of a code, or none.
    const TQyrCommandRow* Find(int32_t code) const;
    bool Contains(int32_t code) const { return Find(code) != nullptr; }
    // The gate of a code; none for a code without a row.
    TQyrCommandGate Gate(int32_t code) const;
    // The rows, by ascending code.
    const std::vector<TQyrCommandRow>& Rows() const { return FRows; }
    // The codes that have a row, ascending.
    std::vector<int32_t> Codes() const;

private:
    TQyrCommandRow& RowOf(int32_t code);
    std::vector<TQyrCommandRow> FRows;
};

// The command table of every interpreter: the engine's own commands (end,
// labels, loops) and the rows each command family adds (MakeScriptCommands).
const TQyrCommandTable& ScriptCommands();

// ---- character references ----

enum TQyrCharacterRef : int32_t {
    crParty = 10001,
    crShip1 = 10002,
    crShip2 = 10003,
    crShip3 = 10004,
    crThisEvent = 10005,
};

// A resolved character reference: the party, a vehicle or a map event.
struct TQyrCharacterTarget {
    enum TKind : uint8_t { Party, Ship1, Ship2, Ship3, Event };
    TKind Kind = Party;
    int32_t EventID = 0;
};

// ---- the interpreters ----

class TQyrgBaseScripter : public TCatalogBaseItem {
public:
    // The largest number of lines one run executes in one frame.
    static constexpr int32_t LineBudget = 10000;
    // The stack refuses to push beyond this many frames plus one.
    static constexpr int32_t MaxFrames = 1000;

    TQyrgBaseScripter();
    ~TQyrgBaseScripter() override;

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Empties the stack and clears every flag.
    void Clear() override;
    // Clear; then reads the record only when the saved map fits the map file
    // (SavedMapMatches), else skips it. The full key variable is read when
    // the record holds it, else the saved low byte.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // Raises EReadError when a frame read from a save could not run: its
    // script does not end with the end line (code 0), its Position lies
    // outside the script, or it names a map event that the map's run-time
    // list does not hold. These are the faults the fetch asserts on and the
    // event lookups raise for; a load checks them once for every interpreter
    // it restored.
    void CheckFrames() const;

    bool IsRunning() const { return Frames.Count() > 0; }
    bool IsWaiting() const { return WaitFrames > 0; }
    // The last frame; raises as ItemByIndex when the stack is empty.
    TQyrgScriptData& TopFrame() const;

    // Resolves a character reference of a script parameter; a map event that
    // does not exist (also crThisEvent in a frame of no event) raises "Event
    // script referenced an event that does not exist.".
    TQyrCharacterTarget ResolveCharacter(int32_t reference, const TQyrgScriptData& frame) const;
    // The map character a reference names (the party, a vehicle, a map
    // event); raises as ResolveCharacter.
    TQyrgCharacter* GetCharacter(int32_t reference, const TQyrgScriptData& frame) const;
    // The key code of the counted keys: newly pressed ones with newPresses,
    // else the held ones; 0 when none.
    int32_t ReadKey(bool newPresses) const;

    // Clear, then pushes one frame with a copy of the script.
    void Start(int32_t eventID, const TQyrEventScriptList& script);
    // Pushes a frame with a copy of the script; raises "Event call stack
    // overflow." when the stack already holds more than MaxFrames frames.
    TQyrgScriptData& PushScript(int32_t eventID, const TQyrEventScriptList& script);
    // Pushes the database common event's script (EventID 0); raises for a
    // missing common event or a full stack.
    void PushCommonEvent(int32_t id);
    // Ends the top frame.
    virtual void EndFrame();
    // Executes at most one line; false: stop running this interpreter for
    // the frame.
    bool ExecuteCommand();

    // Moves frame.Position to the next line whose indent equals the line's;
    // a script that has none stops on its last line.
    void SkipToSameIndent(TQyrgScriptData& frame, const TQyrEventScriptLine& line) const;
    // The branch line rule: when the frame's result byte of the line's
    // indent equals value, the byte becomes BranchNone and true is returned
    // (the branch's body runs); else the frame skips to the next line of the
    // same indent and false is returned.
    bool TakeBranch(TQyrgScriptData& frame, const TQyrEventScriptLine& line, uint8_t value) const;
    // Writes the result byte of an indent (a conditional's outcome).
    void SetBranchResult(TQyrgScriptData& frame, int32_t indent, uint8_t value) const;
    // Makes the result byte of an indent exist and returns a checked
    // reference to it for a window or scene.
    TQyrBranchResultRef BranchResultRef(TQyrgScriptData& frame, int32_t indent) const;
    // EventID := 0 in every frame (the frames no longer belong to the old
    // map's events after a change of map).
    void ForgetMapEvents();
    // Ends the current run for this frame after the line that asked.
    void StopForFrame() { FStopRequested = true; }
    // The interpreter is a parallel one.
    virtual bool IsParallel() const { return false; }

    // The command table in use (the shared one unless a test sets another).
    const TQyrCommandTable* Commands;

    TQyrgScriptDataList Frames;
    uint8_t MessageWait = 0;
    uint8_t EndOnEscape = 0;
    uint8_t WaitAllMoves = 0;
    uint8_t KeyInputWait = 0;
    int32_t KeyVariable = 0;
    uint8_t KeyDirections = 0;
    uint8_t KeyDecision = 0;
    uint8_t KeyCancel = 0;
    int32_t WaitFrames = 0;
    uint8_t WaitAnyKey = 0;
    uint8_t KeyTimeOn = 0;
    int32_t KeyTimeVariable = 0;
    int32_t KeyTimeFrames = 0;
    uint8_t KeyDigits = 0;
    uint8_t KeyOperators = 0;
    uint8_t KeyShift = 0;
    uint8_t KeyDown = 0;
    uint8_t KeyLeft = 0;
    uint8_t KeyRight = 0;
    uint8_t KeyUp = 0;
    // The result byte of the last battle an event started (not saved).
    TQyrBranchResultRef BattleResult;

protected:
    // Clears the face of the message window (a new event starts).
    static void ClearFace();
    // Takes the stop request of the current line.
    bool TakeStopRequest();

private:
    bool MessageVisible() const;
    // The key code's bytes in the record: the low byte (the original chunk)
    // and the full value when present.
    uint8_t FKeyVariableByte = 0;
    int32_t FKeyVariableFull = 0;
    uint8_t FKeyVariableFullRead = 0;
    bool FStopRequested = false;
    std::shared_ptr<TQyrgBaseScripter*> FSelf;
};

// The foreground interpreter of the map.
class TQyrgScripter : public TQyrgBaseScripter {
public:
    TQyrgScripter() { Clear(); }
    // One frame of the foreground run, called by the field scene.
    void UpdateField();

    // Test play: holding F10 ends the running events (set by the shell).
    bool TestPlay = false;

private:
    // The lines of one box.
    static constexpr int32_t MaxPooledLines = 4;
    // Moves the message pool's next page into the message box: the lines
    // up to four, or up to an empty line; the box closes when none came.
    void ShowPooledMessages();
    // Pushes the ready auto-start common event and the first map event that
    // asked to start; false when the stack is still empty.
    bool StartWaitingScripts();
};

// A parallel interpreter (a parallel map event or a common event).
class TQyrgRegularScripter : public TQyrgBaseScripter {
public:
    TQyrgRegularScripter() { Clear(); }
    // With one frame left, rewinds it to its first line; else ends the top
    // frame.
    void EndFrame() override;
    // One frame of a parallel interpreter: at most one pass through the
    // script.
    void Update();
    bool IsParallel() const override { return true; }
};

extern TQyrgScripter* GameScripter;

// ---- the battle interpreter ----

class TQyrgUnitItem;

// What the battle interpreter needs of the message window besides the
// message link: its battle layout and its text lines.
class TQyrBattleMessageLink {
public:
    virtual ~TQyrBattleMessageLink() = default;
    // Lays the window out for a battle (no face, the battle's place).
    virtual void SetupBattle() = 0;
    virtual int32_t LineCount() const = 0;
    virtual void AddLine(const std::string& text) = 0;
};

// Set by the message window when it exists.
extern TQyrBattleMessageLink* BattleMessageLink;

// When the battle scene asks for the troop's pages.
enum TQyrTroopPageTiming : int32_t {
    ptBeforeAction = 1,
    ptAfterAction = 2,
    ptPartyCommand = 3,
};

// The interpreter of the troop's battle pages. The battle scene starts at
// most one page per StartTroopPage call and runs it with Update once a frame
// until it ends; a page runs at most once until ClearPageFlags.
class TQyrgBattleScripter : public TQyrgBaseScripter {
public:
    TQyrgBattleScripter() { Clear(); }
    // The base's Clear and ClearPageFlags.
    void Clear() override;
    // Every page may run again (called for every queued action).
    void ClearPageFlags();
    // Starts the first page of the troop that has not run since the flags
    // were cleared, whose conditions hold and that fits the timing; battler
    // is the acting hero or enemy, or none. True when a page started.
    bool StartTroopPage(int32_t troopID, int32_t timing, const TQyrgUnitItem* battler);
    // The base's EndFrame, then keys pressed during the page no longer
    // count as new.
    void EndFrame() override;
    // One frame of the battle interpreter. False when a command stopped the
    // run for the frame: the battle scene then clears its event-run flag.
    bool Update();

    // One flag per page number (index 0 unused), grown to the troop's page
    // count.
    std::vector<uint8_t> PageDone;

private:
    bool PageHolds(const TQyrBattleEventTrigger& c, int32_t timing,
                   const TQyrgUnitItem* battler) const;
};

// The interpreter of the battle's troop pages; created with the other state
// objects, never saved.
extern TQyrgBattleScripter* GameBattleScripter;

} // namespace kivo
