// The MIDI synthesiser's functions that the MIDI output calls, as one table
// that the synthesiser module (modules/SynthModule.cpp) fills. Only the
// platform layer includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include <fluidsynth.h>

namespace kivo {

// Names the FluidSynth functions once, in a list that applies a macro X to each, and builds from
// it a struct with one function pointer per name. The version number and the two strings below are
// what both sides of the module boundary have to agree on. Adding, removing or reordering a name
// changes the struct's layout, so the module and its user must be built from the same list.
#define KIVO_SYNTH_FUNCTIONS(X)                                                                    \
    X(fluid_set_log_function)                                                                      \
    X(new_fluid_settings)                                                                          \
    X(delete_fluid_settings)                                                                       \
    X(fluid_settings_setnum)                                                                       \
    X(fluid_settings_setint)                                                                       \
    X(new_fluid_synth)                                                                             \
    X(delete_fluid_synth)                                                                          \
    X(fluid_synth_sfload)                                                                          \
    X(fluid_synth_write_float)                                                                     \
    X(fluid_synth_noteon)                                                                          \
    X(fluid_synth_noteoff)                                                                         \
    X(fluid_synth_key_pressure)                                                                    \
    X(fluid_synth_cc)                                                                              \
    X(fluid_synth_program_change)                                                                  \
    X(fluid_synth_channel_pressure)                                                                \
    X(fluid_synth_pitch_bend)                                                                      \
    X(fluid_synth_sysex)                                                                           \
    X(fluid_synth_all_sounds_off)                                                                  \
    X(fluid_synth_get_active_voice_count)

// The parts sit in separate bits: 1 in the low byte, the major version from bit 8, the minor from
// bit 16. FluidSynth 2.3 headers give 1 + 512 + 196608 = 197121. The patch level plays no part.
inline constexpr uint32_t SynthLibraryVersion =
    1u ^ (static_cast<uint32_t>(FLUIDSYNTH_VERSION_MAJOR) << 8) ^
    (static_cast<uint32_t>(FLUIDSYNTH_VERSION_MINOR) << 16);

struct TSynthLibrary {
// The pointer type comes from FluidSynth's own declaration, so it follows the header. decltype
// does not evaluate its operand, so the struct alone needs no linking with the library.
#define KIVO_SYNTH_FIELD(name) decltype(&::name) name;
    KIVO_SYNTH_FUNCTIONS(KIVO_SYNTH_FIELD)
#undef KIVO_SYNTH_FIELD
};

// The module's file and its exported function (const TSynthLibrary* (uint32_t, size_t)).
inline constexpr const char* SynthModuleFile = "libkivo_synth.so";
// A plain string the compiler cannot check: it must match the exported name exactly.
inline constexpr const char* SynthModuleEntry = "kivo_synth_library";

} // namespace kivo
