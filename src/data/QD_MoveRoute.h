// Move routes: a list of move commands (codes 0..41) stored packed in a block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

namespace kivo {

// One decoded move command. Operands: SwitchID for codes 32 and 33, the
// graphic for 34, the sound for 35; other codes carry none.
class TQyrMoveRouteItem {
public:
    void Clear();
    void ReadFrom(TStream& stream);
    void WriteTo(TStream& stream) const;

    int32_t Code = 0;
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
