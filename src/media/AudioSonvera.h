// The audio object: owner of the MIDI, wave and MP3 players. Music is one
// file at a time, played by the player its first bytes call for; the music
// settings and fades go to every player present, so none needs to know which
// one plays. Sound effects use the wave player's 16 sound buffers as slots,
// reused by file name, with a reservation for preloaded sounds.
//
// Every operation catches every exception and answers false (or its
// "nothing" value) instead: a missing or broken file is silence.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media/MP3Player.h"
#include "media/MidiPlay.h"
#include "media/WavePlayer.h"

namespace kivo {

class TAudioSonvera {
public:
    static constexpr int SoundSlotCount = 16;

    // Sound goes to mixer and MIDI to midiOut; none takes the process's
    // sound device and its synthesiser. Without midiTimer the MIDI player
    // ticks only when told (tests). Creates the MP3 player; a failure leaves
    // it absent.
    explicit TAudioSonvera(TAudioMixer* mixer = nullptr, IMidiOut* midiOut = nullptr, bool midiTimer = true);
    ~TAudioSonvera();
    TAudioSonvera(const TAudioSonvera&) = delete;
    TAudioSonvera& operator=(const TAudioSonvera&) = delete;

    bool InitMidi();
    bool InitWave();
    bool FreeMidi();
    bool FreeWave();

    bool PlayMusic(const std::string& fileName);
    bool StopMusic();
    bool FadeInMusic(int ms);
    bool FadeOutMusic(int ms);
    bool SetMusicVolume(int percent);
    bool SetMusicTempo(int percent);
    bool SetMusicBalance(int value);
    bool IsMusicPlaying();
    bool MusicLooped();
    // Whole seconds into MP3 or wave music, or the MIDI sequencer's tick.
    int32_t GetMusicPosition();

    int FindSoundSlot(const std::string& path);
    int FindReservedSlot(const std::string& path);
    int FreeSoundSlot();
    bool PlaySound(const std::string& fileName, int volume, int tempo, int balance);
    bool StopAllSounds();
    bool LoadSound(const std::string& fileName);
    bool UnloadSound(const std::string& fileName);

    std::unique_ptr<TMidiPlayer> MidiPlayer;
    std::unique_ptr<TWavePlayer> WavePlayer;
    std::unique_ptr<TMP3Player> MP3Player;
    // Slot i holds a preloaded sound that must not be reused.
    std::array<uint8_t, SoundSlotCount> Reserved{};
    int32_t LastSlot = 0;

private:
    void StopEveryPlayer();
    template <class FMp3, class FWave, class FMidi>
    bool ForEveryPlayer(FMp3 mp3, FWave wave, FMidi midi);

    TAudioMixer* FMixer;
    IMidiOut* FMidiOut;
    bool FMidiTimer;
};

// The path a sound or music file is known by: the full path of the name.
std::string FullSoundPath(const std::string& fileName);

} // namespace kivo
