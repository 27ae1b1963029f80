// Placeholder definitions that let the battle scene link while its
// operations are being written in parallel branches. Each entry goes away
// when its real definition lands; this file is deleted before the merge.
#include <stdexcept>

#include "app/QS_Battle.h"
#include "game/QGD_Monster.h"

namespace kivo {

} // namespace kivo
