// A player that ends while its music plays, run by the program end test
// (tests/media/ProgramEndTest.cpp) as a process of its own:
//   kivo_program_end_child <exit|return> <MIDI file> <ms>
// It makes the audio object as the main form does (on the sound device and
// its synthesiser; on a recording output where no SoundFont is installed),
// starts the input poll on the platform's own timers, plays the MIDI file
// and serves the main queue for ms of real time (none: the MIDI tick waits
// for the main thread to send the reset it hands over). Then it ends with
// the music playing, by exit(3) or by returning 4 from main: nothing is
// freed on the way, as when an error ends the player.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "media/MultiInput.h"
#include "media/Sonvera.h"
#include "platform/MainQueue.h"
#include "platform/MidiOut.h"
#include "platform/Services.h"

int main(int argc, char** argv) {
    using namespace kivo;
    using clock = std::chrono::steady_clock;
    if (argc != 4) return 2;
    const std::string way = argv[1];
    const int servedMs = std::atoi(argv[3]);

    GameInput = new TMultiInput(SdlServices());
    if (SonveraInit() == 0) return 5;
    if (SonveraInitMidi() == 0) {
        // No synthesiser here: the same player on a recording output.
        SonveraFree();
        if (SonveraInitOn(nullptr, new TRecordingMidiOut) == 0 || SonveraInitMidi() == 0) return 5;
    }
    if (SonveraPlayMusic(argv[2]) == 0) return 6;
    const auto start = clock::now();
    if (servedMs > 0) {
        while (clock::now() - start < std::chrono::milliseconds(servedMs)) {
            MainQueue().WaitForPost(5);
            MainQueue().Serve();
        }
    } else {
        // Past the time the reset is handed over at.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (SonveraIsMusicPlaying() == 0) return 7;
    if (way == "exit") std::exit(3);
    return 4;
}
