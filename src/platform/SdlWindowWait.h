// The window system's connection behind an SDL window, for a wait of the
// main thread's own.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace kivo {

struct TWindowConnection {
    int Fd = -1;              // the X connection's file descriptor; -1 when not on X
    void* Display = nullptr;  // its X display
};

TWindowConnection SdlWindowConnection(SDL_Window* window);

// The X window behind an SDL window; 0 when there is none or it is not on X.
unsigned long SdlX11WindowId(SDL_Window* window);

// Sends what the connection holds back and tells whether events already
// read from it wait in the X library's own queue (then a wait on the
// descriptor would not see them). The X library's flush also reads what the
// server has sent by then: after a true answer, whatever comes next comes in
// on the descriptor. False when not on X.
bool SdlConnectionReadyToWait(const TWindowConnection& connection);

// The number the connection's next request will carry: while it stays the
// same, nothing was sent. 0 when it cannot be told.
unsigned long SdlConnectionNextRequest(const TWindowConnection& connection);

// How often SdlConnectionReadyToWait has been asked so far.
int64_t SdlConnectionReadyChecks();

} // namespace kivo
