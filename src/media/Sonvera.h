// The flat audio calls over the one audio object GameAudio. Results are −1
// for true and 0 for false; no call lets an exception out, and every call
// but SonveraInit answers 0 and does nothing while there is no GameAudio.
// Callers outside the audio modules use only these. Main thread only.
#pragma once

#include <cstdint>

namespace kivo {

class TAudioSonvera;
class TAudioMixer;
class IMidiOut;

extern TAudioSonvera* GameAudio;

// Creates GameAudio on the process's sound device; 0 when it exists already.
int32_t SonveraInit();
// The same on a given mixer and MIDI output (none: the device's).
int32_t SonveraInitOn(TAudioMixer* mixer, IMidiOut* midiOut);
int32_t SonveraFree();
int32_t SonveraInitMidi();
int32_t SonveraInitWave();
int32_t SonveraFreeWave();
int32_t SonveraPlayMusic(const char* fileName);
int32_t SonveraFadeInMusic(int32_t ms);
int32_t SonveraFadeOutMusic(int32_t ms);
int32_t SonveraSetMusicVolume(int32_t percent);
int32_t SonveraSetMusicTempo(int32_t percent);
int32_t SonveraSetMusicBalance(int32_t value);
int32_t SonveraStopMusic();
int32_t SonveraIsMusicPlaying();
int32_t SonveraMusicLooped();
int32_t SonveraPlaySound(const char* fileName, int32_t volume, int32_t tempo, int32_t balance);
int32_t SonveraStopAllSounds();
int32_t SonveraLoadSound(const char* fileName);
int32_t SonveraUnloadSound(const char* fileName);
// Whole seconds of MP3 or wave music, or the MIDI tick; 0 without GameAudio.
int32_t SonveraGetMusicPosition();

} // namespace kivo
