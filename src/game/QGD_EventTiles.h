// The run-time map's events by the tile they stand on, so that the step test
// and the collision test look at the events of one tile rather than at every
// event of the map. The events of a tile are kept in ascending ID order,
// which is the order of the map's event list. A character filed here tells
// the index when its tile changes (TQyrgCharacter::PlaceAt) and leaves it
// when it is destroyed.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kivo {

class TQyrgCharacter;

class TEventTileIndex {
public:
    TEventTileIndex() = default;
    // The characters still filed forget the index.
    ~TEventTileIndex();
    TEventTileIndex(const TEventTileIndex&) = delete;
    TEventTileIndex& operator=(const TEventTileIndex&) = delete;

    // Files the character under its tile (taking it out of the index it was
    // filed in, if any).
    void File(TQyrgCharacter& c);
    // The character, filed here, moved: filed under its tile now.
    void Refile(TQyrgCharacter& c);
    // Takes the character, filed here, out.
    void Unfile(TQyrgCharacter& c);
    // Takes every character out.
    void UnfileAll();

    // The characters on (x, y) in ascending ID order.
    const std::vector<TQyrgCharacter*>& At(int32_t x, int32_t y) const;
    // The first character on (x, y) whose ID is above afterID, or the first
    // of all when first is set; none when there is no such character.
    TQyrgCharacter* NextAt(int32_t x, int32_t y, bool first, int32_t afterID) const;
    int32_t Count() const { return FCount; }

private:
    static uint64_t Key(int32_t x, int32_t y) {
        return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
    }
    void Insert(TQyrgCharacter& c);
    void Remove(TQyrgCharacter& c);

    std::unordered_map<uint64_t, std::vector<TQyrgCharacter*>> FTiles;
    int32_t FCount = 0;
};

} // namespace kivo
