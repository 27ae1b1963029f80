// Makes the demo game (tools/demo/DemoGame.h) in a folder:
//   make_demo_game <folder> [battle layout 0, 1 or 2]
#include <cstdio>
#include <cstring>
#include <exception>

#include "demo/DemoGame.h"

int main(int argc, char** argv) {
    const bool layoutGiven =
        argc == 3 && std::strlen(argv[2]) == 1 && argv[2][0] >= '0' && argv[2][0] <= '2';
    if (argc != 2 && !layoutGiven) {
        std::fprintf(stderr, "usage: make_demo_game <folder> [battle layout 0, 1 or 2]\n");
        return 2;
    }
    try {
        kivo::MakeDemoGame(argv[1], layoutGiven ? argv[2][0] - '0' : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_game: %s\n", e.what());
        return 1;
    }
    return 0;
}
