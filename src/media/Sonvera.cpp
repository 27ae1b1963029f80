#include "media/Sonvera.h"

#include <string>
#include <utility>
#include <vector>

#include "media/AudioSonvera.h"

namespace kivo {

TAudioSonvera* GameAudio = nullptr;

namespace {

int32_t Flag(bool value) { return value ? -1 : 0; }

// Runs a call on GameAudio: 0 without it or when anything escapes.
template <class F>
int32_t WithAudio(F call) {
    if (!GameAudio) return 0;
    try {
        return call(*GameAudio);
    } catch (...) {
        return 0;
    }
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

TSonveraListener& Listener() {
    static TSonveraListener listener;
    return listener;
}

// Tells the listener of a call that ran; passes the result on.
int32_t Heard(const char* name, const char* text, std::vector<int32_t> args, int32_t result) {
    if (Listener()) {
        try {
            Listener()(TSonveraCall{name, Text(text), std::move(args), result});
        } catch (...) {
        }
    }
    return result;
}

} // namespace

void SetSonveraListener(TSonveraListener listener) { Listener() = std::move(listener); }

namespace {
int32_t Create(TAudioMixer* mixer, IMidiOut* midiOut) {
    if (GameAudio) return 0;
    try {
        GameAudio = new TAudioSonvera(mixer, midiOut);
        return -1;
    } catch (...) {
        return 0;
    }
}

} // namespace

int32_t SonveraInitOn(TAudioMixer* mixer, IMidiOut* midiOut) {
    return Heard("SonveraInit", nullptr, {}, Create(mixer, midiOut));
}

int32_t SonveraInit() { return SonveraInitOn(nullptr, nullptr); }

namespace {
int32_t Free() {
    if (!GameAudio) return 0;
    TAudioSonvera* audio = GameAudio;
    GameAudio = nullptr;
    try {
        delete audio;
    } catch (...) {
    }
    return -1;
}
} // namespace

int32_t SonveraFree() {
    return Heard("SonveraFree", nullptr, {}, Free());
}

int32_t SonveraInitMidi() {
    return Heard("SonveraInitMidi", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.InitMidi()); }));
}
int32_t SonveraInitWave() {
    return Heard("SonveraInitWave", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.InitWave()); }));
}
int32_t SonveraFreeWave() {
    return Heard("SonveraFreeWave", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.FreeWave()); }));
}
int32_t SonveraPlayMusic(const char* fileName) {
    return Heard("SonveraPlayMusic", fileName, {},
                 WithAudio([&](TAudioSonvera& a) { return Flag(a.PlayMusic(Text(fileName))); }));
}
int32_t SonveraFadeInMusic(int32_t ms) {
    return Heard("SonveraFadeInMusic", nullptr, {ms},
                 WithAudio([=](TAudioSonvera& a) { return Flag(a.FadeInMusic(ms)); }));
}
int32_t SonveraFadeOutMusic(int32_t ms) {
    return Heard("SonveraFadeOutMusic", nullptr, {ms},
                 WithAudio([=](TAudioSonvera& a) { return Flag(a.FadeOutMusic(ms)); }));
}
int32_t SonveraSetMusicVolume(int32_t percent) {
    return Heard("SonveraSetMusicVolume", nullptr, {percent},
                 WithAudio([=](TAudioSonvera& a) { return Flag(a.SetMusicVolume(percent)); }));
}
int32_t SonveraSetMusicTempo(int32_t percent) {
    return Heard("SonveraSetMusicTempo", nullptr, {percent},
                 WithAudio([=](TAudioSonvera& a) { return Flag(a.SetMusicTempo(percent)); }));
}
int32_t SonveraSetMusicBalance(int32_t value) {
    return Heard("SonveraSetMusicBalance", nullptr, {value},
                 WithAudio([=](TAudioSonvera& a) { return Flag(a.SetMusicBalance(value)); }));
}
int32_t SonveraStopMusic() {
    return Heard("SonveraStopMusic", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.StopMusic()); }));
}
int32_t SonveraIsMusicPlaying() {
    return Heard("SonveraIsMusicPlaying", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.IsMusicPlaying()); }));
}
int32_t SonveraMusicLooped() {
    return Heard("SonveraMusicLooped", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.MusicLooped()); }));
}
int32_t SonveraPlaySound(const char* fileName, int32_t volume, int32_t tempo, int32_t balance) {
    return Heard("SonveraPlaySound", fileName, {volume, tempo, balance},
                 WithAudio([&](TAudioSonvera& a) {
                     return Flag(a.PlaySound(Text(fileName), volume, tempo, balance));
                 }));
}
int32_t SonveraStopAllSounds() {
    return Heard("SonveraStopAllSounds", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return Flag(a.StopAllSounds()); }));
}
int32_t SonveraLoadSound(const char* fileName) {
    return Heard("SonveraLoadSound", fileName, {},
                 WithAudio([&](TAudioSonvera& a) { return Flag(a.LoadSound(Text(fileName))); }));
}
int32_t SonveraUnloadSound(const char* fileName) {
    return Heard("SonveraUnloadSound", fileName, {},
                 WithAudio([&](TAudioSonvera& a) { return Flag(a.UnloadSound(Text(fileName))); }));
}
int32_t SonveraGetMusicPosition() {
    return Heard("SonveraGetMusicPosition", nullptr, {},
                 WithAudio([](TAudioSonvera& a) { return a.GetMusicPosition(); }));
}

} // namespace kivo
