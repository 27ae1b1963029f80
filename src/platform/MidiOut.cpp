/*
 * Sends MIDI messages either to a list that tests can read or to a FluidSynth synthesiser heard
 * through a mixer voice. Opening the latter builds a TCore with its settings, synthesiser and
 * SoundFont, then a stream voice on that core; until this has succeeded, messages are dropped.
 * From then on the message methods and the voice's Pull meet at the core's lock, so a message
 * takes effect between two renders, not during one. Closing drops the voice before the core.
 */
#include "platform/MidiOut.h"

#include "platform/SynthLibrary.h"

#include <algorithm>
#include <filesystem>

#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/PlayerModule.h"

namespace kivo {

std::string MidiOutErrorText(int code) {
    // moError has no case of its own: it gets the default text, as does a code outside the list.
    switch (code) {
    case moNoError: return "The command completed successfully.";
    case moNoDriver: return "There is no MIDI driver installed.";
    case moNoMemory: return "Not enough memory for the MIDI output.";
    case moNoDevice: return "No MIDI output device (no General MIDI SoundFont found).";
    default: return "The MIDI output could not be opened.";
    }
}

// ---------------------------------------------------------------------------
// TRecordingMidiOut

void TRecordingMidiOut::ShortMsg(uint32_t message) {
    TMidiRecord r;
    // Read before taking the lock, so that waiting for another thread does not shift the arrival
    // time.
    r.TimeMs = GetClock().NowMs();
    r.Message = message;
    std::lock_guard<std::mutex> guard(FLock);
    FRecords.push_back(std::move(r));
}

void TRecordingMidiOut::LongMsg(const uint8_t* data, size_t length) {
    TMidiRecord r;
    r.TimeMs = GetClock().NowMs();
    r.Data.assign(data, data + length);
    std::lock_guard<std::mutex> guard(FLock);
    FRecords.push_back(std::move(r));
}

void TRecordingMidiOut::Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    // Resets are only counted, so their place among the messages is not kept.
    ++FResets;
}

std::vector<TMidiRecord> TRecordingMidiOut::Records() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FRecords;
}

int TRecordingMidiOut::ResetCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FResets;
}

void TRecordingMidiOut::Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    // The reset count survives this.
    FRecords.clear();
}

// ---------------------------------------------------------------------------
// The SoundFont

std::string FindSoundFont(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code the file system calls do not throw: a missing or unreadable folder ends
    // the loop at once and gives an empty result.
    std::error_code ec;
    const fs::path preferred = fs::path(folder) / "default-GM.sf2";
    if (fs::is_regular_file(preferred, ec)) return preferred.string();
    std::vector<std::string> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::string ext = p.extension().string();
        // Case is ignored, so "Piano.SF2" counts too.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".sf2" && fs::is_regular_file(p, ec)) found.push_back(p.string());
    }
    // Directory order is unspecified; sorting makes the choice the same on each run. It compares
    // bytes, so "B.sf2" comes before "a.sf2".
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

// ---------------------------------------------------------------------------
// TSynthMidiOut

// The synthesiser and its lock; the mixer's voice pulls from it, so it lives
// as long as either the output or a render in progress holds it.
struct TSynthMidiOut::TCore : public IAudioSource {
    explicit TCore(const TSynthLibrary& library) : Lib(library) {}
    const TSynthLibrary& Lib;
    std::mutex Lock;
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;

    // The synthesiser goes first because it uses the settings until it is deleted. Either may be
    // null when Open gave up halfway.
    ~TCore() override {
        if (Synth) Lib.delete_fluid_synth(Synth);
        if (Settings) Lib.delete_fluid_settings(Settings);
    }

    int Pull(float* out, int frames) noexcept override {
        std::lock_guard<std::mutex> guard(Lock);
        // Both channels share one interleaved buffer: left starts at 0 and right at 1, each
        // stepping by 2, so frame 3 fills out[6] and out[7]. A failed render becomes silence.
        if (Lib.fluid_synth_write_float(Synth, frames, out, 0, 2, out, 1, 2) != FLUID_OK)
            std::fill(out, out + 2 * frames, 0.0f);
        return frames; // a synthesiser never ends
    }
};

namespace {

void QuietLog(int, const char*, void*) {}

// The synthesiser, loaded on first use; null when it cannot be (the reason
// is on standard error). Its own log says nothing at any level: a missing
// or broken SoundFont reaches the caller as a result, and the library's
// lines would only clutter the terminal.
const TSynthLibrary* SynthLibrary() {
    // Initialised once, even when threads race here. A failure is kept as well: later calls get
    // null without another try.
    static const TSynthLibrary* const library = []() -> const TSynthLibrary* {
        // Static, so the module object outlives this initialiser and the table stays usable after
        // it returns.
        static TPlayerModule module(SynthModuleFile, SynthModuleEntry, SynthLibraryVersion,
                                    sizeof(TSynthLibrary));
        const auto* loaded = static_cast<const TSynthLibrary*>(module.Table());
        if (loaded)
            for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
                loaded->fluid_set_log_function(level, QuietLog, nullptr);
        return loaded;
    }();
    return library;
}

} // namespace

