/*
 * Plays background music through an MP3, a wave or a MIDI player, and short sounds through a fixed
 * set of wave slots. PlayMusic stops all players, then picks one from the file's opening bytes or
 * its extension; the music settings go to every player present. The MP3 player is made by the
 * constructor, while InitMidi and InitWave have to be called before the other two take part.
 * Sounds share the slots through the Reserved flags and LastSlot. The playback calls catch
 * exceptions and answer with false, 0 or -1.
 */
#include "media/AudioSonvera.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/Stream.h"

namespace kivo {

namespace {

bool HasMp3Extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which bytes above 127 can become in a signed char.
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return extension == ".mp3";
}

// The first four bytes of a file (fewer for a shorter one).
std::string Signature(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    char bytes[4] = {};
    const int32_t got = file.Read(bytes, 4);
    // A negative count is treated as nothing read, so it cannot turn into a huge length.
    return std::string(bytes, static_cast<size_t>(std::max(got, 0)));
}

} // namespace

std::string FullSoundPath(const std::string& fileName) {
    // An empty name stays empty, which the slot searches answer with -1. Other names are made
    // absolute and normalized so that "snd/../hit.wav" and "hit.wav" compare equal as text; links
    // on the disk are not resolved.
    if (fileName.empty()) return fileName;
    return std::filesystem::absolute(std::filesystem::path(fileName)).lexically_normal().string();
}

TAudioSonvera::TAudioSonvera(TAudioMixer* mixer, IMidiOut* midiOut, bool midiTimer)
    : FMixer(mixer), FMidiOut(midiOut), FMidiTimer(midiTimer) {
    // A failure here leaves MP3Player null and the object usable; later calls test the pointer and
    // skip that player.
    try {
        MP3Player = std::make_unique<TMP3Player>(mixer);
    } catch (...) {
        MP3Player.reset();
    }
}

TAudioSonvera::~TAudioSonvera() {
    MP3Player.reset();
    FreeMidi();
    FreeWave();
}

