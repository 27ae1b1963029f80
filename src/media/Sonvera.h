// The flat audio calls over the one audio object GameAudio. Results are −1
// for true and 0 for false; no call lets an exception out, and every call
// but SonveraInit answers 0 and does nothing while there is no GameAudio.
// Callers outside the audio modules use only these. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
// A flat call as a listener hears it: the call's name, its text argument
// (a file path, or empty), its number arguments in order and its result.
struct TSonveraCall {
    std::string Name;
    std::string Text;
    std::vector<int32_t> Args;
    int32_t Result = 0;
};
using TSonveraListener = std::function<void(const TSonveraCall& call)>;
// Every flat call, after it ran, is told to the listener (none: nobody
// listens). For tests and tools that record what the player asked of the
// audio; the listener runs on the caller's thread and must not raise.
void SetSonveraListener(TSonveraListener listener);

// Whole seconds of MP3 or wave music, or the MIDI tick; 0 without GameAudio.
int32_t SonveraGetMusicPosition();

} // namespace kivo
