// A window skin drawn by code for the text and window tests, the benchmark
// and the screenshot: a blue gradient background, a two-tone frame, two
// cursor blink frames, arrows, black shadow and twenty text colours with a
// vertical gradient each.
#pragma once

#include "media/NimbraSheet.h"

namespace kivo::test {

// Fills a 160x80 sheet with the skin and builds its colour table.
void MakeDemoSkin(TNimbraSheet& skin);

} // namespace kivo::test
