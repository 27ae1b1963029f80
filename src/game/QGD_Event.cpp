/*
 * Runs the events of the current map: chooses each event's page, takes over its settings, moves
 * the event and raises start requests. A page is chosen by RefreshPage, which hands a changed one
 * to AdoptPage. Update then runs a parallel script and the inherited character update, while
 * UpdateStopped handles routes, triggers and the page's move type. Start only sets StartRequest
 * and Started; the interpreters read and clear them through the link classes. Events point into
 * CurrentMap's data, so that map must be loaded before they are made.
 */
#include "game/QGD_Event.h"

#include <algorithm>

#include "data/QD_Event.h"
#include "data/QD_Map.h"
#include "game/QGD_Map.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_System.h"
#include "media/RuntimeData.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

namespace {

const char* const MissingEvent = "Event script referenced an event that does not exist.";

bool ForegroundRunning() {
    return GameScripter && GameScripter->IsRunning();
}

// The casts to TQyrgEventItem in this code rest on this test: the list must have been set up to
// create that class.
bool OwnRows() {
    return GameMap && GameMap->Events.ItemClass == &CreateCatalogItem<TQyrgEventItem>;
}

// The tile one step from (x, y) in a direction, wrapped on looping axes.
void Ahead(int32_t x, int32_t y, int32_t direction, int32_t& tx, int32_t& ty) {
    // The sum is made in 64 bits and saturated, so a step from the largest coordinate does not
    // overflow. On an axis that does not loop the result may lie outside the map.
    tx = GameMap->WrapX(SaturateToInt32(int64_t{x} + DirectionDX(direction)));
    ty = GameMap->WrapY(SaturateToInt32(int64_t{y} + DirectionDY(direction)));
}

class TMapEventLink : public TQyrScriptMapLink {
public:
    int32_t EventCount() const override { return OwnRows() ? GameMap->Events.Count() : 0; }
    TQyrScriptEventLink& EventAt(int32_t index) override { return *TQyrgEvent::ItemByIndex(index); }
    TQyrScriptEventLink* FindEvent(int32_t id) override {
        if (!OwnRows()) return nullptr;
        return static_cast<TQyrgEventItem*>(GameMap->Events.FindItem(id));
    }
    void RefreshPages() override { TQyrgEvent::RefreshPages(); }
    // Looks at events, party and vehicles alike. A route that is done no longer counts, even while
    // ForcedActive is still set.
    bool ForcedMoveRunning() const override {
        if (!GameMap) return false;
        for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i) {
            const TQyrgCharacter* c = GameMap->GetCharacter(i);
            if (c && c->ForcedActive && !c->ForcedDone) return true;
        }
        return false;
    }
};

} // namespace

// Only conditions whose flag is set are tested, and one failure rejects the page; with no flags
// the page holds. Without GameSystem a switch counts as off and a variable as 0. A timer condition
// holds at or below its limit: with a limit of 10, 10 seconds passes and 11 does not.
bool PageConditionsHold(const TQyrEventCondition& c) {
    if ((c.Flags & ecSwitchA) && !(GameSystem && GameSystem->GetSwitch(c.SwitchA))) return false;
    if ((c.Flags & ecSwitchB) && !(GameSystem && GameSystem->GetSwitch(c.SwitchB))) return false;
    if ((c.Flags & ecVariable) &&
        !CompareValues(GameSystem ? GameSystem->GetVariable(c.VariableID) : 0, c.VariableValue,
                       c.Comparison, true))
        return false;
    if ((c.Flags & ecItem) && !(GamePartyInfo && GamePartyInfo->HasItem(c.ItemID))) return false;
    if ((c.Flags & ecActor) && !(GamePartyInfo && GamePartyInfo->HasMember(c.ActorID)))
        return false;
    if ((c.Flags & ecTimer1) && !(GamePartyInfo && GamePartyInfo->Timer1Seconds() <= c.Timer1Limit))
        return false;
    if ((c.Flags & ecTimer2) && !(GamePartyInfo && GamePartyInfo->Timer2Seconds() <= c.Timer2Limit))
        return false;
    return true;
}

// ---- the event ----

TQyrgEventItem::TQyrgEventItem(int32_t id)
    : TQyrgCharacter(id), Interpreter(std::make_unique<TQyrgRegularScripter>()) {
    // The full reset needs the interpreter, which exists from here on. It raises the missing event
    // error when the map has no event with this ID, so such a row cannot be constructed.
    Clear();
}

TQyrgEventItem::~TQyrgEventItem() = default;