TSynthMidiOut::TSynthMidiOut(TAudioMixer& mixer) : FMixer(mixer) {}

TSynthMidiOut::~TSynthMidiOut() {
    FVoice.reset(); // removes the voice; waits for a render in progress
    FCore.reset();
}

int TSynthMidiOut::Open(const std::string& soundFont) {
    // A second call succeeds without loading anything, even for another SoundFont.
    if (FCore) return moNoError;
    if (soundFont.empty()) return moNoDevice;
    const TSynthLibrary* library = SynthLibrary();
    if (!library) return moNoDriver;
    const TSynthLibrary& fl = *library;
    auto core = std::make_shared<TCore>(fl);
    core->Settings = fl.new_fluid_settings();
    if (!core->Settings) return moNoMemory;
    // The synthesiser and the stream below must use the same rate, or notes would sound at the
    // wrong pitch. Settings are made before the synthesiser is created, since it reads them then.
    fl.fluid_settings_setnum(core->Settings, "synth.sample-rate", FMixer.Rate());
    fl.fluid_settings_setnum(core->Settings, "synth.gain", 0.5);
    fl.fluid_settings_setint(core->Settings, "synth.threadsafe-api", 0); // TCore::Lock serialises
    core->Synth = fl.new_fluid_synth(core->Settings);
    if (!core->Synth) return moError;
    // The 1 resets the channels' presets so that they use the new font. A file that fails to load
    // gives the same code as having none.
    if (fl.fluid_synth_sfload(core->Synth, soundFont.c_str(), 1) == FLUID_FAILED) return moNoDevice;
    std::unique_ptr<TSoundBuffer> voice;
    const TMixerResult r = FMixer.CreateStream(TPcmFormat::Make(2, FMixer.Rate(), 16), core, voice);
    if (r == TMixerResult::mrOutOfMemory) return moNoMemory;
    if (r != TMixerResult::mrOk) return moError;
    // Pull may run from here on; it needs only the core, whose synthesiser and font are ready.
    voice->Play(false);
    // Stored only after each step has succeeded: an early return frees the local core and leaves
    // the output closed, so Open can be tried again.
    FCore = std::move(core);
    FVoice = std::move(voice);
    return moNoError;
}

void TSynthMidiOut::ShortMsg(uint32_t message) {
    if (!FCore) return;
    // For example 0x007F3C90 gives status 0x90, channel 0, key 60 and velocity 127.
    const int status = static_cast<int>(message & 0xF0);
    const int ch = static_cast<int>(message & 0x0F);
    const int d1 = static_cast<int>((message >> 8) & 0x7F);
    const int d2 = static_cast<int>((message >> 16) & 0x7F);
    std::lock_guard<std::mutex> guard(FCore->Lock);
    const TSynthLibrary& fl = FCore->Lib;
    fluid_synth_t* s = FCore->Synth;
    switch (status) {
    case 0x80: fl.fluid_synth_noteoff(s, ch, d1); break;
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off.
        if (d2 == 0)
            fl.fluid_synth_noteoff(s, ch, d1);
        else
            fl.fluid_synth_noteon(s, ch, d1, d2);
        break;
    case 0xA0: fl.fluid_synth_key_pressure(s, ch, d1, d2); break;
    case 0xB0: fl.fluid_synth_cc(s, ch, d1, d2); break;
    case 0xC0: fl.fluid_synth_program_change(s, ch, d1); break;
    case 0xD0: fl.fluid_synth_channel_pressure(s, ch, d1); break;
    // Two 7-bit halves, low one first: d1 = 0 and d2 = 64 give 8192, the centre of the range 0 to
    // 16383.
    case 0xE0: fl.fluid_synth_pitch_bend(s, ch, d1 | (d2 << 7)); break;
    default: break;
    }
}

void TSynthMidiOut::LongMsg(const uint8_t* data, size_t length) {
    if (!FCore || length < 2 || data[0] != 0xF0) return;
    // FluidSynth takes the bytes between the 0xF0 and the closing 0xF7.
    size_t body = length - 1;
    // The closing byte may be absent. F0 7E 7F 09 01 F7 has length 6, so body goes from 5 to 4; F0
    // F7 leaves 0.
    if (data[length - 1] == 0xF7) --body;
    std::lock_guard<std::mutex> guard(FCore->Lock);
    FCore->Lib.fluid_synth_sysex(FCore->Synth, reinterpret_cast<const char*>(data + 1),
                                 static_cast<int>(body), nullptr, nullptr, nullptr, 0);
}

void TSynthMidiOut::Reset() {
    if (!FCore) return;
    std::lock_guard<std::mutex> guard(FCore->Lock);
    // Channel -1 means all channels. Notes are cut without their release phase; programs and
    // controllers stay as they were.
    FCore->Lib.fluid_synth_all_sounds_off(FCore->Synth, -1);
}

int TSynthMidiOut::ActiveVoices() const {
    if (!FCore) return 0;
    std::lock_guard<std::mutex> guard(FCore->Lock);
    return FCore->Lib.fluid_synth_get_active_voice_count(FCore->Synth);
}

} // namespace kivo
