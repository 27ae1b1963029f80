// The demo game played from New Game to its ending by keys alone: the town
// (the chest behind the counter, a herb bought, a night at the inn, the
// leader's name written in the town book), the meadow and the airship, the
// cave (its levers and door, the save crystal, the chest), the battles with
// the bat and the guardian, to daylight and back to the title. Checkpoints
// along the way hold the map, the position, the party, the gold, the items
// and the switches; after each battle, the experience it gave. The game is
// saved through the save scene at the crystal; a second test plays to that
// save, then continues from it on the title and plays on to the ending.
// The two tests run apart, so that they may run at the same time.
//
// The steps wait for what the player shows (the scene, the message box, the
// hero standing on a tile) rather than for fixed frames, so that the timing
// of a scene may change without breaking the run; a step that waits too
// long stops the run and names itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SceneScenario.h"
#include "app/GameWindows.h"
#include "data/DataBaseObj.h"
#include "data/QD_Event.h"
#include "data/QD_EventScript.h"
#include "data/QD_Map.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "demo/DemoGame.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

constexpr int32_t Herb = 1;
constexpr int32_t Tonic = 2;
constexpr int32_t Town = 1, Meadow = 2, Cave = DemoCaveMap;
// The cave's switches: its levers, its chest, its guardian and its bat.
constexpr int32_t LeverA = 21, LeverB = 22, CaveChest = 23, Guardian = 24, BatBeaten = 25;
// What the cave's bat gives: experience to each hero standing, gold.
constexpr int32_t BatExp = 8, BatGold = 10;
// The town's chest and the shopkeeper's note after it.
constexpr int32_t TownChest = 1, TownNote = 2;

// What a checkpoint holds.
struct TCheckpoint {
    int32_t Map = 0;
    int32_t X = 0;
    int32_t Y = 0;
    std::vector<int32_t> Party;
    int32_t Gold = 0;
    int32_t Herbs = 0;
    int32_t Tonics = 0;
    std::vector<int32_t> SwitchesOn;
    bool operator==(const TCheckpoint&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TCheckpoint& c) {
    out << "map " << c.Map << " (" << c.X << ", " << c.Y << ") party";
    for (int32_t id : c.Party)
        out << ' ' << id;
    out << " gold " << c.Gold << " herbs " << c.Herbs << " tonics " << c.Tonics << " switches";
    for (int32_t s : c.SwitchesOn)
        out << ' ' << s;
    return out;
}

TCheckpoint CheckpointNow() {
    TCheckpoint c;
    c.Map = GameParty->MapID;
    c.X = GameParty->X;
    c.Y = GameParty->Y;
    for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
        c.Party.push_back(GamePartyInfo->Member(i)->ID);
    c.Gold = GamePartyInfo->Gold;
    c.Herbs = GamePartyInfo->ItemCount(Herb);
    c.Tonics = GamePartyInfo->ItemCount(Tonic);
    for (int32_t s : {TownChest, TownNote, 3, LeverA, LeverB, CaveChest, Guardian, BatBeaten})
        if (GameSystem->GetSwitch(s)) c.SwitchesOn.push_back(s);
    return c;
}

// A run of the demo driven by steps: each frame the first step is asked
// whether it is done (and may press keys meanwhile).
class TPlaythrough : public test::TSceneScenario {
public:
    using TTest = std::function<bool(int64_t frame)>;
    // Frames one step may take before the run gives up on it.
    static constexpr int64_t StepLimit = 1500;
    // Frames a battle may take.
    static constexpr int64_t BattleLimit = 12000;

    // Only the boards shown at the checkpoints are kept: the first one
    // presented at or after each checkpoint's frame.
    TPlaythrough() {
        Game.KeepBoard = [this](int64_t frame) {
            bool wanted = false;
            for (; BoardsTaken < CheckFrames.size() && CheckFrames[BoardsTaken] <= frame;
                 ++BoardsTaken)
                wanted = true;
            return wanted;
        };
    }

    void Add(const std::string& name, TTest test, int64_t limit = StepLimit) {
        Steps.push_back({name, std::move(test), limit});
    }

    // Plays the steps from frame from on; returns the frame the last one
    // finished (the program is asked to close then), or -1.
    int64_t Play(int64_t from, int64_t limit) {
        StepStart = from;
        Game.At(from, [this, from] { Tick(from); });
        Game.Run(limit);
        return Finished;
    }

