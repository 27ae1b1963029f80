// Builders of audio files for tests and benchmarks: RIFF wave files chunk by
// chunk, standard MIDI files event by event, and the sox command line tool
// for reference files made by somebody else's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivo::test {

// Little-endian byte writer.
struct TBytes {
    std::vector<uint8_t> B;
    TBytes& U8(uint8_t v);
    TBytes& U16(uint16_t v);
    TBytes& U32(uint32_t v);
    TBytes& Id(const char* fourcc);
    TBytes& Raw(const std::vector<uint8_t>& bytes);
};

// A RIFF chunk: id, size, data and the pad byte after an odd size.
std::vector<uint8_t> RiffChunk(const char* id, const std::vector<uint8_t>& data, bool pad = true);
// The 16 bytes of a PCM "fmt " chunk's data.
std::vector<uint8_t> PcmFormatData(int channels, int rate, int bits);
// "RIFF" size "WAVE" and the chunks.
std::vector<uint8_t> RiffWave(const std::vector<std::vector<uint8_t>>& chunks);
// A plain PCM wave file.
std::vector<uint8_t> PcmWave(int channels, int rate, int bits, const std::vector<uint8_t>& data);
// 16-bit samples as little-endian bytes.
std::vector<uint8_t> Int16Bytes(const std::vector<int16_t>& samples);

// A standard MIDI file built track by track; times are absolute ticks (a
// track without raw bytes is put in time order).
class TSmfBuilder {
public:
    explicit TSmfBuilder(int division = 480, int format = 1) : FDivision(division), FFormat(format) {}
    // Starts a new track; later events go to it.
    TSmfBuilder& Track();
    TSmfBuilder& Short(int tick, int status, int data1, int data2 = -1);
    TSmfBuilder& Tempo(int tick, uint32_t microsPerQuarter);
    TSmfBuilder& SysEx(int tick, const std::vector<uint8_t>& bodyWithF7);
    TSmfBuilder& Meta(int tick, int type, const std::vector<uint8_t>& data);
    // Raw bytes appended to the current track (delta times are not added).
    TSmfBuilder& RawTrackBytes(const std::vector<uint8_t>& bytes);
    // Ends each track with an end-of-track meta event unless told not to.
    std::vector<uint8_t> Bytes(bool endOfTrack = true) const;

private:
    struct TEvent {
        int Tick;
        std::vector<uint8_t> Bytes;
        bool Raw;
    };
    int FDivision;
    int FFormat;
    std::vector<std::vector<TEvent>> FTracks;
};

void AppendVarLen(std::vector<uint8_t>& out, uint32_t value);
// Crafted MIDI files: one note, then n loop marks on the next tick; and n
// tracks of one note each, at ticks out of track order.
std::vector<uint8_t> MidiWithLoopMarks(int n);
std::vector<uint8_t> MidiWithManyTracks(int n);

// A path under the test output folder (created).
std::string OutputPath(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// Runs sox with the arguments; true when it succeeded.
bool RunSox(const std::string& arguments);

// A name for a case of a table of test cases: its index and a value ("n"
// for a minus sign, as names hold only letters, digits and underscores).
std::string ParamName(size_t index, long value);

} // namespace kivo::test
