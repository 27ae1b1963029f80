// Reads the whole game state through the getters that the scenes, the
// windows, the interpreter and the next save read it with: what a state left
// by any load, a failed one too, must answer safely. Every count is checked
// against the block it counts, and every map event against the tile it is
// filed under; what the sanitizers then find is a read outside a block.
// Header only, so that the fuzz targets read the state as the tests do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/QD_EventScript.h"
#include "data/QD_Map.h"
#include "data/QD_Player.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace kivo::test {

struct TWholeState {
    // A sum of what was read, so that no read is left out.
    int64_t Sum = 0;
    // Each count that passes its block, each event filed elsewhere.
    std::vector<std::string> Faults;
};

namespace whole_state {

// The values added in 64 bits: a value a file holds may be any 32-bit one.
template <class... V> int64_t Sum(V... values) {
    return (int64_t{0} + ... + static_cast<int64_t>(values));
}

// A read that may raise the player's own error (a lookup of what the
// database lacks): an answer as good as any other.
template <class F> void Read(TWholeState& state, F&& read) {
    try {
        state.Sum += static_cast<int64_t>(read());
    } catch (const Exception&) {
        state.Sum += 1;
    }
}

inline void Check(TWholeState& state, bool holds, const std::string& fault) {
    if (!holds) state.Faults.push_back(fault);
}

inline void ReadInterpreter(TWholeState& state, const TQyrgBaseScripter& interpreter) {
    state.Sum += Sum(interpreter.WaitFrames, (interpreter.IsRunning() ? 1 : 0));
    for (int32_t i = 0; i < interpreter.Frames.Count(); ++i) {
        const TQyrgScriptData& frame = *interpreter.Frames.ItemByIndex(i);
        state.Sum += Sum(frame.Position, frame.EventID, frame.Lines.GetCount());
        Check(state,
              frame.BranchCount >= 0 &&
                  static_cast<size_t>(frame.BranchCount) <= frame.BranchResults.size(),
              "interpreter frame: branch count passes its block");
        for (int32_t indent = -1; indent <= frame.BranchCount; ++indent)
            state.Sum += frame.BranchResult(indent);
        for (int32_t n = 0; n < frame.Lines.GetCount(); ++n) {
            const TQyrEventScriptLine& line = *frame.Lines.GetLine(n);
            state.Sum += Sum(line.Code, line.Indent, line.GetParam(0), line.GetParam(7));
        }
    }
}

inline void ReadCharacter(TWholeState& state, const TQyrgCharacter& c) {
    state.Sum += Sum(c.ID, c.MapID, c.X, c.Y, c.MoveDir, c.Facing, c.Pattern, c.Layer, c.Speed,
                     c.Frequency, c.Remaining, c.ForcedIndex, c.ScreenX(), c.ScreenY(),
                     (c.IsOnScreen() ? 1 : 0), static_cast<int64_t>(c.GraphicName.size()));
    for (int32_t i = 0; i < c.ForcedRoute->GetCount(); ++i)
        state.Sum += c.ForcedRoute->GetCommand(i)->Code;
}

inline void ReadSystem(TWholeState& state) {
    const TQyrgSystem& s = *GameSystem;
    Check(state, s.SwitchCount >= 0 && static_cast<size_t>(s.SwitchCount) == s.Switches.size(),
          "switch count passes its block");
    Check(state,
          s.VariableCount >= 0 && static_cast<size_t>(s.VariableCount) * 4 == s.Variables.size(),
          "variable count passes its block");
    for (int32_t n = -1; n <= s.SwitchCount + 1; ++n)
        state.Sum += s.GetSwitch(n);
    for (int32_t n = -1; n <= s.VariableCount + 1; ++n)
        state.Sum += s.GetVariable(n);
    Read(state, [&] { return Sum(s.SystemGraphicName().size(), s.System2GraphicName().size()); });
    Read(state, [&] { return Sum(s.WallpaperMode(), s.FontIndex(), (s.FaceVisible() ? 1 : 0)); });
    for (const TQyrMusic* music :
         {&s.TitleMusic(), &s.BattleMusic(), &s.VictoryMusic(), &s.InnMusic(), &s.Ship1Music(),
          &s.Ship2Music(), &s.AirshipMusic(), &s.GameOverMusic(), &s.CurrentMusic,
          &s.VehicleMapMusic, &s.BattleReturnMusic, &s.MemorizedMusic})
        state.Sum += Sum(static_cast<int64_t>(music->FileName.size()), music->Volume, music->Tempo);
    for (const TQyrSound* sound :
         {&s.CursorSound(), &s.DecisionSound(), &s.CancelSound(), &s.BuzzerSound(),
          &s.BattleStartSound(), &s.EscapeSound(), &s.EnemyAttackSound(), &s.EnemyDamageSound(),
          &s.ActorDamageSound(), &s.EvasionSound(), &s.EnemyDeathSound(), &s.ItemUseSound()})
        state.Sum += Sum(static_cast<int64_t>(sound->FileName.size()), sound->Volume);
    for (int32_t n = 1; n <= TQyrgSystem::TransitionSlots; ++n)
        state.Sum += s.TransitionSlot(n);
    state.Sum += Sum(s.Scene, s.FaceSheet.Width(), s.MessagePosition, s.LastSaveSlot);
}

inline void ReadParty(TWholeState& state) {
    const TQyrgPartyInfo& p = *GamePartyInfo;
    Check(state, p.MemberCount >= 0 && static_cast<size_t>(p.MemberCount) == p.MemberIDs.size(),
          "member count passes its block");
    Check(state,
          p.EntryCount >= 0 && static_cast<size_t>(p.EntryCount) == p.EntryItemIDs.size() &&
              p.EntryItemIDs.size() == p.EntryCounts.size() &&
              p.EntryCounts.size() == p.EntryUses.size(),
          "inventory count passes its blocks");
    for (int32_t slot = -1; slot <= p.MemberCount; ++slot)
        Read(state, [&] {
            const TQyrgPlayerItem* member = p.Member(slot);
            return member ? member->ID : 0;
        });
    // The menu, the save's header and the battle read every member's
    // database actor.
    for (int32_t slot = 0; slot < p.MemberCount; ++slot)
        Check(state, DbPlayer && DbPlayer->FindItem(p.MemberIDs[static_cast<size_t>(slot)]),
              "a member is a database actor");
    for (int32_t entry = -1; entry <= p.EntryCount; ++entry) {
        const int32_t id = p.ItemIDAt(entry);
        state.Sum += Sum(id, p.ItemCountAt(entry), p.ItemCount(id));
    }
    Read(state, [&] { return Sum(p.AverageLevel(), p.AverageAgility(), p.FatiguePercent()); });
    state.Sum += Sum(p.Gold, p.Timer1Frames, p.Timer2Frames);

    for (int32_t i = 0; i < GamePlayer->Count(); ++i) {
        const TQyrgPlayerItem& a = *GamePlayer->ItemByIndex(i);
        Read(state, [&] { return Sum(a.GetName().size(), a.GetTitle().size()); });
        Read(state, [&] { return Sum(a.GetLevel(), a.GetExp(), a.HP, a.SP); });
        Read(state, [&] { return Sum(a.GetMaxHP(), a.GetMaxSP()); });
        Read(state,
             [&] { return Sum(a.GetAttack(), a.GetDefense(), a.GetSpirit(), a.GetAgility()); });
        Read(state, [&] { return Sum(a.GetCharsetName().size(), a.GetCharsetIndex()); });
        Read(state, [&] { return Sum(a.GetFaceName().size(), a.GetFaceIndex()); });
        Read(state, [&] { return Sum(a.GetWorstCondition(), a.GetClassID()); });
    }

    ReadCharacter(state, *GameParty);
    state.Sum += Sum(GameParty->Vehicle, GameParty->PanX, GameParty->PanY);
    for (const TQyrgShip* ship : {GameShip1, GameShip2, GameShip3}) {
        ReadCharacter(state, *ship);
        state.Sum += Sum(ship->Kind, ship->Altitude());
    }
    for (int32_t i = 0; i < GameTeleport->Count(); ++i) {
        const TQyrgTeleportItem& t = *GameTeleport->ItemByIndex(i);
        state.Sum += Sum(t.MapID, t.X, t.Y);
    }
}

inline void ReadMap(TWholeState& state) {
    const TQyrgMap& map = *GameMap;
    state.Sum += Sum(map.ScrollX, map.ScrollY, map.GetEventCount(), map.GetCharacterCount());
    for (int32_t i = 0; i < map.GetCharacterCount(); ++i)
        if (const TQyrgCharacter* c = map.GetCharacter(i)) ReadCharacter(state, *c);
    for (int32_t i = 0; i < map.GetEventCount(); ++i) {
        const TQyrgEventItem& e = *TQyrgEvent::ItemByIndex(i);
        state.Sum += Sum(e.GetPageIndex(), e.GetTrigger(), e.ActivePageScript().GetCount());
        bool filed = false;
        for (const TQyrgCharacter* here : map.EventTiles().At(e.X, e.Y))
            filed = filed || here == &e;
        Check(state, filed, "event " + std::to_string(e.ID) + " is not filed at its tile");
        ReadInterpreter(state, *e.Interpreter);
    }
    state.Sum += map.EventTiles().Count();
    if (CurrentMap && CurrentMap->ID != 0 && map.ChipSet) {
        // Every tile after substitutions, and what stands on it.
        for (int32_t y = 0; y < map.GetHeight(); ++y)
            for (int32_t x = 0; x < map.GetWidth(); ++x)
                state.Sum +=
                    Sum(map.GetLowerChip(x, y), map.GetUpperChip(x, y), map.GetEventIdAt(x, y),
                        map.GetEventTileAt(x, y, 0), (map.IsPassable(x, y, 4, 0) ? 1 : 0));
    }
    Read(state, [&] { return Sum(map.GetPanoramaName().size(), map.GetChipSetId()); });
    state.Sum += Sum(GamePanorama->ImageWidth, static_cast<int64_t>(GamePanorama->Name.size()));
}

} // namespace whole_state