    void Key(int64_t frame, int key) { Press(frame + 1, key); }

    // The hero stands on a tile, on the field, with no message open.
    static bool Idle() {
        return GameSystem->Scene == scField && GameParty->Remaining == 0 &&
               !MessageWindow->IsVisible();
    }

    // ---- steps ----

    void Until(const std::string& name, std::function<bool()> done) {
        Add(name, [done](int64_t) { return done(); });
    }
    void Wait(int64_t frames) {
        auto start = std::make_shared<int64_t>(-1);
        Add("wait", [start, frames](int64_t f) {
            if (*start < 0) *start = f;
            return f - *start >= frames;
        });
    }
    // A key, then a pause.
    void Tap(int key, int64_t pause = 6) {
        auto start = std::make_shared<int64_t>(-1);
        Add("key " + std::to_string(key), [this, start, key, pause](int64_t f) {
            if (*start < 0) {
                *start = f;
                Key(f, key);
            }
            return f - *start >= pause;
        });
    }
    // Steps of the hero (or of the vehicle it is in) in a direction; a
    // message that comes up on the way is read and closed.
    void Walk(int key, int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) {
            auto from = std::make_shared<std::pair<int32_t, int32_t>>(-1, -1);
            auto last = std::make_shared<int64_t>(-100);
            Add("walk " + std::to_string(key), [this, from, last, key](int64_t f) {
                if (from->first < 0 && Idle()) *from = {GameParty->X, GameParty->Y};
                if (from->first < 0) return false;
                const bool moved = GameParty->X != from->first || GameParty->Y != from->second;
                if (moved && GameParty->Remaining == 0) return true;
                if (!moved && f - *last > 8) {
                    *last = f;
                    if (MessageWindow->IsVisible())
                        Key(f, vkReturn);
                    else if (GameSystem->Scene == scField && GameParty->Remaining == 0)
                        Key(f, key);
                }
                return false;
            });
        }
    }
    // A turn on the spot toward something that stands in the way.
    void Face(int key, uint8_t direction) {
        auto last = std::make_shared<int64_t>(-100);
        Add("face", [this, last, key, direction](int64_t f) {
            if (Idle() && GameParty->Facing == direction) return true;
            if (Idle() && f - *last > 8) {
                *last = f;
                Key(f, key);
            }
            return false;
        });
    }
    // The decision key on the field; done once a message box opened.
    void Talk() {
        auto last = std::make_shared<int64_t>(-100);
        Add("talk", [this, last](int64_t f) {
            if (MessageWindow->IsVisible() || GameSystem->Scene != scField) return true;
            if (Idle() && f - *last > 20) {
                *last = f;
                Key(f, vkReturn);
            }
            return false;
        });
    }
    // The decision key on the field until done holds: a message that comes
    // up meanwhile (someone touching the hero) is closed, and the key is
    // pressed again, so that one standing in the way for a while only
    // delays it.
    void DecideUntil(const std::string& name, std::function<bool()> done) {
        auto last = std::make_shared<int64_t>(-100);
        Add(name, [this, last, done](int64_t f) {
            if (done()) return true;
            if ((Idle() || MessageWindow->IsVisible()) && f - *last > 20) {
                *last = f;
                Key(f, vkReturn);
            }
            return false;
        });
    }
    // Reads the message boxes that are open (each line into Read) and
    // closes them; done when no box has shown for a while.
    void ReadMessages() {
        auto quiet = std::make_shared<int64_t>(0);
        auto last = std::make_shared<int64_t>(-100);
        Add("read", [this, quiet, last](int64_t f) {
            if (!MessageWindow->IsVisible()) return ++*quiet > 20;
            *quiet = 0;
            for (const std::string& line : MessageWindow->Lines)
                Read.insert(line);
            if (f - *last > 30) {
                *last = f;
                Key(f, vkReturn);
            }
            return false;
        });
    }
    // A battle played by the decision key alone (each hero's attack on the
    // first target, the battle's messages closed); done back on the field.
    void Fight() {
        auto started = std::make_shared<bool>(false);
        auto last = std::make_shared<int64_t>(-100);
        Add(
            "fight",
            [this, started, last](int64_t f) {
                if (GameSystem->Scene == scBattle) *started = true;
                if (!*started) {
                    if (MessageWindow->IsVisible() && f - *last > 30) {
                        *last = f;
                        Key(f, vkReturn);
                    }
                    return false;
                }
                if (GameSystem->Scene == scField) return true;
                if (GameSystem->Scene == scBattle && f - *last > 4) {
                    *last = f;
                    Key(f, vkReturn);
                }
                return false;
            },
            BattleLimit);
    }
    // The experience of each hero now, for CheckExperience.
    void NoteExperience() {
        Until("the experience before", [this] {
            ExpBefore.clear();
            for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
                ExpBefore.push_back(GamePartyInfo->Member(i)->GetExp());
            return true;
        });
    }
    // Every hero still standing, with gain more experience than noted.
    void CheckExperience(const std::string& name, int32_t gain) {
        Until("the experience after " + name, [this, name, gain] {
            EXPECT_EQ(GamePartyInfo->MemberCount, static_cast<int32_t>(ExpBefore.size())) << name;
            for (size_t i = 0;
                 i < ExpBefore.size() && static_cast<int32_t>(i) < GamePartyInfo->MemberCount;
                 ++i) {
                const TQyrgPlayerItem& hero = *GamePartyInfo->Member(static_cast<int32_t>(i));
                EXPECT_GT(hero.HP, 0) << name << ": hero " << i;
                EXPECT_EQ(hero.GetExp(), ExpBefore[i] + gain) << name << ": hero " << i;
            }
            return true;
        });
    }
    void Check(const std::string& name, const TCheckpoint& expected) {
        Add("check " + name, [this, name, expected](int64_t f) {
            CheckFrames.push_back(f);
            EXPECT_EQ(CheckpointNow(), expected) << name;
            Checked.push_back(name);
            return true;
        });
    }

