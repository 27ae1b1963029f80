// The run-time map events: the living form of the events of the current map
// file. Each shows the page whose conditions hold, moves by that page's move
// type, asks the foreground interpreter to run its script when its trigger
// fires and, for a parallel page, runs the script in an interpreter of its
// own every frame. The list is owned by GameMap, rebuilt on every change of
// map and saved inside record 111.
#pragma once

#include <cstdint>
#include <memory>

#include "data/Catalog.h"
#include "game/QGD_Character.h"
#include "game/QGD_Scripter.h"

namespace kivo {

class TQyrEventItem;
class TQyrEventPageItem;
class TQyrEventCondition;

// The page triggers; etNone stands for an event without a page.
enum TQyrEventTrigger : uint8_t {
    etActionKey = 0,
    etHeroTouch = 1,
    etEventTouch = 2,
    etAutoStart = 3,
    etParallel = 4,
    etNone = 5,
};

// The page move types.
enum TQyrMoveType : uint8_t {
    emStay = 0,
    emRandom = 1,
    emUpDown = 2,
    emLeftRight = 3,
    emTowardHero = 4,
    emAwayFromHero = 5,
    emOwnRoute = 6,
};

// Whether a page's conditions hold in the game state now.
bool PageConditionsHold(const TQyrEventCondition& condition);

class TQyrgEventItem : public TQyrgCharacter, public TQyrScriptEventLink {
public:
    explicit TQyrgEventItem(int32_t id);
    ~TQyrgEventItem() override;

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // The character's reset; the map event with this ID is looked up
    // (raising "Event script referenced an event that does not exist." when
    // the map has none), the event stands at its map position and takes the
    // page whose conditions hold.
    void Clear() override;
    // The inherited reading; then the map event again and the page. While
    // the record is read the page is chosen but its settings are not
    // taken: a value the record leaves out is its default, as it was when
    // written, not the page's. A forced route that runs gives back the
    // page's frequency when it ends.
    void LoadFromStream(TStream& stream) override;

    void RefreshPage();
    // Asks the foreground interpreter to run the page's script.
    void Start();
    // Event touch on the event's own tile; true when it started.
    bool CheckTouchOnTile();
    // Event touch on the tile ahead after a blocked step; true when it started.
    bool CheckTouchAhead();
    // The active page's ID, 0 when none.
    int32_t GetPageIndex() const;
    // The active page's trigger, etNone when none.
    int32_t GetTrigger() const;
    bool HasPage() const { return Page != nullptr; }

    void UpdateFacing() override;
    void Move(int32_t direction) override;
    void UpdateStopped() override;
    void Update() override;
    void Draw(TNimbraBoard& board) override;

    // The interpreters' view of the event.
    int32_t EventID() const override { return ID; }
    bool StartRequested() const override { return StartRequest != 0; }
    void ClearStartRequest() override { StartRequest = 0; }
    bool IsActive() const override { return Active != 0; }
    bool StartedByKey() const override { return DecisionKeyStart != 0; }
    const TQyrEventScriptList& ActivePageScript() const override;
    void ClearLock() override { Started = 0; }

    TQyrEventItem* MapEvent = nullptr;
    TQyrEventPageItem* Page = nullptr;
    uint8_t StartRequest = 0;
    int32_t OwnRouteIndex = 0;
    uint8_t DecisionKeyStart = 0;
    std::unique_ptr<TQyrgRegularScripter> Interpreter;

private:
    void LookUpMapEvent();
    // The last page of the map event whose conditions hold; none when no
    // page holds.
    TQyrEventPageItem* ChoosePage() const;
    void AdoptPage(TQyrEventPageItem* page);

    uint8_t FReading = 0;
};

// The list of run-time events, ascending by ID (the class GameMap's event
// table uses). Its lookups raise "Event script referenced an event that does
// not exist." when the event is absent.
class TQyrgEvent {
public:
    static TQyrgEventItem* ItemByIndex(int32_t index);
    static TQyrgEventItem* ItemByID(int32_t id);
    // RefreshPage of every event in list order.
    static void RefreshPages();
    // The events read from a save are kept only when the map file is the
    // one the save was made on.
    static bool RestoreAllowed();
};

// The interpreters' link to the run-time events of GameMap.
TQyrScriptMapLink& MapEventLink();

} // namespace kivo
