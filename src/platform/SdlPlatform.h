// The SDL2 implementations of the platform services (Services.h). This and
// its .cpp are the only place the player talks to SDL.
#pragma once

#include <string>

namespace kivo {

// Whether SDL can show a window here (a display server and a video driver
// that draws somewhere a person can see).
bool SdlHasVisibleDisplay();

} // namespace kivo