    std::set<std::string> Read;
    std::vector<std::string> Checked;
    std::vector<int64_t> CheckFrames;
    std::vector<int32_t> ExpBefore;

    // PNGs of the boards shown at the checkpoints, to look at.
    void SaveCheckpointBoards(const std::string& prefix) const {
        for (size_t i = 0; i < CheckFrames.size(); ++i)
            for (const test::TPresentedBoard& b : Game.Boards)
                if (b.Frame >= CheckFrames[i]) {
                    TNimbraBoard board(320, 240);
                    std::memcpy(board.GetBits(), b.Pixels->data(), 320 * 240 * sizeof(uint16_t));
                    test::WriteBoardPng(board, test::TestOutputDir() + "/" + prefix +
                                                   std::to_string(i) + ".png");
                    break;
                }
    }
    std::string Stuck;

private:
    struct TStep {
        std::string Name;
        TTest Test;
        int64_t Limit = StepLimit;
    };
    void Tick(int64_t f) {
        if (Steps.empty()) return;
        if (MessageWindow && MessageWindow->IsVisible())
            for (const std::string& line : MessageWindow->Lines)
                Read.insert(line);
        if (f - StepStart > Steps.front().Limit) {
            Stuck = Steps.front().Name + " (step " + std::to_string(Done) + ")";
            Close(f);
            return;
        }
        if (Steps.front().Test(f)) {
            Steps.pop_front();
            ++Done;
            StepStart = f;
            if (Steps.empty()) {
                Finished = f;
                Close(f);
                return;
            }
        }
        Game.At(f + 1, [this, f] { Tick(f + 1); });
    }
    void Close(int64_t f) {
        TPlatformEvent close;
        close.Kind = TEventKind::CloseRequest;
        Game.Post(f + 1, close);
    }
    std::deque<TStep> Steps;
    int64_t StepStart = 0;
    int32_t Done = 0;
    int64_t Finished = -1;
    size_t BoardsTaken = 0;
};

// The title's New Game press and Continue (the demo's title timing).
constexpr int64_t TitleReady = 172;
constexpr int64_t RunLimit = 40000;
// The lines every play to the ending reads.
const char* const EndingLines[] = {"Inside: a Tonic and 100 gold!",
                                   "The chest is empty.",
                                   "A bat swoops down!",
                                   "The Cave Guardian rises from the stone!",
                                   "The Guardian crumbles to dust.",
                                   "Daylight! The cave opens onto the sea.",
                                   "The End. Thank you for playing Kivo Quest!"};

