/*
 * Offers the methods of one heap-allocated TAudioSonvera as plain functions. An init call creates
 * the object in GameAudio, SonveraFree deletes it, and after that it can be created again. The
 * calls in between go through WithAudio, which supplies the object and catches exceptions, while
 * Flag and Text convert results and names.
 */
#include "media/Sonvera.h"

#include <string>

#include "media/AudioSonvera.h"

namespace kivo {

TAudioSonvera* GameAudio = nullptr;

namespace {

// True is −1, so callers must test for non-zero rather than for 1.
int32_t Flag(bool value) { return value ? -1 : 0; }

// Runs a call on GameAudio: 0 without it or when anything escapes.
template <class F>
int32_t WithAudio(F call) {
    if (!GameAudio) return 0;
    try {
        return call(*GameAudio);
    } catch (...) {
        // The caller cannot tell this from an ordinary false.
        return 0;
    }
}

// Building a std::string from a null pointer is undefined, so null becomes an empty name.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

} // namespace

int32_t SonveraInitOn(TAudioMixer* mixer, IMidiOut* midiOut) {
    if (GameAudio) return 0;
    try {
        // GameAudio is assigned only once the constructor has returned; if it throws, the pointer
        // stays null and init can be tried again.
        GameAudio = new TAudioSonvera(mixer, midiOut);
        return -1;
    } catch (...) {
        return 0;
    }
}

int32_t SonveraInit() { return SonveraInitOn(nullptr, nullptr); }

int32_t SonveraFree() {
    if (!GameAudio) return 0;
    TAudioSonvera* audio = GameAudio;
    // Cleared before the delete, so a call made while the destructor runs finds no object and
    // returns 0.
    GameAudio = nullptr;
    try {
        delete audio;
    } catch (...) {
    }
    return -1;
}

int32_t SonveraInitMidi() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.InitMidi()); });
}
int32_t SonveraInitWave() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.InitWave()); });
}
int32_t SonveraFreeWave() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.FreeWave()); });
}
int32_t SonveraPlayMusic(const char* fileName) {
    // Text runs inside the lambda, so a failed allocation of the string is caught by WithAudio as
    // well. Capturing by reference is enough because the lambda runs before this function returns.
    return WithAudio([&](TAudioSonvera& a) { return Flag(a.PlayMusic(Text(fileName))); });
}
int32_t SonveraFadeInMusic(int32_t ms) {
    return WithAudio([=](TAudioSonvera& a) { return Flag(a.FadeInMusic(ms)); });
}
int32_t SonveraFadeOutMusic(int32_t ms) {
    return WithAudio([=](TAudioSonvera& a) { return Flag(a.FadeOutMusic(ms)); });
}
int32_t SonveraSetMusicVolume(int32_t percent) {
    return WithAudio([=](TAudioSonvera& a) { return Flag(a.SetMusicVolume(percent)); });
}
int32_t SonveraSetMusicTempo(int32_t percent) {
    return WithAudio([=](TAudioSonvera& a) { return Flag(a.SetMusicTempo(percent)); });
}
int32_t SonveraSetMusicBalance(int32_t value) {
    return WithAudio([=](TAudioSonvera& a) { return Flag(a.SetMusicBalance(value)); });
}
int32_t SonveraStopMusic() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.StopMusic()); });
}
int32_t SonveraIsMusicPlaying() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.IsMusicPlaying()); });
}
int32_t SonveraMusicLooped() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.MusicLooped()); });
}
int32_t SonveraPlaySound(const char* fileName, int32_t volume, int32_t tempo, int32_t balance) {
    return WithAudio([&](TAudioSonvera& a) { return Flag(a.PlaySound(Text(fileName), volume, tempo, balance)); });
}
int32_t SonveraStopAllSounds() {
    return WithAudio([](TAudioSonvera& a) { return Flag(a.StopAllSounds()); });
}
int32_t SonveraLoadSound(const char* fileName) {
    return WithAudio([&](TAudioSonvera& a) { return Flag(a.LoadSound(Text(fileName))); });
}
int32_t SonveraUnloadSound(const char* fileName) {
    return WithAudio([&](TAudioSonvera& a) { return Flag(a.UnloadSound(Text(fileName))); });
}
int32_t SonveraGetMusicPosition() {
    // Passed on without Flag, as the number itself is the answer; 0 may be the start of the music
    // or a failed call.
    return WithAudio([](TAudioSonvera& a) { return a.GetMusicPosition(); });
}

} // namespace kivo
