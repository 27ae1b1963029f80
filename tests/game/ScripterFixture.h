// The interpreter tests' world: a database, the save data with its state
// objects, the test input, links that the tests steer in place of the
// message window, the map and the party, and a command table that holds the
// engine's commands and a few test commands (codes 9001..9009) that log,
// wait, call and answer the way the real commands will.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_EventScript.h"
#include "data/QD_Map.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Party.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/MultiInput.h"
#include "media/RuntimeData.h"
#include "support/MapBuilder.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo::test {

// Test command codes.
enum : int32_t {
    kLog = 9001,        // logs p0 with the frame number
    kWait = 9002,       // waits p0 tenths of a second
    kCall = 9003,       // calls common event p0
    kAnswer = 9004,     // points a reference at its indent's byte and writes p0 through it
    kBranch = 9005,     // a branch line for the value p0
    kTransfer = 9006,   // a transfer: requested by a parallel script, done by the foreground
    kWaitMoves = 9007,  // waits for all forced moves
    kKeyInput = 9008,   // key input into variable p0; p1 counts the time into variable p2
    kWaitAnyKey = 9009, // waits for a key
};

// A closing line of a branch group: not a command.
inline constexpr int32_t kClose = 20000;

// A line as the interpreter tests write it, the indent second.
struct TLine {
    int32_t Code = ecEnd;
    int32_t Indent = 0;
    std::vector<int32_t> Params = {};
    std::string Text = {};
};

// A script of exactly these lines.
inline TQyrEventScriptList MakeScript(const std::vector<TLine>& lines) {
    TQyrEventScriptList script;
    for (const TLine& l : lines)
        script.Add(ScriptLine({l.Code, l.Params, l.Text, l.Indent}));
    return script;
}

class TTestMessageLink : public TQyrScriptMessageLink {
public:
    bool IsVisible() const override { return Visible; }
    int32_t CloseStage() const override { return Stage; }
    bool Shown() const override { return StillShown; }
    void Close() override { ++Closes; }
    // A new box: the lines of the one before go to Pages.
    void Start() override {
        ++Starts;
        if (!Lines.empty()) Pages.push_back(Lines);
        Lines.clear();
        Choices = CancelChoice = Digits = NumberVariable = 0;
        Result = TQyrBranchResultRef();
    }
    void AddLine(const std::string& text) override {
        if (Lines.size() < 4) Lines.push_back(text);
    }
    int32_t LineCount() const override { return static_cast<int32_t>(Lines.size()); }
    void AddChoice(const std::string& text) override {
        ++Choices;
        AddLine("  " + text);
    }
    void SetChoiceAnswer(int32_t cancelChoice, const TQyrBranchResultRef& result) override {
        CancelChoice = cancelChoice;
        Result = result;
    }
    void SetNumberInput(int32_t digits, int32_t variable) override {
        Digits = digits;
        NumberVariable = variable;
    }
    bool Visible = false;
    int32_t Stage = 0;
    bool StillShown = false;
    int32_t Closes = 0;
    int32_t Starts = 0;
    std::vector<std::string> Lines;
    std::vector<std::vector<std::string>> Pages;
    int32_t Choices = 0;
    int32_t CancelChoice = 0;
    TQyrBranchResultRef Result;
    int32_t Digits = 0;
    int32_t NumberVariable = 0;
};

class TTestEventLink : public TQyrScriptEventLink {
public:
    explicit TTestEventLink(int32_t id) : ID(id) {}
    int32_t EventID() const override { return ID; }
    bool StartRequested() const override { return Request; }
    void ClearStartRequest() override { Request = false; }
    bool IsActive() const override { return Active; }
    bool StartedByKey() const override { return ByKey; }
    const TQyrEventScriptList& ActivePageScript() const override { return Page; }
    void UpdateFacing() override { ++FacingUpdates; }
    void ClearLock() override { ++Unlocks; }

