// The player's executable: run from (or through a link placed in) a game
// folder, it plays that game.
#include "app/GameMain.h"

int main(int argc, char** argv) { return kivo::GameProgram(argc, argv); }
