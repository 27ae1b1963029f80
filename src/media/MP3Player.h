// The MP3 music player: one file at a time decoded into a streaming voice of
// the mixer, looped by rewinding when the stream reports its end, with the
// wave player's volume, balance and fade formulas and the tempo as a change
// of speed and pitch.
//
// Main thread only. The end of the stream is found on the audio thread and
// handed to the main thread through the main queue; a report of a stream
// that was stopped or replaced in the meantime is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/AudioMixer.h"
#include "platform/DecodedSound.h"
#include "platform/MediaDecoder.h"

namespace kivo {

class TMP3Player {
public:
    // mixer: the one to play on; none takes the process's sound device when
    // a file is played.
    explicit TMP3Player(TAudioMixer* mixer = nullptr);
    ~TMP3Player();
    TMP3Player(const TMP3Player&) = delete;
    TMP3Player& operator=(const TMP3Player&) = delete;

    // Stops, then plays the file from its start. Raises EDirectShowError
    // when it cannot be read or there is no sound device.
    void Play(const std::string& fileName);
    void Stop();
    void FadeIn(int ms);
    void FadeOut(int ms);
    void SetVolume(int percent);
    void SetBalance(int value);
    void SetTempo(int percent);
    // The position in the file in seconds (0 without a file).
    double GetPosition() const;
    void TimerTick();

    // The player's state; read it, the operations above change it.
    bool Playing = false;
    bool Looped = false; // the file reached its end at least once
    int32_t Balance = 0; // 0..100
    int32_t Volume = 0;  // 0..100
    int32_t Tempo = 0;   // 1..10000 percent
    bool FadingIn = false;
    bool FadingOut = false;
    int32_t FadeTime = 0;  // ms
    int32_t FadeLevel = 0; // 0..100
    int64_t FadeStart = 0; // ms

    // The voice's settings for the player's state (hundredths of a decibel
    // and Hz); exposed for the tests of the formulas.
    static int VolumeToHundredthsDb(int volume, int fadeLevel);
    static int BalanceToPan(int balance);
    static int TempoToFrequency(int tempo, int sampleRate);
    // The voice of the file playing, or none.
    const TSoundBuffer* Voice() const { return FVoice.get(); }

    class TNotifyTarget;

private:
    void Update();
    void Complete();
    TAudioMixer* Mixer() const;

    TAudioMixer* FMixer;
    std::shared_ptr<TDecodedSound> FStream;
    std::unique_ptr<TSoundBuffer> FVoice;
    // Receives the end reports; replaced by Stop so that reports of an
    // earlier stream still queued find nobody.
    std::shared_ptr<TNotifyTarget> FNotifyTarget;
    int FFadeTimer = 0;
};

} // namespace kivo