    int32_t ID;
    bool Request = false;
    bool Active = true;
    bool ByKey = false;
    TQyrEventScriptList Page;
    int32_t FacingUpdates = 0;
    int32_t Unlocks = 0;
};

class TTestMapLink : public TQyrScriptMapLink {
public:
    int32_t EventCount() const override { return static_cast<int32_t>(Events.size()); }
    TQyrScriptEventLink& EventAt(int32_t index) override { return *Events[index]; }
    TQyrScriptEventLink* FindEvent(int32_t id) override {
        for (auto& event : Events)
            if (event->ID == id) return event.get();
        return nullptr;
    }
    void RefreshPages() override { ++Refreshes; }
    bool ForcedMoveRunning() const override { return Moving; }

    TTestEventLink& Add(int32_t id) {
        Events.push_back(std::make_unique<TTestEventLink>(id));
        return *Events.back();
    }

    std::vector<std::unique_ptr<TTestEventLink>> Events;
    bool Moving = false;
    int32_t Refreshes = 0;
};

class TTestPartyLink : public TQyrScriptPartyLink {
public:
    bool VehicleChanging() const override { return Changing; }
    void CancelMoveRoute() override { ++RouteCancels; }
    int32_t MapSaveCounter() const override { return MapCounter; }
    int32_t DatabaseSaveCounter() const override { return DbCounter; }
    bool Changing = false;
    int32_t MapCounter = 0;
    int32_t DbCounter = 0;
    int32_t RouteCancels = 0;
};

// One logged line: the frame it ran in and its p0.
using TLogEntry = std::pair<int32_t, int32_t>;

class ScripterTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameFolder = Folder.Path();
        GameInput = &Input;
        Data = std::make_unique<TQyrgSaveData>();
        Data->ResetAll();
        ScriptLinks.Message = &Message;
        ScriptLinks.Map = &Map;
        Table = ScriptCommands();
        AddTestCommands();
        GameScripter->Commands = &Table;
        UseTestTable();
    }
    void TearDown() override {
        CurrentMap = nullptr;
        ScriptLinks = TQyrScriptLinks();
        Data.reset();
        GameInput = nullptr;
        GameFolder.clear();
    }

    // A map file in play as CurrentMap (until the test ends), with the tile
    // set that a load of the run-time map applies.
    TQyrMap& EnterMap(int32_t id) {
        DbChipSet->FindOrAddItem(1);
        MapInPlay = std::make_unique<TQyrMap>(id);
        MapInPlay->ChipSetID = 1;
        CurrentMap = MapInPlay.get();
        return *MapInPlay;
    }
    std::unique_ptr<TQyrMap> MapInPlay;
    // The party on map id of the game folder (a plain map, in play as
    // CurrentMap), as a save needs it; a change of the map is written with
    // test::WriteMapFile.
    TQyrMap& PartyOnMap(int32_t id) {
        TQyrMap& map = EnterMap(id);
        test::WritePartyMap(map, Folder.Path());
        GameParty->MapID = id;
        return map;
    }

    // The common events' interpreters take the test table too.
    void UseTestTable() {
        for (int32_t i = 0; i < GameCommonEvent->Count(); ++i)
            GameCommonEvent->ItemByIndex(i)->Interpreter->Commands = &Table;
    }

    // A database common event; the run-time list is made again.
    TQyrCommonEventItem& CommonEvent(int32_t id, uint8_t trigger, TQyrEventScriptList script,
                                     int32_t switchID = 0) {
        TQyrCommonEventItem& item = *DbCommonEvent->FindOrAddItem(id);
        item.Trigger = trigger;
        item.UseSwitch = switchID > 0 ? 1 : 0;
        item.SwitchID = switchID > 0 ? switchID : 1;
        item.Script.Assign(script);
        GameCommonEvent->Reset();
        UseTestTable();
        return item;
    }

    // The field scene's order for the interpreters: common events, the
    // parallel map events, then the foreground; then the frame counts.
    void FieldFrame(std::initializer_list<TQyrgRegularScripter*> parallel = {}) {
        GameCommonEvent->UpdateParallel();
        for (TQyrgRegularScripter* scripter : parallel)
            scripter->Update();
        GameScripter->UpdateField();
        ++FrameNumber;
    }

    // Sets a newly pressed (and held) key set for the next frame.
    void Keys(TInputButtons triggered) {
        Input.Triggered.store(triggered);
        Input.Pressed.store(triggered);
    }

    std::unique_ptr<TQyrgRegularScripter> Parallel(int32_t eventID, TQyrEventScriptList script) {
        auto scripter = std::make_unique<TQyrgRegularScripter>();
        scripter->Commands = &Table;
        scripter->Start(eventID, script);
        return scripter;
    }

    std::vector<int32_t> Logged() const {
        std::vector<int32_t> values;
        for (const TLogEntry& entry : Log)
            values.push_back(entry.second);
        return values;
    }

    TScratchFolder Folder;
    TTestPlatform Platform;
    TMultiInput Input{Platform.Services};
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
    TTestMessageLink Message;
    TTestMapLink Map;
    TTestPartyLink Party;
    TQyrCommandTable Table;
    int32_t FrameNumber = 0;
    std::vector<TLogEntry> Log;
    TQyrBranchResultRef LastRef;
    // Transfers: those requested by parallel scripts, those carried out.
    int32_t TransfersRequested = 0;
    int32_t TransfersDone = 0;

