// SDL2's own colour-keyed blit of an 8-bit picture onto an RGB565 surface,
// kept as the yardstick the drawing library's benchmark measures itself
// against. Nothing in the player uses it.
#pragma once

#include <cstdint>
#include <memory>

namespace kivo {

class TSdlReferenceBlit {
public:
    // pixels: width x height palette indices, rows contiguous; palette: 256
    // entries of red, green and blue. Index 0 is the colour key.
    TSdlReferenceBlit(int width, int height, const uint8_t* pixels, const uint8_t* palette);
    ~TSdlReferenceBlit();
    TSdlReferenceBlit(const TSdlReferenceBlit&) = delete;
    TSdlReferenceBlit& operator=(const TSdlReferenceBlit&) = delete;

    // One SDL_BlitSurface of the whole picture onto the target.
    void Blit();
    // The target's pixels, rows TargetPitch() bytes apart.
    const uint16_t* Target() const;
    int TargetPitch() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace kivo
