// The player's executable: run from (or through a link placed in) a game
// folder, it plays that game.
#include "app/GameMain.h"
#include "platform/MessageBox.h"

int main(int argc, char** argv) {
    // Before any thread starts: it changes the environment.
    kivo::SetUtf8LocaleForBoxes();
    return kivo::GameProgram(argc, argv);
}
