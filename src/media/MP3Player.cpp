/*
 * Plays one decoded stream at a time through a mixer voice, rewinding it at its end and fading its
 * volume over time. A main-queue timer calls Update every 50 ms, which turns the time since a fade
 * began into a level and sends the resulting volume to the voice. The end of a stream travels from
 * the audio thread through the main queue to Complete.
 */
#include "media/MP3Player.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/MainQueue.h"

namespace kivo {

namespace {

constexpr int FadeTimerMs = 50;

// Mixer failures of the running voice are media errors of the player.
void CheckMP3Result(TMixerResult result) {
    if (result == TMixerResult::mrOk) return;
    if (result == TMixerResult::mrOutOfMemory) throw EOutOfMemory();
    throw EDirectShowError(-static_cast<int>(result), MixerResultName(result));
}

// A percentage rounded to the nearest whole: 125 of 1000 ms gives (12500 + 500) / 1000 = 13. The
// total must not be 0, which Update checks first.
int RoundedShare(int64_t elapsed, int total) {
    return static_cast<int>((elapsed * 100 + total / 2) / total);
}

} // namespace

// Callbacks hold this weakly instead of the player, so they can tell whether their playback is
// still current.
class TMP3Player::TNotifyTarget {
public:
    explicit TNotifyTarget(TMP3Player& player) : Player(player) {}
    TMP3Player& Player;
};

TMP3Player::TMP3Player(TAudioMixer* mixer)
    : FMixer(mixer), FNotifyTarget(std::make_shared<TNotifyTarget>(*this)) {
    FFadeTimer = MainQueue().SetTimer(FadeTimerMs, [this] { TimerTick(); });
}

TMP3Player::~TMP3Player() {
    MainQueue().KillTimer(FFadeTimer);
    Stop();
    // Stop has just made a new target; this drops that one too.
    FNotifyTarget.reset();
}

TAudioMixer* TMP3Player::Mixer() const { return FMixer ? FMixer : AudioDevice(); }

void TMP3Player::Play(const std::string& fileName) {
    Stop();
    TAudioMixer* mixer = Mixer();
    if (!mixer) throw EDirectShowError(DirectShowNoAudioHardware);
    // The end of the stream is found on the audio thread; the main thread
    // rewinds. A report for a stream stopped meanwhile finds no target.
    std::weak_ptr<TNotifyTarget> target = FNotifyTarget;
    auto stream = std::make_shared<TDecodedSound>(fileName, mixer->Rate(), [target] {
        MainQueue().Post([target] {
            if (std::shared_ptr<TNotifyTarget> alive = target.lock()) alive->Player.Complete();
        });
    });
    std::unique_ptr<TSoundBuffer> voice;
    CheckMP3Result(mixer->CreateStream(TPcmFormat::Make(2, mixer->Rate(), 16), stream, voice));
    CheckMP3Result(voice->Play(false));
    // The members are set only once the voice is running, so a failure above leaves the player
    // stopped.
    FStream = std::move(stream);
    FVoice = std::move(voice);
    Playing = true;
}

void TMP3Player::Stop() {
    FVoice.reset();
    FStream.reset();
    Playing = false;
    Looped = false;
    // Replacing the target makes the weak pointers held by earlier streams expire.
    FNotifyTarget = std::make_shared<TNotifyTarget>(*this);
}

void TMP3Player::Complete() {
    if (!FStream) return;
    FStream->Rewind();
    Looped = true;
}

void TMP3Player::FadeIn(int ms) {
    // A repeated call does not restart a running fade. One made during a fade-out starts from
    // level 0, not from the level reached.
    if (FadingIn) return;
    FadingIn = true;
    FadingOut = false;
    FadeTime = ms;
    FadeLevel = 0;
    FadeStart = GetClock().NowMs();
    if (ms <= 0) {
        FadingIn = false;
        FadeLevel = 100;
    }
    Update();
}

void TMP3Player::FadeOut(int ms) {
    if (FadingOut) return;
    FadingIn = false;
    FadingOut = true;
    FadeTime = ms;
    FadeLevel = 100;
    FadeStart = GetClock().NowMs();
    // The flag is cleared before Update, which would otherwise work the level out from the clock.
    // Fading out only silences the voice; the stream plays on.
    if (ms <= 0) {
        FadingOut = false;
        FadeLevel = 0;
    }
    Update();
}

void TMP3Player::SetVolume(int percent) {
    Volume = std::clamp(percent, 0, 100);
    Update();
}

void TMP3Player::SetBalance(int value) {
    Balance = std::clamp(value, 0, 100);
    if (FVoice) CheckMP3Result(FVoice->SetPan(BalanceToPan(Balance)));
}

void TMP3Player::SetTempo(int percent) {
    Tempo = std::clamp(percent, 1, 10000);
    if (FVoice) CheckMP3Result(FVoice->SetFrequency(TempoToFrequency(Tempo, FVoice->Format().SamplesPerSec)));
}

double TMP3Player::GetPosition() const { return FStream ? FStream->Position() : 0.0; }

void TMP3Player::TimerTick() { Update(); }

void TMP3Player::Update() {
    if (FadingIn || FadingOut) {
        const int share = FadeTime > 0 ? RoundedShare(GetClock().NowMs() - FadeStart, FadeTime) : 100;
        if (FadingIn) {
            FadeLevel = share;
            if (FadeLevel > 99) {
                FadeLevel = 100;
                FadingIn = false;
            }
        } else {
            FadeLevel = 100 - share;
            if (FadeLevel <= 0) {
                FadeLevel = 0;
                FadingOut = false;
            }
        }
    }
    if (FVoice) CheckMP3Result(FVoice->SetVolume(VolumeToHundredthsDb(Volume, FadeLevel)));
}

int TMP3Player::VolumeToHundredthsDb(int volume, int fadeLevel) {
    // Silence has its own value because the scale below ends at -3500. Full volume gives 0, and
    // volume 50 at full fade level gives 50 * 35 - 3500 = -1750, or -17.5 dB.
    if (volume * fadeLevel == 0) return -10000;
    return (volume * fadeLevel / 100) * 35 - 3500;
}

// Balance 0, 50 and 100 give -3000, 0 and 3000.
int TMP3Player::BalanceToPan(int balance) { return balance * 60 - 3000; }

// Tempo 150 at 44100 Hz gives 66150, before the voice's limits apply.
int TMP3Player::TempoToFrequency(int tempo, int sampleRate) {
    return static_cast<int>(
        std::clamp<int64_t>(int64_t(tempo) * sampleRate / 100, TSoundBuffer::MinFrequency,
                            int64_t(sampleRate) * TSoundBuffer::MaxStreamSpeedUp));
}

} // namespace kivo
