// MIDI files, opened by the MIDI player on a recording output (no timer).
#include <memory>

#include "FuzzSupport.h"
#include "media/MidiPlay.h"
#include "platform/MidiOut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::TRecordingMidiOut out;
    kivo::TMidiPlayer player(&out, false);
    const std::string path = kivo::fuzz::WriteScratchFile("fuzz.mid", data, size);
    kivo::fuzz::Refusable([&] { player.Open(path); });
    return 0;
}
