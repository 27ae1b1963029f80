// Writes map-tree and map files from code through the classes' own writers,
// fills maps and tree nodes off their defaults, and scripts the random
// source.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "platform/Random.h"

namespace kivo::test {

// The bytes of a map file: the signature and the map's record stream (the
// save counter stays as it is).
std::vector<uint8_t> MapFileBytes(TQyrMap& map);
// Writes the map file of map.ID into a folder (ending with '/'); returns its path.
std::string WriteMapFile(TQyrMap& map, const std::string& folder);
// The bytes of a map-tree file, written by the tree's own writer.
std::vector<uint8_t> MapTreeFileBytes(TQyrMapTree& tree);
std::string WriteMapTreeFile(TQyrMapTree& tree, const std::string& folder);

// A cleared map of the given size with tile set 1, both layers filled with
// distinct tiles (lower 5000 + (x + y) mod 144, upper 10000 + x mod 144),
// and every other field off its default; events events, each with two
// pages whose sheets are "Sheet<event id>a" and "Sheet<event id>b".
void FillMap(TQyrMap& map, int32_t width, int32_t height, int32_t events, int32_t salt);

// A map for the party to stand on, as every save's party record names one:
// FillMap's map of 20 x 15 tiles with events events, without panorama or
// generator and with save counter 0, written into the folder (ending with
// '/') as map.ID's file; the database gets tile set 1 when it lacks it.
// Returns the file's path.
std::string WritePartyMap(TQyrMap& map, const std::string& folder, int32_t events = 0);

// A tree node with a parent, set to inherit everything.
TQyrMapTreeItem& AddNode(TQyrMapTree& tree, int32_t id, int32_t parent);

// A random source that replays scripted values (each taken modulo the
// range asked for) and then yields 0; it records every range asked for.
class TScriptedRandom : public IRandom {
public:
    explicit TScriptedRandom(std::vector<int32_t> values = {}) : Values(values.begin(), values.end()) {}
    int32_t Random(int32_t n) override;

    std::deque<int32_t> Values;
    std::vector<int32_t> Ranges;
};

// Installs a random source for the scope.
class TScopedRandom {
public:
    explicit TScopedRandom(IRandom& source) { SetRandom(&source); }
    ~TScopedRandom() { SetRandom(nullptr); }
    TScopedRandom(const TScopedRandom&) = delete;
    TScopedRandom& operator=(const TScopedRandom&) = delete;
};

// Points $TMPDIR (the temporary folder of map copies) at a folder for the
// scope and restores the former value afterwards.
class TScopedTempDir {
public:
    explicit TScopedTempDir(const std::string& folder);
    ~TScopedTempDir();
    TScopedTempDir(const TScopedTempDir&) = delete;
    TScopedTempDir& operator=(const TScopedTempDir&) = delete;

private:
    bool FHad = false;
    std::string FOld;
};

} // namespace kivo::test
