/*
 * Produces map and map-tree files through the data classes' own writers and supplies controlled
 * surroundings for code that uses them. FillMap sets up a map in memory, WritePartyMap turns one
 * into a plain map and writes it, and the scripted random source and the temporary folder scope
 * make runs repeatable.
 */
#include "support/MapBuilder.h"

#include <cstdlib>

#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/QD_ChipSet.h"
#include "support/DatabaseBuilder.h"

namespace kivo::test {

std::vector<uint8_t> MapFileBytes(TQyrMap& map) {
    TMemoryStream stream;
    WriteSignature(stream, MapFileSignature);
    map.SaveToStream(stream);
    return stream.Bytes();
}

std::string WriteMapFile(TQyrMap& map, const std::string& folder) {
    const std::string path = folder + MapFileName(map.ID);
    TMemoryStream(MapFileBytes(map)).SaveToFile(path);
    return path;
}

std::vector<uint8_t> MapTreeFileBytes(TQyrMapTree& tree) {
    TMemoryStream stream;
    tree.WriteToStream(stream);
    return stream.Bytes();
}

std::string WriteMapTreeFile(TQyrMapTree& tree, const std::string& folder) {
    const std::string path = folder + MapTreeFileName;
    tree.SaveToFile(path);
    return path;
}

void FillMap(TQyrMap& map, int32_t width, int32_t height, int32_t events, int32_t salt) {
    // Goes first, because the settings below must override what it fills in.
    FillRecord(map, salt);
    map.ChipSetID = 1;
    map.Width = width;
    map.Height = height;
    // Keeps the value within 0..3 for a salt of 0 or more: salt 6 gives 2.
    map.LoopType = static_cast<uint8_t>(salt % 4);
    map.LowerLayer.Resize(width, height);
    map.UpperLayer.Resize(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The tile at (10, 3) gets 5013 below and 10010 above; numbers wrap after 144 steps.
            map.LowerLayer.SetTile(x, y, 5000 + (x + y) % 144);
            map.UpperLayer.SetTile(x, y, 10000 + x % 144);
        }
    map.Events.SetItemCount(events);
    for (auto& row : map.Events.Items) {
        auto& event = static_cast<TQyrEventItem&>(*row);
        FillRecord(event, salt + event.ID);
        // The remainder keeps events on the map: at width 20, event 20 stands at x 0. With events,
        // width and height must not be 0.
        event.X = event.ID % width;
        event.Y = event.ID % height;
        for (auto& page : event.Pages.Items)
            static_cast<TQyrEventPageItem&>(*page).CharsetName =
                "Sheet" + std::to_string(event.ID) + (page->ID == 1 ? "a" : "b");
    }
}

std::string WritePartyMap(TQyrMap& map, const std::string& folder, int32_t events) {
    FillMap(map, 20, 15, events, 1);
    map.LoopType = 0;
    map.PanoramaOn = 0;
    map.PanoramaName.clear();
    map.GenEnabled = 0;
    map.SaveCounter = 0;
    // A tile set 1 that is already there keeps its contents.
    if (DbChipSet && !DbChipSet->FindItem(1)) DbChipSet->FindOrAddItem(1);
    return WriteMapFile(map, folder);
}

TQyrMapTreeItem& AddNode(TQyrMapTree& tree, int32_t id, int32_t parent) {
    TQyrMapTreeItem& node = *tree.FindOrAddItem(id);
    // An existing node with this ID is reused, so its old values are cleared before the new ones
    // go in.
    node.Clear();
    node.ParentID = parent;
    node.Name = "Node" + std::to_string(id);
    return node;
}

int32_t TScriptedRandom::Random(int32_t n) {
    Ranges.push_back(n);
    // The range is already recorded at this point, but a range of 0 or less uses up no scripted
    // value.
    if (Values.empty() || n <= 0) return 0;
    const int32_t v = Values.front();
    Values.pop_front();
    // The C++ remainder keeps the sign of v, so n is added before the second one: -1 in a range of
    // 6 gives 5, and 13 gives 1.
    return ((v % n) + n) % n;
}

TScopedTempDir::TScopedTempDir(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) {
        // Remembers whether the variable existed, so the destructor can unset it again instead of
        // leaving it empty.
        FHad = true;
        FOld = old;
    }
    setenv("TMPDIR", folder.c_str(), 1);
}

TScopedTempDir::~TScopedTempDir() {
    if (FHad)
        setenv("TMPDIR", FOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace kivo::test
