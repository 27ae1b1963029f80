/*
 * Loads and saves the tree of maps and areas, and settles a map's music, permissions and backdrop
 * by climbing through ParentID until a node decides. A load deletes the old rows' temporary map
 * copies, pulls the file into memory, builds a second tree and swaps it in. The order list holds
 * raw pointers into the row table, so both are exchanged together. Node and music pointers
 * returned by the queries also point into those rows and end with the next successful load.
 */
#include "data/QD_MapTree.h"

#include "data/FileSignature.h"
#include "data/LoadBudget.h"
#include "data/QD_Map.h"
#include "data/StreamUtils.h"

namespace kivo {

TQyrMapTree* MapTree = nullptr;

const char* const MapTreeFileName = "KIVO_RT.qmt";
const char* const MapTreeSignature = "QyrMapTree";

// --- Rows ---------------------------------------------------------------

void TQyrEncountItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (code == 1) data.DefineInteger(&TroopID, 0);
}

void TQyrEncountItem::Clear() { TroopID = 1; }

// One descriptor serves reading and writing, so a code, its field and its default belong together.
void TQyrMapTreeItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineInteger(&ParentID, 0); break;
    case 3: data.DefineInteger(&EditorValue3, 0); break;
    case 4: data.Define(ckBlock, &NodeKind, 1); break;
    case 5: data.DefineInteger(&EditorValue5, 0); break;
    case 6: data.DefineInteger(&EditorValue6, 0); break;
    case 7: data.DefineBoolean(&EditorFlag7, 0); break;
    case 11: data.Define(ckBlock, &MusicMode, 1); break;
    case 12: data.Define(&Music); break;
    case 21: data.Define(ckBlock, &BackdropMode, 1); break;
    case 22: data.DefineString(&BackdropName, true); break;
    case 31: data.Define(ckBlock, &TeleportMode, 1); break;
    case 32: data.Define(ckBlock, &EscapeMode, 1); break;
    case 33: data.Define(ckBlock, &SaveMode, 1); break;
    case 41: data.Define(&Encounters); break;
    case 44: data.DefineInteger(&EncounterSteps, 25); break;
    // Stored as one 16-byte block, so reordering the fields of TQyrAreaRect would change the file
    // layout.
    case 51: data.Define(ckBlock, &AreaRect, 16); break;
    default: break;
    }
}

// The parent, the editor's values, the kind and the area rectangle (chunks
// 2..7 and 51) are not reset: a fresh node has them 0, and a node read twice
// keeps what the first read gave unless the second holds them.
void TQyrMapTreeItem::Clear() {
    Name.clear();
    MusicMode = 0;
    Music.Clear();
    BackdropMode = 0;
    BackdropName.clear();
    TeleportMode = EscapeMode = SaveMode = 0;
    Encounters.Clear();
    EncounterSteps = 25;
}

// With Left 2 and Right 5 the columns 2, 3 and 4 match, so an area starting at 5 shares no tile
// with this one. The all-zero rectangle of a fresh node contains nothing.
bool TQyrMapTreeItem::AreaContains(int32_t x, int32_t y) const {
    return AreaRect.Left <= x && x < AreaRect.Right && AreaRect.Top <= y && y < AreaRect.Bottom;
}

void TQyrMapStartPosition::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // The tens digit picks the kind and the units digit the field: code 23 gives kind 2 and field
    // 2, its y. Code 10 gives field -1 and 34 gives field 3, so both are skipped.
    const int32_t kind = code / 10, field = code % 10 - 1;
    if (code < 1 || kind > 3 || field < 0 || field > 2) return;
    data.DefineInteger(&Positions[static_cast<size_t>(kind)][static_cast<size_t>(field)], 0);
}

void TQyrMapStartPosition::Clear() {
    for (auto& position : Positions) position.fill(0);
}

int32_t TQyrMapStartPosition::GetMapID(int32_t kind) const {
    return kind >= 0 && kind <= 3 ? Positions[static_cast<size_t>(kind)][0] : 0;
}

int32_t TQyrMapStartPosition::GetX(int32_t kind) const {
    return kind >= 0 && kind <= 3 ? Positions[static_cast<size_t>(kind)][1] : 0;
}

int32_t TQyrMapStartPosition::GetY(int32_t kind) const {
    return kind >= 0 && kind <= 3 ? Positions[static_cast<size_t>(kind)][2] : 0;
}

// --- The tree -----------------------------------------------------------

void TQyrMapTree::Load(const std::string& gameFolder) { LoadFromFile(gameFolder + MapTreeFileName); }

void TQyrMapTree::LoadFromFile(const std::string& path) {
    SecondList.clear();
    {
        // Made just to call DeleteTempCopy. This has to run while Items still holds the old rows,
        // whose IDs tell which copies to delete.
        TQyrMap scratch(0);
        for (const auto& row : Items) {
            scratch.DeleteTempCopy(row->ID);
            static_cast<TQyrMapTreeItem&>(*row).TempCopyFlag = 0;
        }
    }
    ConcerningFile(path, [&] {
        TMemoryStream data;
        {
            TFileStream file(path, TFileMode::fmOpenRead);
            data.CopyFrom(file, 0);
        }
        data.SetPosition(0);
        ReadFromStream(data);
    });
}

