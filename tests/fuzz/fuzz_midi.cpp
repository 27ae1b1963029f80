// MIDI files, opened by the MIDI player on a recording output (no timer),
// then played for half a minute of a virtual clock: the player sleeps through the
// periods with nothing to do, so only the busy ones cost.
#include <algorithm>
#include <memory>

#include "FuzzSupport.h"
#include "media/MidiPlay.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/MidiOut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t Start = 10000;
    constexpr long PlayedPeriods = 30000;
    constexpr int MaxWakes = 500;
    kivo::TVirtualClock clock{Start};
    kivo::SetClock(&clock);
    kivo::MainQueue().Reset();
    {
        kivo::TRecordingMidiOut out;
        kivo::TMidiPlayer player(&out, false);
        const std::string path = kivo::fuzz::WriteScratchFile("fuzz.mid", data, size);
        bool opened = false;
        kivo::fuzz::Refusable([&] {
            player.Open(path);
            opened = true;
        });
        if (opened) {
            player.Play();
            for (int wake = 0; wake < MaxWakes; ++wake) {
                const long period = player.NextBusyPeriod();
                if (period > PlayedPeriods) break;
                clock.Advance(std::max<int64_t>(0, Start + period - clock.NowMs()));
                player.RunPeriodsUpTo(period);
                kivo::MainQueue().Serve();
                if (wake == 50) player.SetTempo(173);
                if (wake == 100) player.FadeOut(700);
            }
            player.Stop();
            out.Clear();
        }
    }
    kivo::MainQueue().Reset();
    kivo::SetClock(nullptr);
    return 0;
}
