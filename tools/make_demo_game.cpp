// Makes the demo game (tools/demo/DemoGame.h) in a folder:
//   make_demo_game <folder>
#include <cstdio>
#include <exception>

#include "demo/DemoGame.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_game <folder>\n");
        return 2;
    }
    try {
        kivo::MakeDemoGame(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_game: %s\n", e.what());
        return 1;
    }
    return 0;
}