void TQyrgEventItem::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    // The same definitions serve reading and writing. Codes not listed belong to the character and
    // must reach the base class, or its part of the record would be lost.
    switch (code) {
    case 101:
        data.DefineBoolean(&StartRequest, 0);
        break;
    case 102:
        data.DefineInteger(&OwnRouteIndex, 0);
        break;
    case 103:
        data.DefineBoolean(&DecisionKeyStart, 0);
        break;
    case 108:
        data.Define(Interpreter.get());
        break;
    default:
        TQyrgCharacter::DefineChunk(code, data, reading);
        break;
    }
}

void TQyrgEventItem::LookUpMapEvent() {
    MapEvent = CurrentMap ? CurrentMap->Events.FindItem(ID) : nullptr;
    if (!MapEvent) throw Exception(MissingEvent);
}

void TQyrgEventItem::Clear() {
    TQyrgCharacter::Clear();
    // The base constructor's reset runs before the interpreter exists.
    if (!Interpreter) return;
    // With no page set, GetPageIndex gives 0, so RefreshPage takes the chosen page's settings in
    // full instead of regarding it as unchanged.
    Page = nullptr;
    LookUpMapEvent();
    MapID = CurrentMap->ID;
    PlaceAt(MapEvent->X, MapEvent->Y);
    StartRequest = 0;
    OwnRouteIndex = 0;
    DecisionKeyStart = 0;
    if (FReading)
        Page = ChoosePage();
    else
        RefreshPage();
}

void TQyrgEventItem::LoadFromStream(TStream& stream) {
    FReading = 1;
    ReadSettled([&] { TQyrgCharacter::LoadFromStream(stream); }, [this] { FReading = 0; });
    LookUpMapEvent();
    // The index comes from the file, and a negative one could not address a route command.
    OwnRouteIndex = std::max(OwnRouteIndex, 0);
    // If the page chosen during the reading still holds, this returns early and the values read
    // stay; a different page replaces them with its own settings.
    RefreshPage();
    // The record does not hold the frequency that a forced route gives back
    // when it ends: an event had its page's before the route began.
    if (ForcedActive && Page) SavedFrequency = std::clamp<int32_t>(Page->MoveFrequency, 1, 8);
}

int32_t TQyrgEventItem::GetPageIndex() const {
    return Page ? Page->ID : 0;
}

int32_t TQyrgEventItem::GetTrigger() const {
    // Trigger numbers beyond the known ones act as no trigger: a stored 9 becomes etNone.
    return Page ? std::min<int32_t>(Page->Trigger, etNone) : etNone;
}

const TQyrEventScriptList& TQyrgEventItem::ActivePageScript() const {
    static const TQyrEventScriptList empty;
    return Page ? Page->Script : empty;
}

// Goes from the highest page down and takes the first that holds. With three pages of which 1 and
// 2 hold, page 2 is returned.
TQyrEventPageItem* TQyrgEventItem::ChoosePage() const {
    if (MapEvent)
        for (int32_t n = MapEvent->Pages.Count(); n >= 1; --n) {
            // Pages are numbered 1..count: a gap raises the page lookup's error.
            TQyrEventPageItem* page = MapEvent->Pages.ItemByID(n);
            if (PageConditionsHold(page->Condition)) return page;
        }
    return nullptr;
}

void TQyrgEventItem::RefreshPage() {
    TQyrEventPageItem* chosen = ChoosePage();
    // Without a page the event stays in the list but can be walked through, is not drawn and has
    // no pending start.
    if (!chosen) {
        StartRequest = 0;
        Started = 0;
        Page = nullptr;
        Through = 1;
        return;
    }
    // A page that stays active is left alone, so its running interpreter, route position and any
    // graphic or speed changed since are kept.
    if (chosen->ID == GetPageIndex()) return;
    AdoptPage(chosen);
}

