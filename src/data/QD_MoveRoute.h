// Move routes: a list of move commands (codes 0..41) stored packed in a block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

namespace kivo {

// The move commands of a route.
enum TQyrMoveCode : int32_t {
    // A step in a direction (the codes are the directions 0..7), at random,
    // toward or away from the hero, or forward.
    mvUp = 0,
    mvRight = 1,
    mvDown = 2,
    mvLeft = 3,
    mvUpRight = 4,
    mvDownRight = 5,
    mvDownLeft = 6,
    mvUpLeft = 7,
    mvRandom = 8,
    mvTowardHero = 9,
    mvAwayFromHero = 10,
    mvForward = 11,
    // Turns on the spot.
    mvFaceUp = 12,
    mvFaceRight = 13,
    mvFaceDown = 14,
    mvFaceLeft = 15,
    mvTurnRight = 16,
    mvTurnLeft = 17,
    mvTurnAround = 18,
    mvTurnLeftOrRight = 19,
    mvFaceRandom = 20,
    mvFaceHero = 21,
    mvFaceAwayFromHero = 22,
    mvWait = 23,
    // The steps between these two make one jump.
    mvBeginJump = 24,
    mvEndJump = 25,
    mvLockFacing = 26,
    mvUnlockFacing = 27,
    mvSpeedUp = 28,
    mvSpeedDown = 29,
    mvFrequencyUp = 30,
    mvFrequencyDown = 31,
    // The commands with operands: a switch, a graphic, a sound.
    mvSwitchOn = 32,
    mvSwitchOff = 33,
    mvChangeGraphic = 34,
    mvPlaySound = 35,
    mvThroughOn = 36,
    mvThroughOff = 37,
    mvStopAnimation = 38,
    mvResumeAnimation = 39,
    mvMoreTransparent = 40,
    mvLessTransparent = 41,
};

// One decoded move command. Operands: SwitchID for mvSwitchOn and
// mvSwitchOff, the graphic for mvChangeGraphic, the sound for mvPlaySound;
// other codes carry none.
class TQyrMoveRouteItem {
public:
    void Clear();
    void ReadFrom(TStream& stream);
    void WriteTo(TStream& stream) const;

    int32_t Code = 0; // a TQyrMoveCode
    int32_t SwitchID = 0;
    std::string GraphicName;
    int32_t GraphicIndex = 0;
    std::string SoundName;
    int32_t SoundVolume = 0;
    int32_t SoundTempo = 0;
    int32_t SoundBalance = 0;
};

class TQyrMoveRoute : public TCatalogBaseItem {
public:
    TQyrMoveRoute() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // Decodes Packed and appends the commands (does not empty Commands).
    void Unpack();
    // Encodes Commands into Packed and PackedSize.
    void Pack();
    // Replaces the packed form and the commands.
    void SetPacked(const uint8_t* bytes, int32_t length);

    int32_t GetCount() const { return static_cast<int32_t>(Commands.size()); }
    // Raises EListError outside 0..count-1.
    TQyrMoveRouteItem* GetCommand(int32_t index) const;
    void AddCommand(std::unique_ptr<TQyrMoveRouteItem> item) { Commands.push_back(std::move(item)); }
    // Same number of commands with equal codes position by position.
    bool SameCommands(const TQyrMoveRoute& other) const;

    int32_t PackedSize = 0;
    TDynBlock Packed;
    uint8_t Repeating = 1;
    uint8_t Skippable = 0;
    std::vector<std::unique_ptr<TQyrMoveRouteItem>> Commands;
};

} // namespace kivo