bool TAudioSonvera::InitMidi() {
    try {
        if (!MidiPlayer) MidiPlayer = std::make_unique<TMidiPlayer>(FMidiOut, FMidiTimer);
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::InitWave() {
    try {
        // A repeated call keeps the existing player and only sets the slot count again.
        if (!WavePlayer) WavePlayer = std::make_unique<TWavePlayer>(FMixer);
        WavePlayer->SetSoundBufferCount(SoundSlotCount);
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::FreeMidi() {
    try {
        MidiPlayer.reset();
    } catch (...) {
    }
    return true;
}

bool TAudioSonvera::FreeWave() {
    try {
        WavePlayer.reset();
    } catch (...) {
    }
    return true;
}

void TAudioSonvera::StopEveryPlayer() {
    if (MP3Player) MP3Player->Stop();
    // Only the music buffer is stopped, so sounds in the slots play on.
    if (WavePlayer) WavePlayer->MusicBuffer().Stop();
    if (MidiPlayer) MidiPlayer->Stop();
}

bool TAudioSonvera::PlayMusic(const std::string& fileName) {
    try {
        // The old music stops before the new file is opened, so a missing or unsuitable file
        // leaves silence.
        StopEveryPlayer();
        const std::string path = FullSoundPath(fileName);
        const std::string signature = Signature(path);
        // "MThd" opens a standard MIDI file and "RIFF" a wave file. MP3 files have no single fixed
        // opening, so they are known by extension, and only after both signatures: a RIFF file
        // named .mp3 goes to the wave player when there is one.
        if (signature == "MThd" && MidiPlayer) {
            MidiPlayer->Open(path);
            MidiPlayer->Play();
            // Each new MIDI piece starts from these fixed values, so settings made for the
            // previous music do not carry over.
            MidiPlayer->SetVolume(100);
            MidiPlayer->SetTempo(100);
            MidiPlayer->SetBalance(50);
            return true;
        }
        if (signature == "RIFF" && WavePlayer) {
            TWaveBuffer& music = WavePlayer->MusicBuffer();
            music.Load(path);
            music.Play(100, 100, 50, true);
            return true;
        }
        if (HasMp3Extension(path) && MP3Player) {
            MP3Player->Play(path);
            return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::StopMusic() {
    try {
        StopEveryPlayer();
        return true;
    } catch (...) {
        return false;
    }
}

// Runs the setting on every present player in turn; a failure stops it there.
template <class FMp3, class FWave, class FMidi>
bool TAudioSonvera::ForEveryPlayer(FMp3 mp3, FWave wave, FMidi midi) {
    try {
        // Idle players get the setting as well. Absent ones are skipped, and the result is still
        // true when there is none at all; after an exception the remaining players keep their old
        // setting.
        if (MP3Player) mp3(*MP3Player);
        if (WavePlayer) wave(WavePlayer->MusicBuffer());
        if (MidiPlayer) midi(*MidiPlayer);
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::FadeInMusic(int ms) {
    return ForEveryPlayer([ms](TMP3Player& p) { p.FadeIn(ms); }, [ms](TWaveBuffer& b) { b.FadeIn(ms); },
                          [ms](TMidiPlayer& p) { p.FadeIn(ms); });
}

bool TAudioSonvera::FadeOutMusic(int ms) {
    return ForEveryPlayer([ms](TMP3Player& p) { p.FadeOut(ms); }, [ms](TWaveBuffer& b) { b.FadeOut(ms); },
                          [ms](TMidiPlayer& p) { p.FadeOut(ms); });
}

bool TAudioSonvera::SetMusicVolume(int percent) {
    return ForEveryPlayer([percent](TMP3Player& p) { p.SetVolume(percent); },
                          [percent](TWaveBuffer& b) { b.SetVolume(-1, percent); },
                          [percent](TMidiPlayer& p) { p.SetVolume(percent); });
}

bool TAudioSonvera::SetMusicTempo(int percent) {
    return ForEveryPlayer([percent](TMP3Player& p) { p.SetTempo(percent); },
                          [percent](TWaveBuffer& b) { b.SetTempo(-1, percent); },
                          [percent](TMidiPlayer& p) { p.SetTempo(percent); });
}

bool TAudioSonvera::SetMusicBalance(int value) {
    return ForEveryPlayer([value](TMP3Player& p) { p.SetBalance(value); },
                          [value](TWaveBuffer& b) { b.SetPan(-1, value); },
                          [value](TMidiPlayer& p) { p.SetBalance(value); });
}

bool TAudioSonvera::IsMusicPlaying() {
    try {
        return (MP3Player && MP3Player->Playing) || (WavePlayer && WavePlayer->MusicBuffer().IsPlaying()) ||
               (MidiPlayer && MidiPlayer->Playing());
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::MusicLooped() {
    try {
        return (MP3Player && MP3Player->Looped) || (MidiPlayer && MidiPlayer->Looped());
    } catch (...) {
        return false;
    }
}

int32_t TAudioSonvera::GetMusicPosition() {
    try {
        // The unit depends on the player: MIDI gives its current tick, the others a position cut
        // to a whole number, such as 12.9 to 12. If several were playing, the later test would
        // win.
        int32_t position = 0;
        if (MP3Player && MP3Player->Playing) position = static_cast<int32_t>(std::trunc(MP3Player->GetPosition()));
        if (WavePlayer && WavePlayer->MusicBuffer().IsPlaying())
            position = static_cast<int32_t>(std::trunc(WavePlayer->MusicBuffer().GetPosition()));
        if (MidiPlayer && MidiPlayer->Playing()) position = MidiPlayer->CurrentTick();
        return position;
    } catch (...) {
        return 0;
    }
}

int TAudioSonvera::FindSoundSlot(const std::string& path) {
    try {
        // An empty slot has no file name; no name finds it.
        if (!WavePlayer || path.empty()) return -1;
        // The match is on exact text, so callers pass the result of FullSoundPath, the same form
        // that is given to Load.
        for (int slot = 0; slot < SoundSlotCount; ++slot)
            if (WavePlayer->GetSoundBuffer(slot).FileName() == path) return slot;
        return -1;
    } catch (...) {
        return -1;
    }
}

int TAudioSonvera::FindReservedSlot(const std::string& path) {
    try {
        if (!WavePlayer || path.empty()) return -1;
        for (int slot = 0; slot < SoundSlotCount; ++slot)
            if (Reserved[slot] && WavePlayer->GetSoundBuffer(slot).FileName() == path) return slot;
        return -1;
    } catch (...) {
        return -1;
    }
}

int TAudioSonvera::FreeSoundSlot() {
    try {
        if (!WavePlayer) return -1;
        for (int slot = 0; slot < SoundSlotCount; ++slot) {
            // The lowest slot that is neither reserved nor playing is preferred.
            if (!Reserved[slot] && !WavePlayer->GetSoundBuffer(slot).IsPlaying()) {
                LastSlot = slot;
                return slot;
            }
        }
        // With no such slot, the choice moves on from LastSlot and wraps to 0 after the last one,
        // so a run of sounds does not keep replacing the same slot.
        LastSlot = (LastSlot + 1) % SoundSlotCount;
        return LastSlot;
    } catch (...) {
        return -1;
    }
}

bool TAudioSonvera::PlaySound(const std::string& fileName, int volume, int tempo, int balance) {
    try {
        const std::string path = FullSoundPath(fileName);
        int slot = FindSoundSlot(path);
        // A file that is still in a slot is played from there without being loaded again. A slot
        // of 0 or more also proves that WavePlayer exists, so it needs no test below.
        if (slot < 0) {
            slot = FreeSoundSlot();
            if (slot < 0) return false;
            WavePlayer->GetSoundBuffer(slot).Load(path);
        }
        WavePlayer->GetSoundBuffer(slot).Play(volume, tempo, balance, false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::StopAllSounds() {
    try {
        if (WavePlayer)
            for (int slot = 0; slot < SoundSlotCount; ++slot) WavePlayer->GetSoundBuffer(slot).Stop();
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::LoadSound(const std::string& fileName) {
    try {
        const int slot = FreeSoundSlot();
        // With no wave player there is nothing to load, and that counts as success.
        if (slot < 0) return true;
        WavePlayer->GetSoundBuffer(slot).Load(FullSoundPath(fileName));
        // Set only after Load returns, so a file that fails to load does not keep its slot
        // reserved.
        Reserved[slot] = 1;
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSonvera::UnloadSound(const std::string& fileName) {
    try {
        const int slot = FindReservedSlot(FullSoundPath(fileName));
        // Only the reservation ends. The file stays in the buffer, and PlaySound can still find it
        // until another one is loaded there. LoadSound does not look for an earlier copy, so a
        // file loaded twice may hold two slots, and each call here releases one.
        if (slot >= 0) Reserved[slot] = 0;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kivo
