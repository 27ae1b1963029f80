// The scenes as the world's script commands reach them: the field scene's
// screen transitions, the fade of the scene in play, the message box and
// the save scene, looked up when a command runs.
#pragma once

#include "game/QGD_ScriptCommands2.h"

namespace kivo {

// The one link of the main form.
TQyrScriptSceneLink& AppScriptSceneLink();

} // namespace kivo
