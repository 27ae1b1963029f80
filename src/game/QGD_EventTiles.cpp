/*
 * Looks up characters by tile through a hash map whose lists are sorted by ID. A filed character
 * carries a pointer to its index and the coordinates it was filed under, so it can be found under
 * its old tile after X and Y have changed. Refile must follow each change of tile, or lookups
 * still give the old one.
 */
#include "game/QGD_EventTiles.h"

#include <algorithm>

#include "game/QGD_Character.h"

namespace kivo {

namespace {

bool IdBelow(const TQyrgCharacter* a, const TQyrgCharacter* b) {
    return a->ID < b->ID;
}

const std::vector<TQyrgCharacter*>& NoCharacters() {
    static const std::vector<TQyrgCharacter*> none;
    return none;
}

} // namespace

TEventTileIndex::~TEventTileIndex() {
    UnfileAll();
}

void TEventTileIndex::Insert(TQyrgCharacter& c) {
    c.FFiledX = c.X;
    c.FFiledY = c.Y;
    std::vector<TQyrgCharacter*>& tile = FTiles[Key(c.X, c.Y)];
    tile.insert(std::upper_bound(tile.begin(), tile.end(), &c, IdBelow), &c);
}

void TEventTileIndex::Remove(TQyrgCharacter& c) {
    const auto it = FTiles.find(Key(c.FFiledX, c.FFiledY));
    if (it == FTiles.end()) return;
    std::vector<TQyrgCharacter*>& tile = it->second;
    // The character must be filed here: erase needs the search to find it.
    tile.erase(std::find(tile.begin(), tile.end(), &c));
    // An empty tile goes, so the index holds no more tiles than characters.
    if (tile.empty()) FTiles.erase(it);
}

void TEventTileIndex::File(TQyrgCharacter& c) {
    // Filing again in the same index does nothing, which keeps FCount from counting a character
    // twice.
    if (c.FTileIndex == this) return;
    if (c.FTileIndex) c.FTileIndex->Unfile(c);
    Insert(c);
    c.FTileIndex = this;
    ++FCount;
}

void TEventTileIndex::Refile(TQyrgCharacter& c) {
    if (c.FFiledX == c.X && c.FFiledY == c.Y) return;
    Remove(c);
    Insert(c);
}

void TEventTileIndex::Unfile(TQyrgCharacter& c) {
    Remove(c);
    c.FTileIndex = nullptr;
    --FCount;
}

void TEventTileIndex::UnfileAll() {
    for (auto& [key, tile] : FTiles)
        for (TQyrgCharacter* c : tile)
            c->FTileIndex = nullptr;
    FTiles.clear();
    FCount = 0;
}

const std::vector<TQyrgCharacter*>& TEventTileIndex::At(int32_t x, int32_t y) const {
    const auto it = FTiles.find(Key(x, y));
    return it == FTiles.end() ? NoCharacters() : it->second;
}

TQyrgCharacter* TEventTileIndex::NextAt(int32_t x, int32_t y, bool first, int32_t afterID) const {
    const std::vector<TQyrgCharacter*>& tile = At(x, y);
    if (first) return tile.empty() ? nullptr : tile.front();
    // Searching by ID lets a walk continue after the list has changed: with IDs 2, 5 and 9,
    // afterID 5 gives 9, even if 5 has since left.
    const auto it =
        std::upper_bound(tile.begin(), tile.end(), afterID,
                         [](int32_t id, const TQyrgCharacter* c) { return id < c->ID; });
    return it == tile.end() ? nullptr : *it;
}

} // namespace kivo