// The victory texts of the bat's and the guardian's battles, whole: the
// victory word, then the experience and the gold as sentences (byte 1 is
// the narrow space, "\|" and "\." the message box's pauses).
std::vector<std::string> VictoryLines() {
    std::vector<std::string> lines{"Victory!\\|"};
    for (const auto& [exp, gold] : {std::pair{BatExp, BatGold}, {DemoGolemExp, DemoGolemGold}}) {
        lines.push_back(std::to_string(exp) + "\x01"
                                              "experience points gained.\\.");
        lines.push_back("The party found\x01" + std::to_string(gold) + "G.\\.");
    }
    return lines;
}

// From New Game: the town, the meadow, the airship, the cave's levers and
// the game saved into the first file at the crystal. name gets the name
// written in the town book.
void PlayToTheCrystal(TPlaythrough& s, std::string& name) {
    s.Press(TitleReady, vkReturn);
    s.Until("the field",
            [] { return GameSystem->Scene == scField && GameParty && GameParty->MapID == Town; });
    s.Wait(100);
    s.Check("new game", {Town, 10, 9, {1, 2}, 0, 0, 0, {}});
    // The chest behind the shop's counter: (16, 5), facing up.
    s.Walk(vkUp, 2);
    s.Walk(vkRight, 6);
    s.Walk(vkUp, 2);
    s.Face(vkUp, drUp);
    s.Talk();
    s.ReadMessages();
    s.Check("the town chest", {Town, 16, 5, {1, 2}, 50, 1, 0, {TownChest, TownNote}});
    // The shopkeeper at (14, 5): a herb for 10.
    s.Walk(vkLeft, 1);
    s.Face(vkLeft, drLeft);
    s.Talk();
    s.Until("the shop", [] { return GameSystem->Scene == scShop; });
    s.Wait(30);
    s.Tap(vkReturn); // buy
    s.Tap(vkReturn); // the herb
    s.Tap(vkReturn); // one
    s.Wait(40);
    s.Tap(vkEscape);
    s.Tap(vkEscape);
    s.Until("back from the shop", [] { return GameSystem->Scene == scField; });
    s.ReadMessages();
    s.Check("the shop", {Town, 15, 5, {1, 2}, 40, 2, 0, {TownChest, TownNote}});
    // The innkeeper at (12, 6), from (12, 7): a night for 20.
    s.Walk(vkDown, 2);
    s.Walk(vkLeft, 3);
    s.Face(vkUp, drUp);
    s.Talk();
    s.Wait(60);
    s.Tap(vkReturn); // stay
    s.ReadMessages();
    s.Check("the inn", {Town, 12, 7, {1, 2}, 20, 2, 0, {TownChest, TownNote}});
    // The scribe at (18, 8), from (18, 7): the first letter of the grid.
    s.Walk(vkRight, 6);
    s.Face(vkDown, drDown);
    s.Talk();
    s.ReadMessages();
    s.Until("the name entry", [] { return GameSystem->Scene == scName; });
    s.Wait(40);
    s.Tap(vkReturn);
    s.Tap(vkUp);
    s.Tap(vkLeft);
    s.Tap(vkReturn);
    s.Until("back from the name entry", [] { return GameSystem->Scene == scField; });
    s.ReadMessages();
    s.Until("the name", [&name] {
        name = GamePartyInfo->Member(0)->GetName();
        return true;
    });
    // Out through the house's door (5, 6) to the meadow.
    s.Walk(vkLeft, 13);
    s.Walk(vkUp, 1);
    s.Until("the meadow", [] { return TPlaythrough::Idle() && GameParty->MapID == Meadow; });
    s.Check("the meadow", {Meadow, 4, 10, {1, 2}, 20, 2, 0, {TownChest, TownNote}});
    // The airship at (12, 8); up, over the lake, down into the hollow.
    s.Walk(vkRight, 8);
    s.Walk(vkUp, 2);
    s.Tap(vkReturn);
    s.Until("aboard the airship",
            [] { return GameParty->Vehicle == vkAirship && GameShip3->Ascent == 0; });
    s.Wait(20);
    s.Walk(vkRight, 13);
    s.Walk(vkDown, 6);
    s.Tap(vkReturn);
    s.Until("landed", [] { return GameParty->Vehicle == vkNone && TPlaythrough::Idle(); });
    s.Check("landed", {Meadow, 25, 14, {1, 2}, 20, 2, 0, {TownChest, TownNote}});
    s.Walk(vkDown, 2);
    s.Until("the cave", [] { return TPlaythrough::Idle() && GameParty->MapID == Cave; });
    s.Check("the cave", {Cave, 2, 7, {1, 2}, 20, 2, 0, {TownChest, TownNote}});
    // The door at (9, 7) is shut until both levers are down.
    s.Walk(vkRight, 6);
    s.Talk();
    s.ReadMessages();
    s.Check("the shut door", {Cave, 8, 7, {1, 2}, 20, 2, 0, {TownChest, TownNote}});
    s.Walk(vkLeft, 4);
    s.Walk(vkUp, 4);
    s.Face(vkUp, drUp);
    s.Talk();
    s.ReadMessages();
    s.Check("the first lever", {Cave, 4, 3, {1, 2}, 20, 2, 0, {TownChest, TownNote, LeverA}});
    s.Walk(vkDown, 8);
    s.Face(vkDown, drDown);
    s.Talk();
    s.ReadMessages();
    s.Check("the second lever",
            {Cave, 4, 11, {1, 2}, 20, 2, 0, {TownChest, TownNote, LeverA, LeverB}});
    // The crystal at (6, 6): saved into the first file.
    s.Walk(vkUp, 4);
    s.Walk(vkRight, 2);
    s.Face(vkUp, drUp);
    s.Talk();
    s.ReadMessages();
    s.Until("the save list", [] { return GameSystem->Scene == scSaveFile; });
    s.Wait(40);
    s.Tap(vkReturn);
    s.Until("saved", [] { return TPlaythrough::Idle(); });
    s.Check("saved", {Cave, 6, 7, {1, 2}, 20, 2, 0, {TownChest, TownNote, LeverA, LeverB}});
}
constexpr size_t ChecksToTheCrystal = 11;

