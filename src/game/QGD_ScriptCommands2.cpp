/*
 * Carries out the script commands that act on the game world: actors' looks, vehicles, transfers,
 * screen effects, pictures, movement, key input, sound, movies, map changes, battles, shops, inns
 * and the flow of a script. AddWorldCommands puts one row per command code into the interpreters'
 * table, and each handler receives the interpreter, the running frame and the script line.
 * Handlers read their operands by position from the line and act through global game objects or
 * scene links, most of which are checked for null first. Waiting is not done here: a handler
 * leaves a counter or flag on the interpreter and returns. Commands with several outcomes store a
 * result under the line's indent, and the branch rows later compare that result with their own
 * fixed value.
 */
#include "game/QGD_ScriptCommands2.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Event.h"
#include "data/QD_Ground.h"
#include "data/QD_Map.h"
#include "data/QD_Vocabulary.h"
#include "game/BattleStartLink.h"
#include "game/FieldSceneLink.h"
#include "game/QGD_Character.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "media/Sonvera.h"
#include "platform/Exceptions.h"

namespace kivo {

namespace {

using Line = TQyrEventScriptLine;
using Frame = TQyrgScriptData;
using Scripter = TQyrgBaseScripter;

// Raised by CallEvent when no map is loaded, since there is then no event list to search.
const char* const MissingEvent = "Event script referenced an event that does not exist.";
const char* const StackOverflow = "Event call stack overflow.";

// Shorthand for one numbered operand. What an index means depends on the command, and several
// commands gained operands at the end, so handlers check ParamCount before they read those.
int32_t P(const Line& line, int32_t index) {
    return line.GetParam(index);
}

// Without a game system each variable reads as 0, so operands taken from variables fall back to 0
// instead of failing.
int32_t Var(int32_t n) {
    return GameSystem ? GameSystem->GetVariable(n) : 0;
}

// Writes the variable only. Event pages are not looked at again here, so a handler that needs them
// re-evaluated calls RefreshPages itself, as KeyInput does.
void SetVar(int32_t n, int32_t value) {
    if (GameSystem) GameSystem->SetVariable(n, value);
}

void RefreshPages() {
    if (ScriptLinks.Map) ScriptLinks.Map->RefreshPages();
}

// Tenths of a second as frames, kept within the 32-bit range.
int32_t TenthsToFrames(int32_t tenths) {
    // Six frames make a tenth of a second, so 25 tenths give 150 frames. The product is formed in
    // 64 bits because 400000000 tenths would give 2400000000, which does not fit 32 bits and is
    // clamped to 2147483647.
    const int64_t frames = static_cast<int64_t>(tenths) * 6;
    return static_cast<int32_t>(std::clamp<int64_t>(frames, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A wait of at least one frame.
void WaitAtLeastOne(Scripter& s, int32_t frames) {
    // Zero and negative lengths become 1, so a script that waits for 0 tenths still gives up one
    // frame. Handlers whose effect has a length of its own, such as PanScreen, set WaitFrames
    // directly instead.
    s.WaitFrames = std::max(1, frames);
}

// Raises the hero lookup error for an actor the database lacks.
TQyrgPlayerItem* FindActor(int32_t id) {
    return GamePlayer ? GamePlayer->ItemByID(id) : nullptr;
}

// ---- actors, vehicles and system settings ----

void ChangeActorName(Scripter&, Frame&, const Line& line) {
    if (TQyrgPlayerItem* actor = FindActor(P(line, 0))) actor->SetName(line.Text);
}

void ChangeActorTitle(Scripter&, Frame&, const Line& line) {
    if (TQyrgPlayerItem* actor = FindActor(P(line, 0))) actor->SetTitle(line.Text);
}

// The party's graphic is refreshed after the actor's character set changes, so the figure on the
// map does not keep the old one.
void ChangeActorCharSet(Scripter&, Frame&, const Line& line) {
    TQyrgPlayerItem* actor = FindActor(P(line, 0));
    if (!actor) return;
    actor->SetCharset(line.Text, P(line, 1), P(line, 2) != 0);
    if (GameParty) GameParty->RefreshGraphic();
}

void ChangeActorFace(Scripter&, Frame&, const Line& line) {
    TQyrgPlayerItem* actor = FindActor(P(line, 0));
    if (!actor) return;
    actor->SetFace(line.Text, P(line, 1));
    if (!GamePartyInfo) return;
    // Faces are loaded per party slot, so the new one must be loaded again for the slot that holds
    // this actor. An actor outside the party only has the name and index stored.
    for (int32_t slot = 0; slot < GamePartyInfo->MemberCount; ++slot) {
        const TQyrgPlayerItem* member = GamePartyInfo->Member(slot);
        if (member && member->ID == actor->ID) GamePartyInfo->LoadFace(slot);
    }
}

void ChangeVehicleGraphic(Scripter&, Frame&, const Line& line) {
    const int32_t vehicle = P(line, 0);
    // Scripts number the vehicles 0 to 2 while ships and the party's Vehicle field use 1 to 3,
    // hence the added 1 below. Other numbers are ignored.
    if (vehicle < 0 || vehicle > 2) return;
    TQyrgShip* ship = ShipOfKind(vehicle + 1);
    if (!ship) return;
    ship->ChangeGraphic(line.Text, P(line, 1));
    ship->RefreshGraphic();
}

void ChangeSystemMusic(Scripter&, Frame&, const Line& line) {
    const int32_t slot = P(line, 0);
    // Script slots 0 to 6 map to system slots 2 to 8. Anything outside is dropped before the music
    // record is built.
    if (!GameSystem || slot < 0 || slot > 6) return;
    TQyrMusic music;
    music.FileName = line.Text;
    music.FadeIn = P(line, 1);
    music.Volume = P(line, 2);
    music.Tempo = P(line, 3);
    music.Balance = P(line, 4);
    // Slot 1 is the title music, which scripts cannot change.
    GameSystem->SetMusicSlot(slot + 2, music);
}

void ChangeSystemSound(Scripter&, Frame&, const Line& line) {
    const int32_t slot = P(line, 0);
    // Script slots 0 to 11 become system slots 1 to 12. The first four go through SetMenuSoundSlot
    // and the rest through SetSoundSlot, so script slot 3 is menu slot 4 and script slot 4 is slot
    // 5.
    if (!GameSystem || slot < 0 || slot > 11) return;
    TQyrSound sound;
    sound.FileName = line.Text;
    sound.Volume = P(line, 1);
    sound.Tempo = P(line, 2);
    sound.Balance = P(line, 3);
    if (slot < 4)
        GameSystem->SetMenuSoundSlot(slot + 1, sound);
    else
        GameSystem->SetSoundSlot(slot + 1, sound);
}

void ChangeSystemGraphic(Scripter&, Frame&, const Line& line) {
    if (GameSystem) GameSystem->SetSystemGraphic(line.Text, P(line, 0), P(line, 1));
}

void ChangeScreenTransition(Scripter&, Frame&, const Line& line) {
    const int32_t slot = P(line, 0);
    const int32_t kind = P(line, 1);
    // Transitions 0..19, 20 for none and 255 for the database's choice; any
    // other number names no transition.
    const bool known = (kind >= 0 && kind <= 20) || kind == TQyrgSystem::DatabaseTransition;
    // The range check comes before the cast to a byte, because a number such as 256 would
    // otherwise wrap to 0 and pass for a real transition. Script slots 0 to 5 become system slots
    // 1 to 6.
    if (!GameSystem || slot < 0 || slot > 5 || !known) return;
    GameSystem->SetTransitionSlot(slot + 1, static_cast<uint8_t>(kind));
}

// ---- transfers and positions ----

// Every target goes to the field scene, which fails on a map it cannot
// enter (map 0, a map the tree lacks, an area).
void Transfer(Scripter& s, int32_t mapID, int32_t x, int32_t y, int32_t direction) {
    // The request is always placed first, and then the kind of interpreter decides who carries it
    // out. A parallel one stops for this frame and leaves the transfer to the field scene. Any
    // other performs it at once, so its next line already runs on the target map.
    if (!FieldSceneLink) return;
    FieldSceneLink->RequestTransfer(mapID, x, y, direction);
    if (s.IsParallel()) {
        // The field scene carries the request out after this frame's
        // interpreters.
        s.StopForFrame();
        return;
    }
    // The map number has to be read before DoTransfer, which may change it. The interpreter
    // forgets its map events only when the target differs from this number; a move within the same
    // map keeps them.
    const int32_t before = GameParty ? GameParty->MapID : 0;
    FieldSceneLink->DoTransfer();
    if (mapID != before) s.ForgetMapEvents();
}

void TransferPlayer(Scripter& s, Frame&, const Line& line) {
    // Lines with fewer than four operands carry no direction and pass 0. RecallLocation does the
    // same, but takes map, x and y from variables.
    Transfer(s, P(line, 0), P(line, 1), P(line, 2), line.ParamCount >= 4 ? P(line, 3) : 0);
}

void RecallLocation(Scripter& s, Frame&, const Line& line) {
    Transfer(s, Var(P(line, 0)), Var(P(line, 1)), Var(P(line, 2)),
             line.ParamCount >= 4 ? P(line, 3) : 0);
}

// Stores map, x and y in three variables, in the order RecallLocation reads them, so a pair of
// these commands brings the party back to the same spot.
void MemorizeLocation(Scripter&, Frame&, const Line& line) {
    if (!GameParty) return;
    SetVar(P(line, 0), GameParty->MapID);
    SetVar(P(line, 1), GameParty->X);
    SetVar(P(line, 2), GameParty->Y);
}

void BoardOrLeaveVehicle(Scripter&, Frame&, const Line&) {
    if (GameParty) GameParty->TryBoardOrLeave();
}

// Directions 1..4 (up, right, down, left) of a script as a move direction.
bool ScriptDirection(int32_t value, uint8_t& direction) {
    // Only 1 to 4 are accepted, giving 0 to 3. For any other value, 0 included, the output is left
    // untouched, so the caller's character keeps its present direction.
    if (value < 1 || value > 4) return false;
    direction = static_cast<uint8_t>(value - 1);
    return true;
}

void SetVehicleLocation(Scripter&, Frame&, const Line& line) {
    const int32_t vehicle = P(line, 0);
    if (vehicle < 0 || vehicle > 2) return;
    TQyrgCharacter* character = nullptr;
    // When the party rides this vehicle the party itself is moved, since it is the figure that
    // stands for both at that moment. Otherwise the parked ship is moved.
    if (GameParty && GameParty->Vehicle == vehicle + 1)
        character = GameParty;
    else
        character = ShipOfKind(vehicle + 1);
    if (!character) return;
    // With a nonzero second operand, map, x and y come from variables and the command ends there:
    // a direction is applied only in the constant form.
    if (P(line, 1) != 0) {
        character->SetPosition(Var(P(line, 2)), Var(P(line, 3)), Var(P(line, 4)));
        return;
    }
    character->SetPosition(P(line, 2), P(line, 3), P(line, 4));
    if (line.ParamCount >= 6) ScriptDirection(P(line, 5), character->MoveDir);
    character->UpdateFacing();
}

// Turns the reference that means "this event" into the number of the event the frame runs for.
// Other numbers pass unchanged.
int32_t EventReference(const Frame& frame, int32_t value) {
    return value == crThisEvent ? frame.EventID : value;
}

void SetEventLocation(Scripter&, Frame& frame, const Line& line) {
    TQyrgEventItem& event = *TQyrgEvent::ItemByID(EventReference(frame, P(line, 0)));
    if (P(line, 1) != 0) {
        event.SetPosition(0, Var(P(line, 2)), Var(P(line, 3)));
        return;
    }
    event.SetPosition(0, P(line, 2), P(line, 3));
    // The facing is updated only if the line has a valid direction. A line with 0 there moves the
    // event and leaves its facing alone.
    if (line.ParamCount >= 5 && ScriptDirection(P(line, 4), event.MoveDir)) event.UpdateFacing();
}

void SwapEventLocations(Scripter&, Frame& frame, const Line& line) {
    TQyrgEventItem& first = *TQyrgEvent::ItemByID(EventReference(frame, P(line, 0)));
    TQyrgEventItem& second = *TQyrgEvent::ItemByID(EventReference(frame, P(line, 1)));
    // The first event's place is kept before it moves, because afterwards its X and Y already hold
    // the second one's. With events at (3, 4) and (10, 7), the first goes to (10, 7) and the
    // second to the saved (3, 4).
    const int32_t x = first.X;
    const int32_t y = first.Y;
    first.SetPosition(0, second.X, second.Y);
    second.SetPosition(0, x, y);
}

// Reads a tile position from operands 1 and 2, as constants when operand 0 is 0 and as variable
// numbers otherwise. GetTerrainID and GetEventID share this layout and both put their answer in
// the variable named by operand 3.
void TileOperands(const Line& line, int32_t& x, int32_t& y) {
    if (P(line, 0) == 0) {
        x = P(line, 1);
        y = P(line, 2);
    } else {
        x = Var(P(line, 1));
        y = Var(P(line, 2));
    }
}

void GetTerrainID(Scripter&, Frame&, const Line& line) {
    if (!GameMap || !GameMap->ChipSet) return;
    int32_t x = 0, y = 0;
    TileOperands(line, x, y);
    const int32_t tile = GameMap->GetLowerChip(x, y);
    // A negative tile means there is nothing to look up, and the target variable keeps its former
    // value instead of being set to 0.
    if (tile < 0) return;
    SetVar(P(line, 3), GameMap->ChipSet->GetTerrainByTile(tile));
}

void GetEventID(Scripter&, Frame&, const Line& line) {
    if (!GameMap) return;
    int32_t x = 0, y = 0;
    TileOperands(line, x, y);
    SetVar(P(line, 3), GameMap->GetEventIdAt(x, y));
}

// ---- screen ----

// A script's transition: p < 0 the one in force, else 0..20.
bool ScriptTransition(int32_t value, uint8_t inForce, uint8_t& transition) {
    // Any negative value selects the transition passed in by the caller. Values above 20 return
    // false without touching the output, and the caller then leaves the screen as it is.
    if (value < 0) {
        transition = inForce;
        return true;
    }
    if (value > 20) return false;
    transition = static_cast<uint8_t>(value);
    return true;
}

void EraseScreen(Scripter&, Frame&, const Line& line) {
    if (!FieldSceneLink || !GameSystem) return;
    // The message window is hidden even when nothing is erased afterwards. The dark check then
    // keeps a second erase from running its transition over a screen that is already dark.
    FieldSceneLink->HideMessage();
    uint8_t transition = 0;
    if (FieldSceneLink->ScreenDark() ||
        !ScriptTransition(P(line, 0), GameSystem->TeleportEraseTransition(), transition))
        return;
    FieldSceneLink->EraseScreen(transition);
}

void ShowScreen(Scripter&, Frame&, const Line& line) {
    if (!FieldSceneLink || !GameSystem) return;
    FieldSceneLink->HideMessage();
    uint8_t transition = 0;
    if (!ScriptTransition(P(line, 0), GameSystem->TeleportShowTransition(), transition)) return;
    FieldSceneLink->ShowScreen(transition);
}

void TintScreen(Scripter& s, Frame&, const Line& line) {
    if (!GameScreen) return;
    const int32_t frames = TenthsToFrames(P(line, 4));
    GameScreen->SetTint(P(line, 0), P(line, 1), P(line, 2), P(line, 3), frames);
    // The wait uses the same frame count as the effect, so the script goes on when the tint is
    // complete. Without the wait flag the tint runs beside the script.
    if (P(line, 5) != 0) WaitAtLeastOne(s, frames);
}

void FlashScreen(Scripter& s, Frame&, const Line& line) {
    if (!GameScreen) return;
    // The mode was added as a seventh operand, so shorter lines count as mode 0, a single flash.
    // Mode 1 repeats until mode 2 stops it and therefore never waits, even if the wait operand is
    // set.
    const int32_t mode = line.ParamCount >= 7 ? P(line, 6) : 0;
    const int32_t frames = TenthsToFrames(P(line, 4));
    switch (mode) {
    case 0:
        GameScreen->Flash(P(line, 0), P(line, 1), P(line, 2), P(line, 3), frames, 0);
        if (P(line, 5) != 0) WaitAtLeastOne(s, frames);
        break;
    case 1:
        GameScreen->Flash(P(line, 0), P(line, 1), P(line, 2), P(line, 3), frames,
                          TQyrgScreen::FlashRepeat);
        break;
    case 2:
        GameScreen->StopFlash();
        break;
    default:
        break;
    }
}

void ShakeScreen(Scripter& s, Frame&, const Line& line) {
    if (!GameScreen) return;
    // Lines with fewer than five operands are a single shake. As with the flash, only mode 0 can
    // wait, because the continuous shake of mode 1 is ended by a later line with mode 2.
    const int32_t mode = line.ParamCount >= 5 ? P(line, 4) : 0;
    const int32_t frames = TenthsToFrames(P(line, 2));
    switch (mode) {
    case 0:
        GameScreen->Shake(P(line, 0), P(line, 1), 0, frames);
        if (P(line, 3) != 0) WaitAtLeastOne(s, frames);
        break;
    case 1:
        GameScreen->Shake(P(line, 0), P(line, 1), 1, 65535);
        break;
    case 2:
        GameScreen->StopShake();
        break;
    default:
        break;
    }
}

void PanScreen(Scripter& s, Frame&, const Line& line) {
    if (!GameParty) return;
    const int32_t kind = P(line, 0);
    switch (kind) {
    case 0:
        GameParty->PanFollow = 0;
        break;
    case 1:
        GameParty->PanFollow = 1;
        break;
    case 2:
        GameParty->StartPan(P(line, 1), P(line, 2), P(line, 3));
        break;
    case 3:
        GameParty->ResetPan(P(line, 3));
        break;
    default:
        break;
    }
    // Kinds 0 and 1 only set whether the view follows and take no time, so they never wait. For
    // the moving kinds the length is asked for after the pan has started, since it depends on the
    // distance and speed just set.
    if (kind > 1 && P(line, 4) != 0) s.WaitFrames = GameParty->GetPanFrames();
}

void WeatherEffect(Scripter&, Frame&, const Line& line) {
    if (GameScreen) GameScreen->SetWeather(P(line, 0), P(line, 1));
}

// The picture slot of a script's number; a number outside 1..120 fails the
// slots' assertion.
TQyrgPictureItem* PictureSlot(int32_t number) {
    return GamePicture ? GamePicture->ItemByNumber(number) : nullptr;
}

// Operand 1 tells whether operands 2 and 3 are the coordinates themselves or the variables that
// hold them. ShowPicture and MovePicture place these operands alike.
void PictureCentre(const Line& line, int32_t& x, int32_t& y) {
    if (P(line, 1) == 0) {
        x = P(line, 2);
        y = P(line, 3);
    } else {
        x = Var(P(line, 2));
        y = Var(P(line, 3));
    }
}

void ShowPicture(Scripter&, Frame&, const Line& line) {
    TQyrgPictureItem* picture = PictureSlot(P(line, 0));
    if (!picture) return;
    int32_t x = 0, y = 0;
    PictureCentre(line, x, y);
    // Lines with fewer than 16 operands have no separate value for the bottom, so the one from
    // operand 6 serves for both parts.
    const int32_t bottom = line.ParamCount >= 16 ? P(line, 14) : P(line, 6);
    picture->Show(line.Text, x, y, P(line, 4) != 0, P(line, 5), P(line, 6), bottom, P(line, 7) != 0,
                  P(line, 8), P(line, 9), P(line, 10), P(line, 11), P(line, 12), P(line, 13));
}

void MovePicture(Scripter& s, Frame&, const Line& line) {
    TQyrgPictureItem* picture = PictureSlot(P(line, 0));
    if (!picture) return;
    int32_t x = 0, y = 0;
    PictureCentre(line, x, y);
    // The move line keeps its bottom value in operand 16, not 14 as when showing a picture: here
    // 14 is the duration and 15 the wait flag. Shorter lines use operand 6 for both parts.
    const int32_t bottom = line.ParamCount >= 17 ? P(line, 16) : P(line, 6);
    const int32_t frames = TenthsToFrames(P(line, 14));
    picture->Move(x, y, P(line, 5), P(line, 6), bottom, P(line, 8), P(line, 9), P(line, 10),
                  P(line, 11), P(line, 12), P(line, 13), frames);
    if (P(line, 15) != 0) WaitAtLeastOne(s, frames);
}

void ErasePicture(Scripter&, Frame&, const Line& line) {
    if (TQyrgPictureItem* picture = PictureSlot(P(line, 0))) picture->Erase();
}

void ShowAnimation(Scripter& s, Frame& frame, const Line& line) {
    if (!GameScreen || !DbAnimation) return;
    const TQyrAnimationItem* animation = DbAnimation->ItemByID(P(line, 0));
    const int32_t target = P(line, 1) == crThisEvent ? frame.EventID : P(line, 1);
    GameScreen->ShowAnimation(animation->ID, 0, target, P(line, 3) != 0);
    // The wait lasts two game frames for each frame of the animation, so an animation of 15 frames
    // holds the script for 30.
    if (P(line, 2) != 0) s.WaitFrames = 2 * animation->GetFrameCount();
}

// ---- movement and waiting ----

void SetHeroTransparency(Scripter&, Frame&, const Line& line) {
    // The operand is inverted: 0 hides the party and any other value shows it again.
    if (GameParty) GameParty->SetHidden(P(line, 0) == 0);
}

void FlashCharacter(Scripter& s, Frame& frame, const Line& line) {
    TQyrgCharacter* character = s.GetCharacter(P(line, 0), frame);
    if (!character) return;
    const int32_t frames = TenthsToFrames(P(line, 5));
    character->Flash(P(line, 1), P(line, 2), P(line, 3), P(line, 4), frames);
    if (P(line, 6) != 0) WaitAtLeastOne(s, frames);
}

void SetMoveRoute(Scripter& s, Frame& frame, const Line& line) {
    // The target is resolved twice, once as a kind and once as a character. The kind is needed to
    // see whether a vehicle was meant, because the character alone does not tell here that the
    // party is riding it.
    const TQyrCharacterTarget target = s.ResolveCharacter(P(line, 0), frame);
    TQyrgCharacter* character = s.GetCharacter(P(line, 0), frame);
    const int32_t kind = target.Kind == TQyrCharacterTarget::Ship1   ? 1
                         : target.Kind == TQyrCharacterTarget::Ship2 ? 2
                         : target.Kind == TQyrCharacterTarget::Ship3 ? 3
                                                                     : 0;
    // The party rides the vehicle: the route moves the party.
    if (kind != 0 && GameParty && GameParty->Vehicle == kind) character = GameParty;
    if (!character) return;
    // The route starts at operand 4, behind the target, frequency and two flags. Each operand is
    // one byte of the route, so only its low eight bits are kept and -1 becomes 255. A line
    // without further operands gives an empty route.
    std::vector<uint8_t> route;
    for (int32_t i = 4; i < line.ParamCount; ++i)
        route.push_back(static_cast<uint8_t>(P(line, i) & 0xFF));
    character->ForceMoveRoute(route.data(), static_cast<int32_t>(route.size()), P(line, 1),
                              P(line, 2) != 0, P(line, 3) != 0);
}

void WaitForAllMoves(Scripter& s, Frame&, const Line&) {
    s.WaitAllMoves = 1;
}

void StopAllMoves(Scripter&, Frame&, const Line&) {
    // Goes through all characters of the map and skips empty entries. Cancelling affects forced
    // routes set by SetMoveRoute; the interpreter's own wait flag is not touched here.
    if (!GameMap) return;
    for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
        if (TQyrgCharacter* character = GameMap->GetCharacter(i)) character->CancelMoveRoute();
}

void Wait(Scripter& s, Frame&, const Line& line) {
    // A nonzero second operand waits for any key and ignores the time in the first one. Lines with
    // a single operand are plain timed waits.
    if (line.ParamCount >= 2 && P(line, 1) != 0) {
        s.WaitAnyKey = 1;
        // A press already seen in this frame does not end the wait.
        if (GameInput) GameInput->Update();
        return;
    }
    WaitAtLeastOne(s, TenthsToFrames(P(line, 0)));
}

// The operands after the fifth depend on the length of the line. More than 10 hold digits,
// operators, time variable, time flag, shift and four single directions. Exactly 10 hold shift and
// the four directions. Six to nine hold digits, operators and the time fields. Shorter lines know
// only directions, decision and cancel, so the length must be tested in this order.
void KeyInput(Scripter& s, Frame&, const Line& line) {
    auto flag = [&line](int32_t i) -> uint8_t { return P(line, i) != 0 ? 1 : 0; };
    s.KeyVariable = P(line, 0);
    s.KeyDirections = flag(2);
    s.KeyDecision = flag(3);
    s.KeyCancel = flag(4);
    // These fields live on the interpreter and outlast the command, so they are cleared first.
    // Otherwise a short line would inherit keys that an earlier, longer one had enabled.
    s.KeyDigits = s.KeyOperators = s.KeyTimeOn = s.KeyShift = 0;
    s.KeyDown = s.KeyLeft = s.KeyRight = s.KeyUp = 0;
    s.KeyTimeVariable = 0;
    const int32_t count = line.ParamCount;
    if (count > 10) {
        s.KeyDigits = flag(5);
        s.KeyOperators = flag(6);
        s.KeyTimeVariable = P(line, 7);
        s.KeyTimeOn = flag(8);
        // Layouts with single directions drop the combined flag read from operand 2. It comes back
        // below only if all four directions are enabled.
        s.KeyDirections = 0;
        s.KeyShift = flag(9);
        s.KeyDown = flag(10);
        s.KeyLeft = flag(11);
        s.KeyRight = flag(12);
        s.KeyUp = flag(13);
    } else if (count == 10) {
        s.KeyDirections = 0;
        s.KeyShift = flag(5);
        s.KeyDown = flag(6);
        s.KeyLeft = flag(7);
        s.KeyRight = flag(8);
        s.KeyUp = flag(9);
    } else if (count >= 6) {
        s.KeyDigits = flag(5);
        s.KeyOperators = flag(6);
        s.KeyTimeVariable = P(line, 7);
        s.KeyTimeOn = flag(8);
    }
    // Four enabled directions are the same as the combined flag, so they are folded into it. With
    // only down and up enabled, for example, the single flags stay and KeyDirections remains 0.
    if (count > 5 && s.KeyDown && s.KeyLeft && s.KeyRight && s.KeyUp) {
        s.KeyDown = s.KeyLeft = s.KeyRight = s.KeyUp = 0;
        s.KeyDirections = 1;
    }
    if (s.KeyTimeOn) s.KeyTimeFrames = 0;
    // In the waiting form the result is not written here: KeyVariable and the flags stay set for
    // the interpreter to use later. Input is polled once so that a key already pressed in this
    // frame is not taken as the answer.
    if (P(line, 1) != 0) {
        s.KeyInputWait = 1;
        if (GameInput) GameInput->Update();
        return;
    }
    // Without waiting, the key state is read at once and stored, and the pages are refreshed
    // afterwards because a page condition may depend on this variable.
    SetVar(P(line, 0), s.ReadKey(false));
    RefreshPages();
}

// ---- music, sounds and movies ----

void PlayMusic(Scripter&, Frame&, const Line& line) {
    if (!GameSystem) return;
    TQyrMusic music;
    music.FileName = line.Text;
    music.FadeIn = P(line, 0);
    music.Volume = P(line, 1);
    music.Tempo = P(line, 2);
    music.Balance = P(line, 3);
    GameSystem->PlayMusic(music);
}

void FadeOutMusic(Scripter&, Frame&, const Line& line) {
    if (GameSystem) GameSystem->FadeOutMusic(P(line, 0));
}

void MemorizeMusic(Scripter&, Frame&, const Line&) {
    if (GameSystem) GameSystem->MemorizedMusic.Assign(GameSystem->CurrentMusic);
}

void PlayMemorizedMusic(Scripter&, Frame&, const Line&) {
    if (!GameSystem) return;
    // The fade-in is cleared in the memory itself, so the memorized music starts at once now and
    // on later calls, whatever fade it was first played with.
    GameSystem->MemorizedMusic.FadeIn = 0;
    TQyrMusic music;
    music.Assign(GameSystem->MemorizedMusic);
    GameSystem->PlayMusic(music);
}

void PlaySound(Scripter&, Frame&, const Line& line) {
    // This name is a command to silence all sounds, not a file. It is tested before the game
    // system so that it works without one.
    if (line.Text == "(OFF)") {
        SonveraStopAllSounds();
        return;
    }
    if (!GameSystem) return;
    TQyrSound sound;
    sound.FileName = line.Text;
    sound.Volume = P(line, 0);
    sound.Tempo = P(line, 1);
    sound.Balance = P(line, 2);
    GameSystem->PlaySound(sound);
}

void PlayMovie(Scripter&, Frame&, const Line& line) {
    if (!GameSystem) return;
    const std::string musicPath = TQyrgSystem::MusicPath(GameSystem->CurrentMusic.FileName);
    // The wave player is about to be freed.
    if (!musicPath.empty() && IsRiffFile(musicPath)) GameSystem->FadeOutMusic(0);
    int32_t x = P(line, 1), y = P(line, 2);
    // As with pictures, a nonzero first operand makes the next two the numbers of variables that
    // hold the position.
    if (P(line, 0) != 0) {
        x = Var(P(line, 1));
        y = Var(P(line, 2));
    }
    // The wave player is given up before the movie starts and must be set up again on every way
    // out. The restore step also reloads the menu sounds, which were lost with it. It runs once
    // after success and once before the error is passed on, never twice.
    SonveraFreeWave();
    auto restore = [] {
        SonveraInitWave();
        GameSystem->PreloadMenuSounds();
    };
    try {
        std::string file;
        // A movie found nowhere is handed on as no file, which fails like a
        // missing one: its bare name is never opened. The failure concerns
        // the movie's file, or the files looked for.
        const bool found = FindResourceFile(line.Text, "Movie", MovieExts, file);
        if (!found) file.clear();
        ConcerningFile(found ? file : ResourceFilesLookedFor(line.Text, "Movie", MovieExts), [&] {
            if (GameDraw) GameDraw->PlayMovie(file, x, y, P(line, 3), P(line, 4));
        });
        if (GameInput) GameInput->Update();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The current music is started again after the movie without its fade-in. This is reached only
    // on success: after a failure the sound system is restored but the music is not restarted
    // here.
    GameSystem->CurrentMusic.FadeIn = 0;
    TQyrMusic music;
    music.Assign(GameSystem->CurrentMusic);
    GameSystem->PlayMusic(music);
}

// ---- map changes, targets and permissions ----

void ChangeChipSet(Scripter&, Frame&, const Line& line) {
    if (GameMap) GameMap->SetChipSetId(P(line, 0));
}

void ChangePanorama(Scripter&, Frame&, const Line& line) {
    if (!GameMap) return;
    GameMap->SetPanoramaLoopH(P(line, 0) != 0);
    GameMap->SetPanoramaLoopV(P(line, 1) != 0);
    GameMap->SetPanoramaAutoH(P(line, 2) != 0);
    GameMap->SetPanoramaSpeedH(P(line, 3));
    GameMap->SetPanoramaAutoV(P(line, 4) != 0);
    GameMap->SetPanoramaSpeedV(P(line, 5));
    GameMap->ChangePanorama(line.Text);
}

void ChangeEncounterRate(Scripter&, Frame&, const Line& line) {
    if (GameMap) GameMap->SetEncounterSteps(P(line, 0));
}

void ChangeTile(Scripter&, Frame&, const Line& line) {
    if (GameMap) GameMap->ReplaceTile(P(line, 0), P(line, 1), P(line, 2));
}

void SetTeleportTarget(Scripter&, Frame&, const Line& line) {
    if (!GameTeleport) return;
    // A nonzero first operand removes the target of the map in operand 1. With 0 the target is
    // set, with its position and an optional switch.
    if (P(line, 0) != 0)
        GameTeleport->RemoveTarget(P(line, 1));
    else
        GameTeleport->SetTarget(P(line, 1), P(line, 2), P(line, 3), P(line, 4) != 0, P(line, 5));
}

void SetEscapeTarget(Scripter&, Frame&, const Line& line) {
    if (!GameTeleport) return;
    // There is a single escape target, so its fields are overwritten in place through the
    // reference. Unlike the teleport list, it has no form that removes it.
    TQyrgTeleportItem& escape = GameTeleport->EscapePosition();
    escape.MapID = P(line, 0);
    escape.X = P(line, 1);
    escape.Y = P(line, 2);
    escape.SwitchOn = static_cast<uint8_t>(P(line, 3) & 0xFF);
    escape.SwitchID = P(line, 4);
}

// One handler serves teleport, escape, save and menu permissions; the table row picks the field
// through the template argument. The low byte of the operand is stored, so 0 forbids and 1 allows.
template <uint8_t TQyrgSystem::*Permission>
void EnablePermission(Scripter&, Frame&, const Line& line) {
    if (GameSystem) GameSystem->*Permission = static_cast<uint8_t>(P(line, 0) & 0xFF);
}

// ---- flow ----

bool TimerHolds(int32_t frames, const Line& line) {
    // Division drops the started second: 659 frames count as 10 seconds. Both comparisons include
    // the limit, so with a limit of 10 a timer at 659 frames passes "at least" as well as "at
    // most".
    const int32_t seconds = frames / 60;
    return P(line, 2) == 0 ? seconds >= P(line, 1) : seconds <= P(line, 1);
}

bool ActorHolds(const Line& line) {
    // Looked up first: a missing actor raises whatever is asked.
    if (!GamePlayer) return false;
    const TQyrgPlayerItem& actor = *GamePlayer->ItemByID(P(line, 1));
    const int32_t p3 = P(line, 3);
    // Operand 2 selects the question and operand 3 is its limit or number. Only the name test uses
    // the line's text instead. An unknown question is false.
    switch (P(line, 2)) {
    case 0:
        return GamePartyInfo && GamePartyInfo->HasMember(actor.ID);
    case 1:
        return actor.GetName() == line.Text;
    case 2:
        return actor.GetLevel() >= p3;
    case 3:
        return actor.HP >= p3;
    case 4:
        return actor.KnowsSkill(p3);
    case 5:
        return actor.IsEquipped(p3);
    case 6:
        return actor.GetConditionTurns(p3) > 0;
    default:
        return false;
    }
}

// Answers the question chosen by operand 0. An unknown kind, or a game object that is absent,
// normally gives false, which sends the script to its else part. Only the negated item test turns
// an absent party into true.
bool ConditionHolds(Scripter& s, const Frame& frame, const Line& line) {
    switch (P(line, 0)) {
    case 0:
        return SwitchConditionHolds(line);
    case 1:
        return VariableConditionHolds(line);
    case 2:
        return GamePartyInfo && TimerHolds(GamePartyInfo->Timer1Frames, line);
    case 3:
        if (!GamePartyInfo) return false;
        return P(line, 2) == 0 ? GamePartyInfo->Gold >= P(line, 1)
                               : GamePartyInfo->Gold <= P(line, 1);
    case 4: {
        // Possession is worked out first and negated afterwards, so the form that asks for a
        // missing item is exactly the opposite of the other.
        const bool held = GamePartyInfo && GamePartyInfo->HasItem(P(line, 1));
        return P(line, 2) == 0 ? held : !held;
    }
    case 5:
        return ActorHolds(line);
    case 6: {
        const TQyrgCharacter* character = s.GetCharacter(P(line, 1), frame);
        const int32_t facing = P(line, 2);
        // The range check keeps an operand outside the four directions from ever matching,
        // whatever the character's Facing holds.
        return character && facing >= 0 && facing <= 3 && character->Facing == facing;
    }
    case 7:
        // Vehicles 0 to 2 of the script are compared with 1 to 3. The sum is made in 64 bits, so
        // the largest 32-bit operand cannot overflow.
        return GameParty && GameParty->Vehicle == int64_t{P(line, 1)} + 1;
    case 8:
        return frame.StartedByKey != 0;
    case 9:
        return SonveraMusicLooped() != 0;
    case 10:
        return GamePartyInfo && TimerHolds(GamePartyInfo->Timer2Frames, line);
    default:
        return false;
    }
}

void ConditionalBranch(Scripter& s, Frame& frame, const Line& line) {
    // The result is stored as 0 for true and 1 for false under the line's indent, then compared
    // with 0 to enter the first part or pass over it. The else row later compares the same stored
    // result with 1. Keeping results per indent lets branches nested deeper leave the outer one's
    // result alone.
    const bool holds = ConditionHolds(s, frame, line);
    s.SetBranchResult(frame, line.Indent, holds ? 0 : 1);
    s.TakeBranch(frame, line, 0);
}

// Handles each branch line whose outcome is a fixed number. For battles 0 is victory, 1 escape and
// 2 defeat; shops use 0 for a trade and 1 for none; inns use 0 for staying and 1 for declining.
template <uint8_t Value> void ResultBranch(Scripter& s, Frame& frame, const Line& line) {
    s.TakeBranch(frame, line, Value);
}

void EndEventProcessing(Scripter& s, Frame&, const Line&) {
    s.EndFrame();
}

void EraseEvent(Scripter&, Frame& frame, const Line&) {
    // Clears Active for the event the frame belongs to. A frame with event number 0 has none, so
    // nothing happens.
    if (frame.EventID != 0) TQyrgEvent::ItemByID(frame.EventID)->Active = 0;
}

void CallEvent(Scripter& s, const Frame& frame, int32_t kind, int32_t p1, int32_t p2) {
    // The depth is checked before anything is pushed, so scripts that call each other in a circle
    // end in an error instead of growing the stack without limit.
    if (s.Frames.Count() > TQyrgBaseScripter::MaxFrames) throw Exception(StackOverflow);
    if (kind == 0) {
        s.PushCommonEvent(p1);
        return;
    }
    // Kind 1 names event and page directly and may mean the running event itself. Other kinds read
    // both numbers from variables, where the "this event" reference is not translated.
    const int32_t eventID = kind == 1 ? EventReference(frame, p1) : Var(p1);
    const int32_t pageID = kind == 1 ? p2 : Var(p2);
    if (!CurrentMap) throw Exception(MissingEvent);
    const TQyrEventItem& event = *CurrentMap->Events.ItemByID(eventID);
    s.PushScript(eventID, event.Pages.ItemByID(pageID)->Script);
}

void CallEventCommand(Scripter& s, Frame& frame, const Line& line) {
    CallEvent(s, frame, P(line, 0), P(line, 1), P(line, 2));
}

void CallCommonEventDirect(Scripter& s, Frame& frame, const Line& line) {
    CallEvent(s, frame, 0, P(line, 0), 0);
}

void Comment(Scripter&, Frame& frame, const Line&) {
    // The position already points at the line after the comment, so the loop passes its
    // continuation lines and stops at the first line of another kind or at the end of the script.
    while (frame.Position < frame.Lines.GetCount() &&
           frame.Lines.GetLine(frame.Position)->Code == ecCommentLine)
        ++frame.Position;
}

// ecCommentLine alone: its comment skipped it already.
void CommentLine(Scripter&, Frame&, const Line&) {}

void GameOver(Scripter&, Frame&, const Line&) {
    if (!FieldSceneLink || !GameSystem) return;
    TQyrMusic music;
    music.Assign(GameSystem->GameOverMusic());
    GameSystem->PlayMusic(music);
    // The fade needs the scene that is being left, so it has to come before Scene is overwritten.
    FieldSceneLink->FadeOut(GameSystem->Scene == scBattle ? scBattle : scField, 3.0);
    GameSystem->Scene = scGameOver;
}

// ---- shop, inn and name entry ----

void OpenShop(Scripter& s, Frame& frame, const Line& line) {
    if (!FieldSceneLink || !GameSystem) return;
    GameSystem->FaceShown = 1;
    std::vector<int32_t> goods;
    // Goods begin at operand 4. The result byte of this line's indent goes to the shop with them,
    // so that the branch rows for traded and not traded find the outcome there when the script
    // goes on.
    for (int32_t i = 4; i < line.ParamCount; ++i)
        goods.push_back(P(line, i));
    if (!FieldSceneLink->PrepareShop(P(line, 0), P(line, 1), s.BranchResultRef(frame, line.Indent),
                                      goods))
        return;
    // The scene changes only after the shop was prepared. If preparation is refused, the script
    // continues with the scene and message window as they were.
    FieldSceneLink->HideMessage();
    GameSystem->Scene = scShop;
}

// The inn's first line: the greeting, a narrow space, the price with the
// currency word and the price text; its leading code shows the gold.
std::string InnPriceLine(const TQyrVocabularyInn* terms, int32_t price) {
    // With a price of 50 the line is the gold code, the text before the price, the narrow space,
    // "50", the currency word and the text after it. Absent vocabulary leaves out its parts, but
    // the price is always there.
    std::string text = "\\$";
    if (terms) text += terms->BeforePrice;
    text += '\x01';
    text += std::to_string(price);
    if (DbVocabulary) text += DbVocabulary->GetTerm(vtCurrency);
    if (terms) text += terms->AfterPrice;
    return text;
}

void Inn(Scripter& s, Frame& frame, const Line& line) {
    TQyrScriptMessageLink* message = ScriptLinks.Message;
    if (!message) return;
    const int32_t price = P(line, 1);
    // A free stay asks nothing: the result is set to 0, the same as choosing to stay, and no
    // window opens. The script can go straight to its stay branch.
    if (price == 0) {
        const TQyrBranchResultRef result = s.BranchResultRef(frame, line.Indent);
        message->SetChoiceAnswer(0, result);
        message->SetInn(0);
        s.SetBranchResult(frame, line.Indent, 0);
        return;
    }
    if (GameSystem) GameSystem->FaceShown = 1;
    message->Start();
    const TQyrVocabularyInn* terms = DbVocabulary ? DbVocabulary->GetInnTerms(P(line, 0)) : nullptr;
    message->AddLine(InnPriceLine(terms, price));
    if (terms && !terms->SecondLine.empty()) message->AddLine(terms->SecondLine);
    const int32_t gold = GamePartyInfo ? GamePartyInfo->Gold : 0;
    const std::string stay = terms ? terms->StayChoice : std::string();
    const std::string decline = terms ? terms->DeclineChoice : std::string();
    // The stay choice is offered even when the gold falls short, but in another colour: with 30
    // gold and a price of 50 it begins with colour 3, with 50 gold with colour 0.
    message->AddChoice((gold < price ? "\\C[3]" : "\\C[0]") + stay);
    message->AddChoice("\\C[0]" + decline);
    // The window gets the result byte so that the chosen answer can be matched by the inn's branch
    // rows. The price is handed over separately, and MessageWait then holds the script while the
    // window is open.
    message->SetChoiceAnswer(2, s.BranchResultRef(frame, line.Indent));
    message->SetInn(price);
    s.MessageWait = 1;
}

void NameInput(Scripter&, Frame&, const Line& line) {
    if (!FieldSceneLink || !GameSystem) return;
    // Follows the same order as the shop: prepare first, and touch the message window and the
    // scene only if that succeeded.
    if (!FieldSceneLink->PrepareNameInput(P(line, 0), P(line, 1), P(line, 2))) return;
    FieldSceneLink->HideMessage();
    GameSystem->Scene = scName;
}

// The battle of the line: troop, background, options and the result byte of
// the line's indent.
void StartBattle(Scripter& s, Frame& frame, const Line& line) {
    if (!BattleStartLink) return;
    TQyrBattleParameters battle;
    battle.Condition = line.ParamCount >= 7 ? P(line, 6) : bcNormal;
    const int32_t formation = line.ParamCount >= 8 ? P(line, 7) : 1;
    const int32_t terrain = line.ParamCount >= 8 ? P(line, 8) : 1;
    // The troop is a constant for 0 and a variable's value for 1. Any other selector gives troop
    // 0.
    battle.TroopID = P(line, 0) == 0 ? P(line, 1) : P(line, 0) == 1 ? Var(P(line, 1)) : 0;
    // Sets terrain and backdrop together. A number of 0 or less stands for no terrain: it is
    // stored as 0, and the ground table is not searched.
    const auto useTerrain = [&battle](int32_t id) {
        battle.TerrainID = id > 0 ? id : 0;
        if (id > 0) battle.BackdropName = DbGround->ItemByID(id)->Backdrop;
    };
    switch (P(line, 2)) {
    case 0:
        // A background set for the map takes precedence over the terrain under the party. Only
        // when it is empty does the terrain decide.
        if (GameSystem && !GameSystem->MapBattleBackground.empty())
            battle.BackdropName = GameSystem->MapBattleBackground;
        else
            useTerrain(GameParty ? GameParty->TerrainID() : 0);
        break;
    case 1:
        battle.BackdropName = line.Text;
        battle.Formation = formation;
        break;
    case 2:
        useTerrain(terrain);
        break;
    default:
        break;
    }
    battle.CanEscape = P(line, 3) > 0;
    battle.DefeatContinues = P(line, 4) > 0;
    battle.FirstStrike = (P(line, 5) & 0xFF) != 0;
    battle.EventBattle = true;
    // The interpreter and the battle parameters share one reference to the result byte, so the
    // outcome lands where the victory, escape and defeat rows look for it. Both are filled before
    // the battle is started.
    s.BattleResult = s.BranchResultRef(frame, line.Indent);
    battle.ResultTarget = s.BattleResult;
    BattleStartLink->StartEventBattle(battle);
    // Operand 3 holds two things: any positive value allows escape, and exactly 1 also ends the
    // event after it. With 2 the party may escape and the script goes on to its escape branch.
    s.EndOnEscape = P(line, 3) == 1 ? 1 : 0;
}

void OpenSaveMenu(Scripter&, Frame&, const Line&) {
    // The scene changes only if the save scene could be prepared; otherwise the script simply
    // continues.
    if (FieldSceneLink && GameSystem && FieldSceneLink->PrepareSaveScene())
        GameSystem->Scene = scSaveFile;
}

void OpenMainMenu(Scripter&, Frame&, const Line&) {
    if (GameSystem) GameSystem->Scene = scMenu;
}

void ReturnToTitle(Scripter&, Frame&, const Line&) {
    // Sound is stopped and the drawing side reset before the exception is thrown, because nothing
    // after the throw runs. The exception leaves the interpreter altogether, so the rest of the
    // script is abandoned.
    SonveraStopMusic();
    SonveraStopAllSounds();
    if (GameDraw) GameDraw->Reset();
    throw ENimbraDrawReset();
}

} // namespace

// Each row joins a code, a gate and a handler. A new command needs its handler above and its row
// here. Commands that change the scene or the whole screen mostly carry cgWindow, while Inn has no
// gate although it opens a message.
void AddWorldCommands(TQyrCommandTable& table) {
    table.Add({
        {ecCallCommonEventDirect, cgNone, CallCommonEventDirect},
        {ecChangeActorName, cgNone, ChangeActorName},
        {ecChangeActorTitle, cgNone, ChangeActorTitle},
        {ecChangeActorCharSet, cgNone, ChangeActorCharSet},
        {ecChangeActorFace, cgNone, ChangeActorFace},
        {ecChangeVehicleGraphic, cgNone, ChangeVehicleGraphic},
        {ecChangeSystemBGM, cgNone, ChangeSystemMusic},
        {ecChangeSystemSE, cgNone, ChangeSystemSound},
        {ecChangeSystemGraphic, cgNone, ChangeSystemGraphic},
        {ecChangeScreenTransition, cgNone, ChangeScreenTransition},
        {ecStartBattle, cgWindow, StartBattle},
        {ecOpenShop, cgWindow, OpenShop},
        {ecInn, cgNone, Inn},
        {ecNameInput, cgWindow, NameInput},
        {ecTransferPlayer, cgWindow, TransferPlayer},
        {ecMemorizeLocation, cgNone, MemorizeLocation},
        {ecRecallLocation, cgWindow, RecallLocation},
        {ecBoardOrLeaveVehicle, cgNone, BoardOrLeaveVehicle},
        {ecSetVehicleLocation, cgNone, SetVehicleLocation},
        {ecSetEventLocation, cgNone, SetEventLocation},
        {ecSwapEventLocations, cgNone, SwapEventLocations},
        {ecGetTerrainID, cgNone, GetTerrainID},
        {ecGetEventID, cgNone, GetEventID},
        {ecEraseScreen, cgWindow, EraseScreen},
        {ecShowScreen, cgWindow, ShowScreen},
        {ecTintScreen, cgNone, TintScreen},
        {ecFlashScreen, cgNone, FlashScreen},
        {ecShakeScreen, cgNone, ShakeScreen},
        {ecPanScreen, cgNone, PanScreen},
        {ecWeatherEffect, cgNone, WeatherEffect},
        {ecShowPicture, cgWindow, ShowPicture},
        {ecMovePicture, cgWindow, MovePicture},
        {ecErasePicture, cgWindow, ErasePicture},
        {ecShowAnimation, cgNone, ShowAnimation},
        {ecSetHeroTransparency, cgNone, SetHeroTransparency},
        {ecFlashCharacter, cgNone, FlashCharacter},
        {ecSetMoveRoute, cgNone, SetMoveRoute},
        {ecWaitForAllMoves, cgNone, WaitForAllMoves},
        {ecStopAllMoves, cgNone, StopAllMoves},
        {ecWait, cgNone, Wait},
        {ecPlayBGM, cgNone, PlayMusic},
        {ecFadeOutBGM, cgNone, FadeOutMusic},
        {ecMemorizeBGM, cgNone, MemorizeMusic},
        {ecPlayMemorizedBGM, cgNone, PlayMemorizedMusic},
        {ecPlaySE, cgNone, PlaySound},
        {ecPlayMovie, cgWindow, PlayMovie},
        {ecKeyInput, cgNone, KeyInput},
        {ecChangeChipSet, cgNone, ChangeChipSet},
        {ecChangePanorama, cgNone, ChangePanorama},
        {ecChangeEncounterRate, cgNone, ChangeEncounterRate},
        {ecChangeTile, cgNone, ChangeTile},
        {ecSetTeleportTarget, cgNone, SetTeleportTarget},
        {ecEnableTeleport, cgNone, EnablePermission<&TQyrgSystem::CanTeleport>},
        {ecSetEscapeTarget, cgNone, SetEscapeTarget},
        {ecEnableEscape, cgNone, EnablePermission<&TQyrgSystem::CanEscape>},
        {ecOpenSaveMenu, cgWindow, OpenSaveMenu},
        {ecEnableSave, cgNone, EnablePermission<&TQyrgSystem::CanSave>},
        {ecOpenMainMenu, cgWindow, OpenMainMenu},
        {ecEnableMainMenu, cgNone, EnablePermission<&TQyrgSystem::CanOpenMenu>},
        {ecConditionalBranch, cgNone, ConditionalBranch},
        {ecEndEventProcessing, cgNone, EndEventProcessing},
        {ecEraseEvent, cgNone, EraseEvent},
        {ecCallEvent, cgNone, CallEventCommand},
        {ecComment, cgNone, Comment},
        {ecCommentLine, cgNone, CommentLine},
        {ecGameOver, cgWindow, GameOver},
        {ecReturnToTitle, cgWindow, ReturnToTitle},
        {ecVictoryBranch, cgNone, ResultBranch<0>},
        {ecEscapeBranch, cgNone, ResultBranch<1>},
        {ecDefeatBranch, cgNone, ResultBranch<2>},
        {ecShopTradedBranch, cgNone, ResultBranch<0>},
        {ecShopNoTradeBranch, cgNone, ResultBranch<1>},
        {ecInnStayBranch, cgNone, ResultBranch<0>},
        {ecInnDeclineBranch, cgNone, ResultBranch<1>},
        {ecElseBranch, cgNone, ResultBranch<1>},
    });
}

} // namespace kivo
