// The script commands that talk through the message window and change the
// game's data: messages, message options and faces, choices and number
// input; switches, variables and timers; gold, items and party members; and
// the actor commands (experience, level, parameters, skills, equipment, HP,
// SP, conditions, full recovery, simulated attacks, class and battle
// commands). They join the interpreters' command table through
// AddDataCommands.
#pragma once

#include <cstdint>

#include "game/QGD_Scripter.h"

namespace kivo {

// Adds the rows of this family (code, gate, handler) to a command table.
void AddDataCommands(TQyrCommandTable& table);

// Variable results of the variable command stay within these bounds.
inline constexpr int32_t MinScriptValue = -9999999;
inline constexpr int32_t MaxScriptValue = 9999999;

// The value of an operand pair of a script line: the constant p[value] when
// p[kind] is 0, variable p[value] when it is 1, else 0.
int32_t ScriptOperand(const TQyrEventScriptLine& line, int32_t kind, int32_t value);

} // namespace kivo