// From the crystal: the door, the chest, the bat's battle and the
// guardian's, each won by attacking, through where the guardian stood to
// daylight and the ending, back on the title.
void PlayToTheEnd(TPlaythrough& s, int32_t gold, int32_t herbs, const std::string& run) {
    const std::vector<int32_t> levers{TownChest, TownNote, LeverA, LeverB};
    s.Walk(vkRight, 6); // through the open door to (12, 7)
    s.Check(run + ": through the door", {Cave, 12, 7, {1, 2}, gold, herbs, 0, levers});
    s.Walk(vkUp, 4);
    s.Face(vkUp, drUp);
    s.Talk();
    s.ReadMessages();
    std::vector<int32_t> switches{TownChest, TownNote, LeverA, LeverB, CaveChest};
    gold += 100;
    s.Check(run + ": the cave's chest", {Cave, 12, 3, {1, 2}, gold, herbs, 1, switches});
    // The chest stays open: a second look finds it empty and gives nothing.
    s.Talk();
    s.ReadMessages();
    // The bat at (12, 11), from (12, 10).
    s.Walk(vkDown, 7);
    s.Face(vkDown, drDown);
    s.NoteExperience();
    s.Talk();
    s.Fight();
    s.Until("the bat's page done",
            [] { return TPlaythrough::Idle() && !GameScripter->IsRunning(); });
    switches.push_back(BatBeaten);
    gold += BatGold;
    s.Check(run + ": the bat beaten", {Cave, 12, 10, {1, 2}, gold, herbs, 1, switches});
    s.CheckExperience(run + ": the bat", BatExp);
    // The guardian at (15, 7), from (14, 7).
    s.Walk(vkUp, 3);
    s.Walk(vkRight, 2);
    s.Face(vkRight, drRight);
    s.NoteExperience();
    s.Talk();
    s.Fight();
    // Back on the map, the guardian's page goes on after its battle.
    s.Until("the guardian's last words",
            [&s] { return s.Read.count("The Guardian crumbles to dust.") > 0; });
    s.ReadMessages();
    switches.insert(switches.end() - 1, Guardian);
    gold += DemoGolemGold;
    s.Check(run + ": the guardian beaten", {Cave, 14, 7, {1, 2}, gold, herbs, 1, switches});
    s.CheckExperience(run + ": the guardian", DemoGolemExp);
    // Where it stood, the way is open.
    s.Walk(vkRight, 3);
    s.Check(run + ": past the guardian", {Cave, 17, 7, {1, 2}, gold, herbs, 1, switches});
    s.Walk(vkRight, 1);
    s.ReadMessages();
    s.Until("the title", [] { return GameSystem->Scene == scTitle; });
    s.Wait(30);
}
constexpr size_t ChecksToTheEnd = 5;