void TQyrMapTree::ReadFromStream(TStream& stream) {
    // Read aside, so a broken file leaves the tree as it was.
    TQyrMapTree fresh;
    ReadSignature(stream, MapTreeSignature);
    TLoadBudget budget(stream.GetSize());
    fresh.TCatalog::LoadFromStream(stream);
    const int32_t n = ReadBerInt(stream);
    if (n < 0) throw EReadError();
    // Resolved against the fresh table, so the pointers lead to the new rows and stay valid after
    // the swap, which does not move the rows themselves.
    for (int32_t k = 0; k < n; ++k) fresh.OrderList.push_back(fresh.ItemByID(ReadBerInt(stream)));
    fresh.ActiveNode = ReadBerInt(stream);
    fresh.StartPositions.Clear();
    fresh.StartPositions.LoadFromStream(stream);

    Items.swap(fresh.Items);
    OrderList.swap(fresh.OrderList);
    ActiveNode = fresh.ActiveNode;
    StartPositions.Positions = fresh.StartPositions.Positions;
}

// The order of the parts must mirror ReadFromStream. List entries are dereferenced for their IDs,
// so OrderList must hold no null.
void TQyrMapTree::WriteToStream(TStream& stream) {
    WriteSignature(stream, MapTreeSignature);
    TCatalog::SaveToStream(stream);
    WriteBerInt(stream, static_cast<int32_t>(OrderList.size()));
    for (const TQyrMapTreeItem* node : OrderList) WriteBerInt(stream, node->ID);
    WriteBerInt(stream, ActiveNode);
    StartPositions.SaveToStream(stream);
}

void TQyrMapTree::SaveToFile(const std::string& path) {
    // Building the data in memory first means a failure there leaves an existing file untouched.
    TMemoryStream data;
    WriteToStream(data);
    data.SaveToFile(path);
}

// Each step looks at a node and, if it inherits, at its parent too. If map 5 inherits from map 3
// and map 3 has mode 2, the first step returns mdPlay with map 3's Music. The parent is looked up
// before n is tested again, so the row found for ID 0 can decide here, unlike in the other two
// walks.
TQyrMusicChoice TQyrMapTree::InheritedMusic(int32_t mapID) const {
    int32_t n = mapID;
    for (int32_t steps = 0; n > 0 && steps < WalkLimit(); ++steps) {
        const TQyrMapTreeItem* node = ItemByID(n);
        if (node->MusicMode == imInherit) {
            n = node->ParentID;
            node = ItemByID(n);
        }
        if (node->MusicMode == imFirst) return {TQyrMusicDecision::mdKeep, nullptr};
        if (node->MusicMode == imSecond) return {TQyrMusicDecision::mdPlay, &node->Music};
    }
    return {};
}

bool TQyrMapTree::InheritedPermission(int32_t mapID, TQyrPermission permission, bool current) const {
    int32_t n = mapID;
    for (int32_t steps = 0; n > 0 && steps < WalkLimit(); ++steps) {
        const TQyrMapTreeItem* node = ItemByID(n);
        const uint8_t mode = permission == TQyrPermission::pmTeleport ? node->TeleportMode
                             : permission == TQyrPermission::pmEscape ? node->EscapeMode
                                                                      : node->SaveMode;
        // The first node that does not inherit ends the walk; a mode other than 1 counts as
        // forbidden.
        if (mode != imInherit) return mode == imFirst;
        n = node->ParentID;
    }
    return current;
}

bool TQyrMapTree::InheritedBackdrop(int32_t mapID, std::string& backdrop) const {
    int32_t n = mapID;
    for (int32_t steps = 0; n > 0 && steps < WalkLimit(); ++steps) {
        const TQyrMapTreeItem* node = ItemByID(n);
        if (node->BackdropMode != imInherit) {
            backdrop = node->BackdropMode == imSecond ? node->BackdropName : std::string();
            return true;
        }
        n = node->ParentID;
    }
    // No node decided: backdrop keeps what the caller put in it.
    return false;
}

// Scans the whole table and takes direct children of the map. Areas may overlap, so several can
// match; the tree keeps ownership of them.
std::vector<TQyrMapTreeItem*> TQyrMapTree::AreasAt(int32_t mapID, int32_t x, int32_t y) const {
    std::vector<TQyrMapTreeItem*> areas;
    for (const auto& row : Items) {
        auto* node = static_cast<TQyrMapTreeItem*>(row.get());
        if (node->IsArea() && node->ParentID == mapID && node->AreaContains(x, y)) areas.push_back(node);
    }
    return areas;
}

} // namespace kivo
