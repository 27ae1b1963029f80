/*
 * Builds an indexed surface and an RGB565 one of the same size, then lets SDL blit the first onto
 * the second as often as asked. The constructor does all the preparation, so a call of Blit costs
 * only SDL's own work. Target points into the surface Blit draws on, so it lasts only as long as
 * the object.
 */
#include "platform/SdlReferenceBlit.h"

#include <cstring>
#include <string>

#include <SDL.h>

#include "platform/Exceptions.h"

namespace kivo {

struct TSdlReferenceBlit::TImpl {
    SDL_Surface* Source = nullptr;
    SDL_Surface* Target = nullptr;
    ~TImpl() {
        if (Source) SDL_FreeSurface(Source);
        if (Target) SDL_FreeSurface(Target);
    }
};

TSdlReferenceBlit::TSdlReferenceBlit(int width, int height, const uint8_t* pixels,
                                     const uint8_t* palette)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Source = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    FImpl->Target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB565);
    // A throw here still frees the surface that was made, since FImpl is already built and its
    // destructor runs.
    if (!FImpl->Source || !FImpl->Target)
        throw Exception(std::string("SDL surface could not be created: ") + SDL_GetError());
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255};
    SDL_SetPaletteColors(FImpl->Source->format->palette, colours, 0, 256);
    // Row by row, because SDL may pad its rows: pitch can exceed width.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(FImpl->Source->pixels) + y * FImpl->Source->pitch,
                    pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    SDL_SetColorKey(FImpl->Source, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(FImpl->Source, 0);
}

TSdlReferenceBlit::~TSdlReferenceBlit() = default;

void TSdlReferenceBlit::Blit() {
    SDL_BlitSurface(FImpl->Source, nullptr, FImpl->Target, nullptr);
}

const uint16_t* TSdlReferenceBlit::Target() const {
    return static_cast<const uint16_t*>(FImpl->Target->pixels);
}

int TSdlReferenceBlit::TargetPitch() const {
    return FImpl->Target->pitch;
}

} // namespace kivo