TEST(DemoPlaythrough, FromNewGameToTheEndingWithItsBattles) {
    TPlaythrough s;
    std::string name;
    PlayToTheCrystal(s, name);
    PlayToTheEnd(s, 20, 2, "new game");
    const int64_t end = s.Play(0, RunLimit);

    EXPECT_EQ(s.Stuck, "");
    EXPECT_GT(end, 0);
    EXPECT_EQ(s.Checked.size(), ChecksToTheCrystal + ChecksToTheEnd);
    for (const char* line :
         {"You found a Herb and 50 gold!", "Come again soon!", "Good morning! You look rested.",
          "The door is shut fast. Two levers hold it."})
        EXPECT_TRUE(s.Read.count(line)) << line;
    for (const char* line : EndingLines)
        EXPECT_TRUE(s.Read.count(line)) << line;
    for (const std::string& line : VictoryLines())
        EXPECT_TRUE(s.Read.count(line)) << line;
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "Ari");
    EXPECT_TRUE(s.Read.count(name + "... a fine name!"));
    s.SaveCheckpointBoards("demo_playthrough_");
}

TEST(DemoPlaythrough, ContinuedFromTheCrystalsSaveToTheEnding) {
    std::vector<uint8_t> save;
    {
        TPlaythrough first;
        std::string name;
        PlayToTheCrystal(first, name);
        EXPECT_GT(first.Play(0, RunLimit), 0);
        ASSERT_EQ(first.Stuck, "");
        ASSERT_EQ(first.Checked.size(), ChecksToTheCrystal);
        save = test::ReadFileBytes(first.Game.Folder.Path() + "Save01.qsd");
    }
    ASSERT_FALSE(save.empty());

    // Continue, the newest save, and on to the ending.
    TPlaythrough s;
    test::WriteFileBytes(s.Game.Folder.Path() + "Save01.qsd", save);
    s.Press(TitleReady, vkDown);
    s.Press(TitleReady + 8, vkReturn);
    s.Until("the load list", [] { return GameSystem->Scene == scSaveFile; });
    s.Wait(40);
    s.Tap(vkReturn);
    s.Until("loaded", [] { return TPlaythrough::Idle() && GameParty->MapID == Cave; });
    s.Check("loaded", {Cave, 6, 7, {1, 2}, 20, 2, 0, {TownChest, TownNote, LeverA, LeverB}});
    // The save was made before the battles: they are fought again.
    PlayToTheEnd(s, 20, 2, "continued");
    const int64_t end = s.Play(0, RunLimit);
    EXPECT_EQ(s.Stuck, "");
    EXPECT_GT(end, 0);
    EXPECT_EQ(s.Checked.size(), 1 + ChecksToTheEnd);
    for (const char* line : EndingLines)
        EXPECT_TRUE(s.Read.count(line)) << line;
    for (const std::string& line : VictoryLines())
        EXPECT_TRUE(s.Read.count(line)) << line;
    s.SaveCheckpointBoards("demo_continued_");
}

