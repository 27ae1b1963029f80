#include "game/QGD_ScriptCommands1.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "game/FieldSceneLink.h"
#include "game/QGD_Character.h"
#include "game/QGD_Monster.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/Sonvera.h"
#include "platform/Exceptions.h"
#include "platform/Random.h"

namespace kivo {

namespace {

using TLine = TQyrEventScriptLine;

int32_t P(const TLine& line, int32_t index) {
    return line.GetParam(index);
}

int32_t Var(int32_t n) {
    return GameSystem ? GameSystem->GetVariable(n) : 0;
}

void RefreshPages() {
    if (ScriptLinks.Map) ScriptLinks.Map->RefreshPages();
}

bool OnField() {
    return GameSystem && GameSystem->Scene == scField;
}

// On the map, the field scene ends the game when the whole party is dead.
void CheckGameOver() {
    if (OnField() && FieldSceneLink) FieldSceneLink->CheckGameOver();
}

int32_t ClampToVariables(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, MinScriptValue, MaxScriptValue));
}

TQyrgPartyInfo& Party() {
    Assert(GamePartyInfo != nullptr, "QGD_ScriptCommands1", __LINE__);
    return *GamePartyInfo;
}

// A uniform integer between the two bounds, both included, in either order.
int32_t RandomBetween(int32_t a, int32_t b) {
    const int64_t low = std::min(a, b);
    const int64_t span = int64_t{std::max(a, b)} - low + 1;
    const int64_t n = std::min<int64_t>(span, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(low + Random(static_cast<int32_t>(n)));
}

// ---- messages ----

// The lines a message box holds.
constexpr int32_t BoxLines = 4;

const TLine* LineAt(const TQyrgScriptData& frame, int32_t index) {
    if (index < 0 || index >= frame.Lines.GetCount()) return nullptr;
    return frame.Lines.GetLine(index);
}

// The choice branch lines of the choices line at index: the lines of its
// indent that follow it, up to the first line of that indent that is not a
// choice branch (or not one of choices 0..3 when only those count).
std::vector<const TLine*> ChoiceBranches(const TQyrgScriptData& frame, int32_t index,
                                         bool choicesOnly) {
    std::vector<const TLine*> branches;
    const int32_t indent = frame.Lines.GetLine(index)->Indent;
    for (const TLine* next = LineAt(frame, ++index); next; next = LineAt(frame, ++index)) {
        if (next->Indent != indent) continue;
        if (next->Code != ecChoiceBranch) break;
        if (choicesOnly && (next->GetParam(0) < 0 || next->GetParam(0) > 3)) break;
        branches.push_back(next);
    }
    return branches;
}

// The choices of the line at index fit into the box beside its lines.
bool ChoicesFit(const TQyrgScriptData& frame, int32_t index, int32_t boxLines) {
    int32_t choices = static_cast<int32_t>(ChoiceBranches(frame, index, false).size());
    if (frame.Lines.GetLine(index)->GetParam(0) == 5) --choices;
    return choices + boxLines <= BoxLines;
}

// A fresh box unless one is open (the choices or the number join it).
void StartUnlessOpen(TQyrScriptMessageLink& message) {
    if (message.IsVisible() && message.CloseStage() == 0) return;
    if (GameSystem) GameSystem->FaceShown = 1;
    message.Start();
}

// ecShowChoices, for the line at index of the frame.
void ShowChoices(TQyrgBaseScripter& scripter, TQyrgScriptData& frame, int32_t index) {
    TQyrScriptMessageLink* message = ScriptLinks.Message;
    if (!message) return;
    const TLine& line = *frame.Lines.GetLine(index);
    StartUnlessOpen(*message);
    for (const TLine* choice : ChoiceBranches(frame, index, true))
        message->AddChoice(choice->Text);
    message->SetChoiceAnswer(P(line, 0), scripter.BranchResultRef(frame, line.Indent));
    scripter.MessageWait = 1;
}

// ecInputNumber
void InputNumber(TQyrgBaseScripter& scripter, const TLine& line) {
    TQyrScriptMessageLink* message = ScriptLinks.Message;
    if (!message) return;
    StartUnlessOpen(*message);
    message->SetNumberInput(P(line, 0), P(line, 1));
    scripter.MessageWait = 1;
}

// ecShowMessage: the text and the message lines that follow it; a choice or a
// number input that follows at once joins the box when it fits.
void CommandShowMessage(TQyrgBaseScripter& scripter, TQyrgScriptData& frame, const TLine& line) {
    TQyrScriptMessageLink* message = ScriptLinks.Message;
    if (message) {
        if (GameSystem) GameSystem->FaceShown = 1;
        message->Start();
        message->AddLine(line.Text);
    }
    for (const TLine* next = LineAt(frame, frame.Position); next && next->Code == ecMessageLine;
         next = LineAt(frame, frame.Position)) {
        if (message) message->AddLine(next->Text);
        ++frame.Position;
    }
    if (!message) return;
    scripter.MessageWait = 1;
    const TLine* next = LineAt(frame, frame.Position);
    if (!next) return;
    if (next->Code == ecShowChoices && ChoicesFit(frame, frame.Position, message->LineCount())) {
        ++frame.Position;
        ShowChoices(scripter, frame, frame.Position - 1);
    } else if (next->Code == ecInputNumber && message->LineCount() < BoxLines) {
        ++frame.Position;
        InputNumber(scripter, *next);
    }
}

// ecMessageOptions
void CommandMessageOptions(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    if (!GameSystem) return;
    GameSystem->MessageTransparent = P(line, 0);
    GameSystem->MessagePosition = P(line, 1);
    GameSystem->MessageAvoidHero = static_cast<uint8_t>(P(line, 2));
    GameSystem->MoveDuringEvents = static_cast<uint8_t>(P(line, 3));
}

// ecSelectFace: an empty name removes the face.
void CommandSelectFace(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    if (!GameSystem) return;
    GameSystem->FaceName = line.Text;
    GameSystem->FaceIndex = P(line, 0);
    GameSystem->FaceRight = P(line, 1);
    GameSystem->FaceMirror = static_cast<uint8_t>(P(line, 2));
    GameSystem->LoadFace();
}

// ecShowChoices
void CommandShowChoices(TQyrgBaseScripter& scripter, TQyrgScriptData& frame, const TLine&) {
    ShowChoices(scripter, frame, frame.Position - 1);
}

// ecInputNumber
void CommandInputNumber(TQyrgBaseScripter& scripter, TQyrgScriptData&, const TLine& line) {
    InputNumber(scripter, line);
}

// ecChoiceBranch: the branch of the choice p0 (4 the cancel branch).
void CommandChoiceBranch(TQyrgBaseScripter& scripter, TQyrgScriptData& frame, const TLine& line) {
    const int32_t choice = P(line, 0);
    scripter.TakeBranch(frame, line,
                        choice >= 0 && choice < BranchNone ? static_cast<uint8_t>(choice)
                                                           : BranchNone);
}

// ecMessageLine alone: its message took it already.
void CommandMessageLine(TQyrgBaseScripter&, TQyrgScriptData&, const TLine&) {}

// ---- switches, variables, timers, gold, items, party ----

// The numbers a switch or variable command writes: first := p1 (variable p1
// with p0 = 2), last := p2 with p0 = 1, else first; cut to 1..limit. Empty
// when last < first.
struct TNumberRange {
    int32_t First = 1;
    int32_t Last = 0;
};

TNumberRange TargetNumbers(const TLine& line, int32_t limit) {
    const int32_t kind = P(line, 0);
    const int32_t first = kind == 2 ? Var(P(line, 1)) : P(line, 1);
    const int32_t last = kind == 1 ? P(line, 2) : first;
    return {std::max(first, 1), std::min(last, limit)};
}

// ecControlSwitches
void CommandControlSwitches(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    const int32_t operation = P(line, 3);
    const TNumberRange range = TargetNumbers(line, TQyrgSystem::MaxSwitchID);
    if (GameSystem && operation >= 0 && operation <= 2) {
        for (int32_t n = range.First; n <= range.Last; ++n) {
            const uint8_t value = operation == 0   ? 1
                                  : operation == 1 ? 0
                                                   : (GameSystem->GetSwitch(n) != 0 ? 0 : 1);
            GameSystem->SetSwitch(n, value);
        }
    }
    RefreshPages();
}

// A value of an actor for the variable command.
int32_t ActorValue(int32_t actorID, int32_t which) {
    const TQyrgPlayerItem& actor = *GamePlayer->ItemByID(actorID);
    switch (which) {
    case 0:
        return actor.GetLevel();
    case 1:
        return actor.GetExp();
    case 2:
        return actor.HP;
    case 3:
        return actor.SP;
    case 4:
        return actor.GetMaxHP();
    case 5:
        return actor.GetMaxSP();
    case 6:
        return actor.GetAttack();
    case 7:
        return actor.GetDefense();
    case 8:
        return actor.GetSpirit();
    case 9:
        return actor.GetAgility();
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        return actor.GetEquipment(which - 10);
    default:
        return 0;
    }
}

// A value of the enemy at a 0-based position of the battle being fought for
// the variable command.
int32_t EnemyValue(int32_t index, int32_t which) {
    if (!GameMonster) return 0;
    const TQyrgMonsterItem& enemy = *GameMonster->ItemByIndex(index);
    switch (which) {
    case 0:
        return enemy.HP;
    case 1:
        return enemy.SP;
    case 2:
        return enemy.GetMaxHP();
    case 3:
        return enemy.GetMaxSP();
    case 4:
        return enemy.GetAttack();
    case 5:
        return enemy.GetDefense();
    case 6:
        return enemy.GetSpirit();
    case 7:
        return enemy.GetAgility();
    default:
        return 0;
    }
}

// The game's counters and the like for the variable command.
int32_t OtherValue(int32_t which) {
    const TQyrgPartyInfo& party = Party();
    switch (which) {
    case 0:
        return party.Gold;
    case 1:
        return party.Timer1Seconds();
    case 2:
        return party.MemberCount;
    case 3:
        return GameSystem ? GameSystem->SavesMade : 0;
    case 4:
        return party.BattleCount;
    case 5:
        return party.DefeatCount;
    case 6:
        return party.EscapeCount;
    case 7:
        return party.VictoryCount;
    case 8:
        return SonveraGetMusicPosition();
    case 9:
        return party.Timer2Seconds();
    default:
        return 0;
    }
}

// A value of a map character for the variable command; the facing as a
// keypad number.
int32_t CharacterValue(const TQyrgBaseScripter& scripter, const TQyrgScriptData& frame,
                       int32_t reference, int32_t which) {
    const TQyrgCharacter* character = scripter.GetCharacter(reference, frame);
    if (!character) return 0;
    static constexpr int32_t Keypad[8] = {8, 6, 2, 4, 9, 3, 1, 7};
    switch (which) {
    case 0:
        return character->MapID;
    case 1:
        return character->X;
    case 2:
        return character->Y;
    case 3:
        return character->Facing < 8 ? Keypad[character->Facing] : 0;
    case 4:
        return character->ScreenX();
    case 5:
        return character->ScreenY();
    default:
        return 0;
    }
}

// The operand of the variable command, read afresh for every variable.
int32_t VariableOperand(const TQyrgBaseScripter& scripter, const TQyrgScriptData& frame,
                        const TLine& line) {
    const int32_t a = P(line, 5);
    const int32_t b = P(line, 6);
    switch (P(line, 4)) {
    case 0:
        return a;
    case 1:
        return Var(a);
    case 2:
        return Var(Var(a));
    case 3:
        return RandomBetween(a, b);
    case 4:
        if (b == 0) return Party().ItemCount(a);
        if (b == 1) return Party().EquippedCount(a);
        return 0;
    case 5:
        return ActorValue(a, b);
    case 6:
        return CharacterValue(scripter, frame, a, b);
    case 7:
        return OtherValue(a);
    case 8:
        return EnemyValue(a, b);
    default:
        return 0;
    }
}

// ecControlVariables
void CommandControlVariables(TQyrgBaseScripter& scripter, TQyrgScriptData& frame,
                             const TLine& line) {
    const int32_t operation = P(line, 3);
    const TNumberRange range = TargetNumbers(line, TQyrgSystem::MaxVariableID);
    for (int32_t v = range.First; GameSystem && v <= range.Last; ++v) {
        int64_t operand = VariableOperand(scripter, frame, line);
        int64_t x = GameSystem->GetVariable(v);
        if ((operation == 4 || operation == 5) && operand == 0) operand = 1;
        switch (operation) {
        case 0:
            x = operand;
            break;
        case 1:
            x += operand;
            break;
        case 2:
            x -= operand;
            break;
        case 3:
            x *= operand;
            break;
        case 4:
            x /= operand;
            break;
        case 5:
            x %= operand;
            break;
        default:
            break;
        }
        GameSystem->SetVariable(v, ClampToVariables(x));
    }
    RefreshPages();
}

// ecTimerOperation
void CommandTimerOperation(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    const int32_t timer = P(line, 5) == 0 ? 0 : 1;
    switch (P(line, 0)) {
    case 0:
        if (P(line, 1) == 0)
            Party().SetTimer(timer, P(line, 2));
        else if (P(line, 1) == 1)
            Party().SetTimer(timer, Var(P(line, 2)));
        break;
    case 1:
        Party().StartTimer(timer, P(line, 3) != 0, P(line, 4) != 0);
        break;
    case 2:
        Party().StopTimer(timer);
        break;
    default:
        break;
    }
    RefreshPages();
}

// ecChangeGold
void CommandChangeGold(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    const int32_t amount = ScriptOperand(line, 1, 2);
    if (P(line, 0) == 0)
        Party().GainGold(amount);
    else if (P(line, 0) == 1)
        Party().LoseGold(amount);
}

// ecChangeItems
void CommandChangeItems(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    const int32_t item = ScriptOperand(line, 1, 2);
    const int32_t count = ScriptOperand(line, 3, 4);
    if (P(line, 0) == 0 || P(line, 0) == 1) {
        // An item that does not exist raises the item table's error.
        Assert(DbItem != nullptr, "QGD_ScriptCommands1", __LINE__);
        DbItem->ItemByID(item);
        if (P(line, 0) == 0)
            Party().GainItem(item, count);
        else
            Party().LoseItem(item, count);
    }
    RefreshPages();
}

// The battle scene while a battle is shown.
TQyrBattleSceneLink* BattleNow() {
    return GameSystem && GameSystem->Scene == scBattle ? BattleSceneLink : nullptr;
}

// ecChangePartyMembers
void CommandChangePartyMembers(TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
    TQyrBattleSceneLink* battle = BattleNow();
    // The ready heroes as actor IDs, so that they can be found again.
    std::array<int32_t, TQyrgPartyInfo::MaxMembers> ready{};
    if (battle) {
        for (int32_t i = 0; i < TQyrgPartyInfo::MaxMembers; ++i) {
            const TQyrgPlayerItem* member = Party().Member(battle->ReadyQueueEntry(i));
            ready[static_cast<size_t>(i)] = member ? member->ID : -1;
        }
    }
    const int32_t before = Party().MemberCount;
    const int32_t actor = ScriptOperand(line, 1, 2);
    if (P(line, 0) == 0) {
        Party().AddMember(actor);
        if (battle && GamePlayer) GamePlayer->ResetPositions();
    } else if (P(line, 0) == 1) {
        Party().RemoveMember(actor);
    }
    if (GameParty) GameParty->RefreshGraphic();
    RefreshPages();
    CheckGameOver();
    if (!battle) return;
    if (Party().MemberCount < before) {
        // The heroes still in the party move up; the last entry stays empty.
        int32_t w = 0;
        for (int32_t i = 0; i <= TQyrgPartyInfo::MaxMembers; ++i) {
            const int32_t id = i < TQyrgPartyInfo::MaxMembers ? ready[static_cast<size_t>(i)] : -1;
            int32_t index = -1;
            for (int32_t k = 0; id > 0 && k < Party().MemberCount; ++k)
                if (Party().Member(k)->ID == id) index = k;
            if (w >= TQyrgPartyInfo::MaxMembers) break;
            battle->SetReadyQueueEntry(w, index);
            if (index >= 0) ++w;
        }
    }
    battle->PartyChanged();
}

// ---- actor commands ----

// Runs the action on the line's target actors: p0 = 0 every party member in
// party order, 1 actor p1, any other value the actor whose ID is in variable
// p1; then the game-over check on the map.
template <class Action> void ForEachTargetActor(const TLine& line, Action action) {
    const int32_t who = P(line, 0);
    TQyrgPartyInfo& party = Party();
    if (party.MemberCount == 0 && who == 0) return;
    const int32_t passes = std::max(0, party.MemberCount - 1) + 1;
    for (int32_t i = 0; i < passes; ++i) {
        if (i >= 1 && who > 0) break;
        TQyrgPlayerItem* actor = who == 0   ? party.Member(i)
                                 : who == 1 ? GamePlayer->ItemByID(P(line, 1))
                                            : GamePlayer->ItemByID(Var(P(line, 1)));
        if (actor) action(*actor);
    }
    CheckGameOver();
}

// Registers an actor command whose action takes the actor and the line.
template <class Action> TQyrCommandHandler ActorCommand(Action action) {
    return [action](TQyrgBaseScripter&, TQyrgScriptData&, const TLine& line) {
        ForEachTargetActor(line, [&](TQyrgPlayerItem& actor) { action(actor, line); });
    };
}

// ecChangeExp
void ChangeExp(TQyrgPlayerItem& actor, const TLine& line) {
    const int32_t amount = ScriptOperand(line, 3, 4);
    if (P(line, 2) == 0)
        actor.AddExp(amount, P(line, 5) != 0);
    else if (P(line, 2) == 1)
        actor.RemoveExp(amount);
}

// ecChangeLevel
void ChangeLevel(TQyrgPlayerItem& actor, const TLine& line) {
    const int32_t amount = ScriptOperand(line, 3, 4);
    if (P(line, 2) == 0)
        actor.LevelUp(amount, P(line, 5) != 0);
    else if (P(line, 2) == 1)
        actor.LevelDown(amount);
}

// ecChangeParameters
void ChangeParameters(TQyrgPlayerItem& actor, const TLine& line) {
    const int32_t amount = ScriptOperand(line, 4, 5);
    if (P(line, 2) == 0)
        actor.ChangeParamModifier(P(line, 3), amount);
    else if (P(line, 2) == 1)
        actor.ChangeParamModifierNeg(P(line, 3), amount);
}

// ecChangeSkills
void ChangeSkills(TQyrgPlayerItem& actor, const TLine& line) {
    const int32_t skill = ScriptOperand(line, 3, 4);
    if (P(line, 2) != 0 && P(line, 2) != 1) return;
    // A skill that does not exist raises the skill table's error.
    Assert(DbSkill != nullptr, "QGD_ScriptCommands1", __LINE__);
    DbSkill->ItemByID(skill);
    if (P(line, 2) == 0)
        actor.LearnSkill(skill);
    else
        actor.ForgetSkill(skill);
}

// ecChangeEquipment
void ChangeEquipment(TQyrgPlayerItem& actor, const TLine& line) {
    if (P(line, 2) == 0) {
        const int32_t itemID = ScriptOperand(line, 3, 4);
        Assert(DbItem != nullptr, "QGD_ScriptCommands1", __LINE__);
        const TQyrItemItem& item = *DbItem->ItemByID(itemID);
        int32_t slot = item.GetEquipSlot();
        // A second weapon goes to the free other hand of an actor that can
        // hold two, when neither weapon needs both hands.
        if (item.IsWeapon() && actor.TwoWeapons != 0 && actor.GetEquipment(esWeapon) != 0 &&
            actor.GetEquipment(esShield) == 0 && !item.IsTwoHanded()) {
            const TQyrItemItem* held = DbItem->FindItem(actor.GetEquipment(esWeapon));
            if (!(held && held->IsTwoHanded())) slot = esShield;
        }
        actor.Equip(slot, itemID);
    } else if (P(line, 2) == 1) {
        if (P(line, 3) == 5) {
            for (int32_t slot = esWeapon; slot <= esAccessory; ++slot)
                actor.Unequip(slot);
        } else {
            actor.Unequip(P(line, 3));
        }
    }
    // The battler shows the weapons it now holds.
    if (GameSystem && GameSystem->Scene == scBattle) {
        const TQyrItemItem* second =
            DbItem ? DbItem->FindItem(actor.GetEquipment(esShield)) : nullptr;
        if (actor.GetEquipment(esWeapon) != 0 || (second && second->IsWeapon()))
            actor.BuildBattlerSheets();
    }
}

// ecChangeHP
void ChangeHP(TQyrgPlayerItem& actor, const TLine& line) {
    const int32_t amount = ScriptOperand(line, 3, 4);
    if (P(line, 2) == 0)
        actor.RecoverHP(amount);
    else if (P(line, 2) == 1)
        actor.DamageHPByEvent(amount, P(line, 5) != 0);
}

// ecChangeSP
void ChangeSP(TQyrgPlayerItem& actor, const TLine& line) {
    const int32_t amount = ScriptOperand(line, 3, 4);
    if (P(line, 2) == 0)
        actor.RecoverSP(amount);
    else if (P(line, 2) == 1)
        actor.LoseSP(amount);
}

// ecChangeCondition
void ChangeCondition(TQyrgPlayerItem& actor, const TLine& line) {
    if (P(line, 2) == 0)
        actor.AddCondition(P(line, 3));
    else if (P(line, 2) == 1)
        actor.RemoveCondition(P(line, 3));
}

// ecFullRecovery
void FullRecovery(TQyrgPlayerItem& actor, const TLine&) {
    actor.FullRecover();
}

// ecSimulatedAttack: the damage is worked out in 64 bits and kept within 0..9999999
// (far above any HP), so a large factor cannot wrap it into a heal.
void SimulatedAttack(TQyrgPlayerItem& actor, const TLine& line) {
    int64_t damage = int64_t{P(line, 2)} - int64_t{P(line, 3)} * actor.GetDefense() / 400 -
                     int64_t{P(line, 4)} * actor.GetSpirit() / 800;
    damage = std::clamp<int64_t>(damage, 0, MaxScriptValue);
    const int32_t variance = P(line, 5);
    if (variance > 0) {
        const int64_t h = std::max<int64_t>(1, damage * variance / 10);
        const int64_t n = std::min<int64_t>(h + 1, std::numeric_limits<int32_t>::max());
        damage += Random(static_cast<int32_t>(n)) - h / 2;
        damage = std::clamp<int64_t>(damage, 0, MaxScriptValue);
    }
    const int32_t amount = static_cast<int32_t>(damage);
    if ((P(line, 6) & 0xFF) != 0 && GameSystem) GameSystem->SetVariable(P(line, 7), amount);
    actor.DamageHP(amount, true);
}

// ecChangeClass
void ChangeClass(TQyrgPlayerItem& actor, const TLine& line) {
    actor.ChangeClass(P(line, 2), P(line, 3), P(line, 4), P(line, 5), P(line, 6) != 0);
}

// ecChangeBattleCommands
void ChangeBattleCommands(TQyrgPlayerItem& actor, const TLine& line) {
    actor.SetBattleCommand(P(line, 2), P(line, 3) != 0);
}

} // namespace

