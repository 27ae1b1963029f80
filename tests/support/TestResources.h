// The resources of tests/resources, compiled into the test-support library
// the way the player's own are compiled into the player (cmake/Resources.cmake):
// TEXT "HELLO" (a line of text), TEXT "EMPTY" (no bytes), XYZ "TINYXYZ" and
// BITMAP "TINYBMP" (the same 3x2 picture: indices 0 1 2 / 3 2 1, entries 1, 2
// and 3 red, green and blue), XYZ "BROKEN" (a wrong signature).
#pragma once

#include "platform/Resources.h"

namespace kivo {

const TResourceTable& TestResources();

} // namespace kivo