void TQyrgEventItem::AdoptPage(TQyrEventPageItem* page) {
    const TQyrEventPageItem* old = Page;
    Page = page;
    StartRequest = 0;
    Started = 0;
    GraphicName = page->CharsetName;
    GraphicIndex = page->CharsetIndex;
    const uint8_t direction = std::min<uint8_t>(page->Direction, drLeft);
    // The direction is taken only between steps, and only if the pages differ in direction or
    // pattern. An event that has turned thus keeps its direction when the new page has the same
    // pose.
    if (Remaining == 0 &&
        (!old || old->Direction != page->Direction || old->Pattern != page->Pattern)) {
        MoveDir = direction;
        Facing = direction;
    }
    const uint8_t anim = std::min<uint8_t>(page->AnimationType, caSpin);
    // Only these two types take the page's pattern; the others keep the pattern they had.
    if (anim == caFixedGraphic || anim == caSpin) Pattern = std::clamp(page->Pattern, 0, 3);
    Transparency = page->Transparent ? 3 : 0;
    Frequency = std::clamp(page->MoveFrequency, 1, 8);
    Layer = std::min<uint8_t>(page->Layer, clAbove);
    NoOverlap = page->BlockEvents ? 1 : 0;
    AnimType = anim;
    FacingLocked = (anim == caFixedNormal || anim == caFixedStepping || anim == caFixedGraphic);
    if (FacingLocked) Facing = direction;
    Speed = std::clamp(page->MoveSpeed, 1, 6);
    const int32_t wait = MoveWaitOf(Frequency);
    // Spreads random movers so they do not step together: with a wait of 40, a draw of 0 gives 3 *
    // 40 / 5 = 24 and a draw of 3 gives 48.
    if (page->MoveType == emRandom)
        MoveWait = (Random(4) + 3) * wait / 5;
    else if (page->MoveType == emOwnRoute)
        MoveWait = wait / 2;
    else
        MoveWait = wait;
    // Two pages with the same route commands share the position, so the route goes on across the
    // change instead of starting over.
    if (!old || !old->MoveRoute.SameCommands(page->MoveRoute)) OwnRouteIndex = 0;
    // Takes back the walk-through state RefreshPage sets while no page holds; a route's own
    // setting survives.
    Through = RouteThrough;
    // The interpreter may still hold the old page's script; clearing it lets Update start the new
    // page's.
    Interpreter->Clear();
}

void TQyrgEventItem::Start() {
    // A request already pending is not raised twice, and a script of one command or fewer has
    // nothing to run.
    if (!Active || StartRequest || !Page) return;
    if (Page->Script.GetCount() <= 1) return;
    StartRequest = 1;
    Started = 1;
    const int32_t trigger = GetTrigger();
    // For the key and touch triggers the event turns to look at the party. FaceToward works on
    // MoveDir, so the result is copied to Facing and the old MoveDir put back; otherwise the event
    // would walk off in the new direction.
    if (trigger <= etEventTouch && !FacingLocked && AnimType != caSpin && GameMap->Party) {
        const uint8_t keep = MoveDir;
        FaceToward(GameMap->Party->X, GameMap->Party->Y);
        Facing = MoveDir;
        MoveDir = keep;
    }
}

bool TQyrgEventItem::CheckTouchOnTile() {
    const TQyrgCharacter* party = GameMap->Party;
    // Events on the party's own layer are left out here; they are handled by CheckTouchAhead, from
    // the neighbouring tile.
    if (ForegroundRunning() || !party || party->X != X || party->Y != Y || Layer == clSame ||
        party->ForcedActive)
        return false;
    StopCount = 0;
    Start();
    DecisionKeyStart = 0;
    // True means the touch took place. Start may still have declined, for example for a script
    // with one command.
    return true;
}

bool TQyrgEventItem::CheckTouchAhead() {
    const TQyrgCharacter* party = GameMap->Party;
    if (ForegroundRunning() || !party || Layer != clSame) return false;
    int32_t tx = 0, ty = 0;
    Ahead(X, Y, MoveDir, tx, ty);
    if (party->X != tx || party->Y != ty) return false;
    StopCount = 0;
    Start();
    DecisionKeyStart = 0;
    return true;
}

void TQyrgEventItem::UpdateFacing() {
    if (!Page || AnimType == caSpin) return;
    TQyrgCharacter::UpdateFacing();
}

void TQyrgEventItem::Move(int32_t direction) {
    TQyrgCharacter::Move(direction);
    // Remaining still 0 after a move means the step was blocked, perhaps by the party standing
    // there.
    if (Remaining == 0 && GetTrigger() == etEventTouch) CheckTouchAhead();
}