int32_t ScriptOperand(const TQyrEventScriptLine& line, int32_t kind, int32_t value) {
    switch (line.GetParam(kind)) {
    case 0:
        return line.GetParam(value);
    case 1:
        return Var(line.GetParam(value));
    default:
        return 0;
    }
}

void AddDataCommands(TQyrCommandTable& table) {
    table.Add({
        {ecChangeClass, cgNone, ActorCommand(ChangeClass)},
        {ecChangeBattleCommands, cgNone, ActorCommand(ChangeBattleCommands)},
        {ecShowMessage, cgMessage, CommandShowMessage},
        {ecMessageOptions, cgMessage, CommandMessageOptions},
        {ecSelectFace, cgMessage, CommandSelectFace},
        {ecShowChoices, cgMessage, CommandShowChoices},
        {ecInputNumber, cgMessage, CommandInputNumber},
        {ecControlSwitches, cgNone, CommandControlSwitches},
        {ecControlVariables, cgNone, CommandControlVariables},
        {ecTimerOperation, cgNone, CommandTimerOperation},
        {ecChangeGold, cgNone, CommandChangeGold},
        {ecChangeItems, cgNone, CommandChangeItems},
        {ecChangePartyMembers, cgNone, CommandChangePartyMembers},
        {ecChangeExp, cgNone, ActorCommand(ChangeExp)},
        {ecChangeLevel, cgNone, ActorCommand(ChangeLevel)},
        {ecChangeParameters, cgNone, ActorCommand(ChangeParameters)},
        {ecChangeSkills, cgNone, ActorCommand(ChangeSkills)},
        {ecChangeEquipment, cgNone, ActorCommand(ChangeEquipment)},
        {ecChangeHP, cgNone, ActorCommand(ChangeHP)},
        {ecChangeSP, cgNone, ActorCommand(ChangeSP)},
        {ecChangeCondition, cgNone, ActorCommand(ChangeCondition)},
        {ecFullRecovery, cgNone, ActorCommand(FullRecovery)},
        {ecSimulatedAttack, cgNone, ActorCommand(SimulatedAttack)},
        {ecMessageLine, cgNone, CommandMessageLine},
        {ecChoiceBranch, cgNone, CommandChoiceBranch},
    });
}

} // namespace kivo