private:
    void AddTestCommands() {
        Table.Set(kLog, [this](TQyrgBaseScripter&, TQyrgScriptData&, const TQyrEventScriptLine& l) {
            Log.emplace_back(FrameNumber, l.GetParam(0));
        });
        Table.Set(kWait, [](TQyrgBaseScripter& s, TQyrgScriptData&, const TQyrEventScriptLine& l) {
            s.WaitFrames = l.GetParam(0) * 6;
        });
        Table.Set(kCall, [](TQyrgBaseScripter& s, TQyrgScriptData&, const TQyrEventScriptLine& l) {
            s.PushCommonEvent(l.GetParam(0));
        });
        Table.Set(kAnswer,
                  [this](TQyrgBaseScripter& s, TQyrgScriptData& f, const TQyrEventScriptLine& l) {
                      LastRef = s.BranchResultRef(f, l.Indent);
                      LastRef.Write(static_cast<uint8_t>(l.GetParam(0)));
                  });
        Table.Set(kBranch,
                  [](TQyrgBaseScripter& s, TQyrgScriptData& f, const TQyrEventScriptLine& l) {
                      s.TakeBranch(f, l, static_cast<uint8_t>(l.GetParam(0)));
                  });
        Table.Set(kTransfer,
                  [this](TQyrgBaseScripter& s, TQyrgScriptData&, const TQyrEventScriptLine&) {
                      if (s.IsParallel()) {
                          ++TransfersRequested;
                          s.StopForFrame();
                      } else {
                          ++TransfersDone;
                          s.ForgetMapEvents();
                      }
                  });
        Table.Set(kWaitMoves, [](TQyrgBaseScripter& s, TQyrgScriptData&,
                                 const TQyrEventScriptLine&) { s.WaitAllMoves = 1; });
        Table.Set(kKeyInput,
                  [](TQyrgBaseScripter& s, TQyrgScriptData&, const TQyrEventScriptLine& l) {
                      s.KeyVariable = l.GetParam(0);
                      s.KeyDirections = 1;
                      s.KeyDecision = 1;
                      s.KeyTimeOn = l.GetParam(1) ? 1 : 0;
                      s.KeyTimeVariable = l.GetParam(2);
                      s.KeyTimeFrames = 0;
                      s.KeyInputWait = 1;
                  });
        Table.Set(kWaitAnyKey, [](TQyrgBaseScripter& s, TQyrgScriptData&,
                                  const TQyrEventScriptLine&) { s.WaitAnyKey = 1; });
    }
};

} // namespace kivo::test
