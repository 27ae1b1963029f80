/*
 * Converts a move route between a packed byte block, the form held in the catalog chunks, and a
 * list of command objects. Loading lets the base class fill PackedSize and Packed and then decodes
 * them; saving encodes the list first so that the base class writes current bytes. Commands is the
 * form to edit: changes made directly to Packed are overwritten at the next ordinary save.
 */
#include "data/QD_MoveRoute.h"

#include <algorithm>

#include "data/StreamUtils.h"

namespace kivo {

void TQyrMoveRouteItem::Clear() {
    Code = 0;
    SwitchID = 0;
    GraphicName.clear();
    GraphicIndex = 0;
    SoundName.clear();
    SoundVolume = 0;
    SoundTempo = 0;
    SoundBalance = 0;
}

void TQyrMoveRouteItem::ReadFrom(TStream& stream) {
    // Drops operands left from an earlier read, since the branches below set only those of the new
    // code.
    Clear();
    Code = ReadBerInt(stream);
    // Commands follow one another without lengths, so each code must consume exactly what WriteTo
    // emits for it. The values 32, 5, 11 decode as mvSwitchOn with SwitchID 5, then mvForward;
    // without the operand read, 5 would be taken for mvDownRight.
    switch (Code) {
    case mvSwitchOn:
    case mvSwitchOff:
        SwitchID = ReadBerInt(stream);
        break;
    case mvChangeGraphic:
        GraphicName = ReadBerString(stream);
        GraphicIndex = ReadBerInt(stream);
        break;
    case mvPlaySound:
        SoundName = ReadBerString(stream);
        SoundVolume = ReadBerInt(stream);
        SoundTempo = ReadBerInt(stream);
        SoundBalance = ReadBerInt(stream);
        break;
    default:
        break;
    }
}

void TQyrMoveRouteItem::WriteTo(TStream& stream) const {
    WriteBerInt(stream, Code);
    switch (Code) {
    case mvSwitchOn:
    case mvSwitchOff:
        WriteBerInt(stream, SwitchID);
        break;
    case mvChangeGraphic:
        WriteBerString(stream, GraphicName);
        WriteBerInt(stream, GraphicIndex);
        break;
    case mvPlaySound:
        WriteBerString(stream, SoundName);
        WriteBerInt(stream, SoundVolume);
        WriteBerInt(stream, SoundTempo);
        WriteBerInt(stream, SoundBalance);
        break;
    default:
        break;
    }
}

void TQyrMoveRoute::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 11: data.DefineInteger(&PackedSize, 0); break;
    case 12: data.Define(&Packed); break;
    case 21: data.DefineBoolean(&Repeating, 1); break;
    case 22: data.DefineBoolean(&Skippable, 0); break;
    default: break;
    }
}

void TQyrMoveRoute::Clear() {
    PackedSize = 0;
    Packed.clear();
    Packed.shrink_to_fit();
    Repeating = 1;
    Skippable = 0;
    Commands.clear();
}

void TQyrMoveRoute::LoadFromStream(TStream& stream) {
    TCatalogBaseItem::LoadFromStream(stream);
    Unpack();
}

void TQyrMoveRoute::SaveToStream(TStream& stream) {
    if (!IsCatalogCopying()) {
        Pack();
        TCatalogBaseItem::SaveToStream(stream);
        return;
    }
    // A copy leaves its source as it was: the packed form is written and the
    // source's own size and block are put back.
    TDynBlock block = Packed;
    const int32_t size = PackedSize;
    try {
        Pack();
        TCatalogBaseItem::SaveToStream(stream);
    } catch (...) {
        Packed.swap(block);
        PackedSize = size;
        throw;
    }
    Packed.swap(block);
    PackedSize = size;
}

// With PackedSize 10 and a 6-byte block, 6 bytes are decoded; a negative size decodes none.
void TQyrMoveRoute::Unpack() {
    // The size chunk and the block's stored length may disagree: the smaller counts.
    const int64_t size =
        std::max<int64_t>(0, std::min<int64_t>(PackedSize, static_cast<int64_t>(Packed.size())));
    TMemoryStream scratch;
    if (size > 0) scratch.WriteBuffer(Packed.data(), size);
    // The loop runs from the current position to the end, so reading must start at the first byte.
    scratch.SetPosition(0);
    while (scratch.GetPosition() < scratch.GetSize()) {
        ChargeLoadRow(sizeof(TQyrMoveRouteItem));
        auto item = std::make_unique<TQyrMoveRouteItem>();
        item->ReadFrom(scratch);
        // Added only once fully decoded: if a read raises, the list keeps the earlier commands and
        // the partial one is freed.
        Commands.push_back(std::move(item));
    }
}

void TQyrMoveRoute::Pack() {
    TMemoryStream scratch;
    for (const auto& item : Commands) item->WriteTo(scratch);
    PackedSize = static_cast<int32_t>(scratch.GetSize());
    Packed = scratch.Bytes();
}

void TQyrMoveRoute::SetPacked(const uint8_t* bytes, int32_t length) {
    // Unpack appends, so the old commands must go first.
    Commands.clear();
    if (length < 0) length = 0;
    Packed.assign(bytes, bytes + length);
    PackedSize = length;
    Unpack();
}

// The route keeps ownership of the returned command.
TQyrMoveRouteItem* TQyrMoveRoute::GetCommand(int32_t index) const {
    if (index < 0 || index >= GetCount()) throw EListError(index);
    return Commands[static_cast<size_t>(index)].get();
}

bool TQyrMoveRoute::SameCommands(const TQyrMoveRoute& other) const {
    // Equal counts make the shared index valid in both lists. Operands are not compared, so
    // switch-on 5 matches switch-on 9.
    if (GetCount() != other.GetCount()) return false;
    for (size_t i = 0; i < Commands.size(); ++i)
        if (Commands[i]->Code != other.Commands[i]->Code) return false;
    return true;
}

} // namespace kivo