// Reads every state object; then, when writeSave is set, the state is
// written as a save, which reads every saved field once more.
inline TWholeState ReadWholeState(bool writeSave = true) {
    using namespace whole_state;
    TWholeState state;
    for (int32_t member = -1; member <= 4; ++member)
        state.Sum += Sum(static_cast<int64_t>(GameSaveHeader->FaceName(member).size()),
                         GameSaveHeader->FaceIndex(member));
    ReadSystem(state);
    state.Sum += Sum(GameScreen->TintRed(), GameScreen->WeatherKind);
    Read(state, [] { return GameScreen->AnimationTarget() != nullptr ? 1 : 0; });
    state.Sum += GamePicture->Count();
    for (int32_t n = 1; n <= TQyrgPicture::SlotCount && n <= GamePicture->Count(); ++n) {
        const TQyrgPictureItem& picture = *GamePicture->ItemByNumber(n);
        state.Sum += Sum((picture.HasImage() ? 1 : 0), static_cast<int64_t>(picture.Name.size()),
                         (picture.X + picture.Y + picture.Zoom > 0 ? 1 : 0));
    }
    ReadParty(state);
    ReadMap(state);
    ReadInterpreter(state, *GameScripter);
    for (int32_t i = 0; i < GameCommonEvent->Count(); ++i) {
        const TQyrgCommonEventItem& c = *GameCommonEvent->ItemByIndex(i);
        Read(state, [&] { return c.AutoStartReady() ? 1 : 0; });
        ReadInterpreter(state, *c.Interpreter);
    }
    if (writeSave)
        Read(state, [] {
            TMemoryStream image;
            GameSaveData->SaveToStream(image);
            return image.Size();
        });
    return state;
}

} // namespace kivo::test