// The meadow's boat by keys: from the town's door to the lake's west shore,
// aboard from the land beside it, across the lake and down its east side,
// and ashore on its south bank; the boat stays where the party left it.
TEST(DemoPlaythrough, TheMeadowsBoatIsBoardedSailedAndLeft) {
    TPlaythrough s;
    s.Press(TitleReady, vkReturn);
    s.Until("the field",
            [] { return GameSystem->Scene == scField && GameParty && GameParty->MapID == Town; });
    s.Walk(vkUp, 2);
    s.Walk(vkLeft, 5);
    s.Walk(vkUp, 1);
    s.Until("the meadow", [] { return TPlaythrough::Idle() && GameParty->MapID == Meadow; });
    s.Check("the meadow", {Meadow, 4, 10, {1, 2}, 0, 0, 0, {}});
    s.Walk(vkRight, 9);
    s.Walk(vkDown, 3);
    s.Face(vkRight, drRight);
    s.Check("beside the boat", {Meadow, 13, 13, {1, 2}, 0, 0, 0, {}});
    s.Until("the boat beside", [] {
        EXPECT_EQ(GameShip1->MapID, Meadow);
        EXPECT_EQ(GameShip1->X, 14);
        EXPECT_EQ(GameShip1->Y, 13);
        return true;
    });
    s.DecideUntil("aboard", [] {
        return TPlaythrough::Idle() && GameParty->Aboard && GameParty->Vehicle == vkShip1;
    });
    s.Check("aboard", {Meadow, 14, 13, {1, 2}, 0, 0, 0, {}});
    s.Walk(vkRight, 8);
    s.Walk(vkDown, 4);
    s.Check("sailed", {Meadow, 22, 17, {1, 2}, 0, 0, 0, {}});
    s.Until("the boat carries the party", [] {
        EXPECT_EQ(GameParty->Vehicle, vkShip1);
        EXPECT_EQ(GameShip1->X, 22);
        EXPECT_EQ(GameShip1->Y, 17);
        return true;
    });
    s.DecideUntil("ashore", [] {
        return TPlaythrough::Idle() && !GameParty->Aboard && !GameParty->VehicleChanging();
    });
    s.Check("ashore", {Meadow, 22, 18, {1, 2}, 0, 0, 0, {}});
    s.Until("the boat left behind", [] {
        EXPECT_EQ(GameParty->Vehicle, vkNone);
        EXPECT_EQ(GameShip1->MapID, Meadow);
        EXPECT_EQ(GameShip1->X, 22);
        EXPECT_EQ(GameShip1->Y, 17);
        return true;
    });
    const int64_t end = s.Play(0, RunLimit);
    EXPECT_EQ(s.Stuck, "");
    EXPECT_GT(end, 0);
    EXPECT_EQ(s.Checked.size(), 5u);
    s.SaveCheckpointBoards("demo_boat_");
}

// The cave's battles start troops that the database has, and a beaten
// foe's page lets the hero by.
TEST(DemoPlaythrough, TheCaveBattlesStartTroopsOfTheDatabase) {
    test::TScratchFolder folder;
    MakeDemoGame(folder.Path());
    GameFolder = folder.Path();
    TQyrDataBase database;
    database.Load(folder.Path());
    TQyrMap cave(0);
    cave.LoadByID(Cave, folder.Path());
    std::vector<int32_t> troops;
    for (int32_t e = 0; e < cave.Events.Count(); ++e) {
        const TQyrEventItem& event = *cave.Events.GetItem(e);
        const TQyrEventPageItem& first = *event.Pages.GetItem(0);
        for (int32_t l = 0; l < first.Script.GetCount(); ++l)
            if (first.Script.GetLine(l)->Code == ecStartBattle) {
                troops.push_back(first.Script.GetLine(l)->GetParam(1));
                // Beaten, the foe is gone: its second page shows nothing.
                ASSERT_EQ(event.Pages.Count(), 2) << event.Name;
                EXPECT_EQ(event.Pages.GetItem(1)->CharsetName, "") << event.Name;
            }
    }
    EXPECT_EQ(troops, (std::vector<int32_t>{DemoCaveBatTroop, DemoGolemTroop}));
    for (int32_t troop : troops)
        EXPECT_NE(DbMonGroup->FindItem(troop), nullptr) << troop;
    // What the bat gives, as the playthrough expects it.
    int32_t exp = 0, gold = 0;
    if (const TQyrMonGroupItem* bats = DbMonGroup->FindItem(DemoCaveBatTroop))
        for (int32_t m = 0; m < bats->Members.Count(); ++m) {
            const TQyrMonsterItem* enemy = DbMonster->FindItem(bats->Members.GetItem(m)->EnemyID);
            ASSERT_NE(enemy, nullptr);
            exp += enemy->Exp;
            gold += enemy->Gold;
        }
    EXPECT_EQ(exp, BatExp);
    EXPECT_EQ(gold, BatGold);
    GameFolder.clear();
}

} // namespace
} // namespace kivo