void TQyrgEventItem::UpdateStopped() {
    if (!Page) return;
    RunForcedRoute();
    // The page is tested again, since the forced route may have ended with the event losing it.
    if (!Page) return;
    if (GetTrigger() == etAutoStart) {
        Start();
        DecisionKeyStart = 0;
    }
    if (Remaining > 0) return;
    if (GetTrigger() == etEventTouch) CheckTouchOnTile();
    const int32_t type = Page ? int32_t{Page->MoveType} : int32_t{emStay};
    // Started keeps the event in place from its start request until ClearLock. Move types above
    // emOwnRoute are treated as standing still.
    if (!Page || Started || ForcedActive || type == emStay || type > emOwnRoute ||
        StopCount < MoveWait ||
        (ForegroundRunning() && !(GameSystem && GameSystem->MoveDuringEvents)))
        return;
    const int32_t wait = MoveWaitOf(Frequency);
    const uint8_t saved = MoveDir;
    switch (type) {
    case emRandom: {
        // Draws 0 and 1 turn left, 2 and 3 right, 4 around, 5 to 7 go straight on, and 8 and 9
        // rest. Resting sets StopCount to a random value, so the pause varies in length; the lower
        // bound of 1 keeps the argument valid when MoveWait is 0.
        const int32_t r = Random(10);
        if (r <= 1)
            TurnLeft();
        else if (r <= 3)
            TurnRight();
        else if (r == 4)
            TurnAround();
        else if (r >= 8) {
            StopCount = Random(std::max(MoveWait, 1));
            return;
        }
        Move(MoveDir);
        break;
    }
    case emUpDown:
    case emLeftRight: {
        // An event facing off its axis, for instance after turning to the hero, is first brought
        // back onto it.
        if (type == emUpDown && MoveDir != drUp && MoveDir != drDown) MoveDir = drDown;
        if (type == emLeftRight && MoveDir != drLeft && MoveDir != drRight) MoveDir = drRight;
        Move(MoveDir);
        // A blocked event waits a while before it turns back: with a wait of 40, from a StopCount
        // of 60 on.
        if (Remaining == 0 && StopCount >= wait + 20) {
            TurnAround();
            Move(MoveDir);
        }
        break;
    }
    case emTowardHero:
    case emAwayFromHero:
        if (!IsOnScreen()) {
            FaceRandom();
        } else {
            // A draw of 0 turns at random, 1 keeps the direction, and the rest turn to or from the
            // hero. Off screen the direction is always random.
            const int32_t r = Random(10);
            if (r == 0)
                FaceRandom();
            else if (r >= 2) {
                if (type == emTowardHero)
                    FaceHero();
                else
                    FaceAwayFromHero();
            }
        }
        Move(MoveDir);
        break;
    case emOwnRoute:
        RunMoveRoute(Page->MoveRoute, OwnRouteIndex, false);
        // The route looks after its own position, so the retry handling below is skipped.
        return;
    default:
        return;
    }
    if (Remaining == 0) {
        // After a blocked step the old direction is restored and StopCount keeps growing, so the
        // step is tried again at the next call. With a wait of 40 this lasts up to a count of 99;
        // from 100, or once a start is requested, the new direction stays and the wait begins
        // anew.
        if (!StartRequest && StopCount < wait + 60) {
            MoveDir = saved;
            if (!FacingLocked) Facing = saved;
        } else {
            StopCount = 0;
        }
    } else {
        MoveWait = type == emRandom ? (Random(4) + 3) * wait / 5 : wait;
    }
}

void TQyrgEventItem::Update() {
    if (!Active || !Page || UpdatedThisFrame) return;
    if (GetTrigger() == etParallel) {
        // An idle interpreter is started again, which makes a parallel script repeat for as long
        // as its page holds.
        if (!Interpreter->IsRunning()) Interpreter->Start(ID, Page->Script);
        Interpreter->Update();
        // The script just run can change the conditions and take the page away; movement needs
        // one.
        if (!Page) return;
    }
    TQyrgCharacter::Update();
}

void TQyrgEventItem::Draw(TNimbraBoard& board) {
    if (Page) TQyrgCharacter::Draw(board);
}

// ---- the list ----

TQyrgEventItem* TQyrgEvent::ItemByIndex(int32_t index) {
    if (!OwnRows() || index < 0 || index >= GameMap->Events.Count()) throw Exception(MissingEvent);
    return static_cast<TQyrgEventItem*>(GameMap->Events.Items[static_cast<size_t>(index)].get());
}

TQyrgEventItem* TQyrgEvent::ItemByID(int32_t id) {
    TCatalogItem* item = OwnRows() ? GameMap->Events.FindItem(id) : nullptr;
    if (!item) throw Exception(MissingEvent);
    return static_cast<TQyrgEventItem*>(item);
}

void TQyrgEvent::RefreshPages() {
    if (!OwnRows()) return;
    for (int32_t i = 0; i < GameMap->Events.Count(); ++i)
        static_cast<TQyrgEventItem*>(GameMap->Events.Items[static_cast<size_t>(i)].get())
            ->RefreshPage();
}

bool TQyrgEvent::RestoreAllowed() {
    return SavedMapMatches();
}

TQyrScriptMapLink& MapEventLink() {
    // One link serves all callers. It holds no state and looks at GameMap on each call, so it
    // stays usable when the map changes.
    static TMapEventLink link;
    return link;
}

} // namespace kivo
