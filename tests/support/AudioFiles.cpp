/*
 * Builds WAVE and standard MIDI files as byte vectors in memory, and moves such bytes to and from
 * disk. Wave data is written low byte first through chained TBytes calls, and each RIFF layer
 * wraps the finished vector of the layer below, so sizes are taken from complete data. TSmfBuilder
 * instead keeps events per track with absolute ticks; Bytes turns them into delta times and
 * big-endian chunks and leaves the builder unchanged, so it can be called again. The two crafted
 * MIDI files bypass the builder.
 */
#include "support/AudioFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kivo::test {

TBytes& TBytes::U8(uint8_t v) {
    B.push_back(v);
    return *this;
}
TBytes& TBytes::U16(uint16_t v) {
    B.push_back(static_cast<uint8_t>(v));
    B.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}
// The low half goes first: 0x12345678 becomes 78 56 34 12.
TBytes& TBytes::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
}
// Exactly four characters are read without looking for a terminator, so short ids need their
// spaces, as in "fmt ".
TBytes& TBytes::Id(const char* fourcc) {
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(fourcc[i]));
    return *this;
}
TBytes& TBytes::Raw(const std::vector<uint8_t>& bytes) {
    B.insert(B.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> RiffChunk(const char* id, const std::vector<uint8_t>& data, bool pad) {
    TBytes b;
    // The size counts the data without the pad byte: three data bytes give size 3 but take four
    // bytes in the file.
    b.Id(id).U32(static_cast<uint32_t>(data.size())).Raw(data);
    if (pad && (data.size() & 1) != 0) b.U8(0);
    return b.B;
}

std::vector<uint8_t> PcmFormatData(int channels, int rate, int bits) {
    // Bytes of one frame over all channels: 2 channels of 16 bits give 4, and at 44100 frames a
    // second 176400 bytes a second.
    const int align = channels * bits / 8;
    TBytes b;
    b.U16(1).U16(static_cast<uint16_t>(channels)).U32(static_cast<uint32_t>(rate));
    b.U32(static_cast<uint32_t>(rate * align)).U16(static_cast<uint16_t>(align)).U16(static_cast<uint16_t>(bits));
    return b.B;
}

std::vector<uint8_t> RiffWave(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    TBytes b;
    // The RIFF size covers the four bytes of "WAVE" and the chunks, but not "RIFF" or the size
    // field itself.
    b.Id("RIFF").U32(static_cast<uint32_t>(body.size() + 4)).Id("WAVE").Raw(body);
    return b.B;
}

std::vector<uint8_t> PcmWave(int channels, int rate, int bits, const std::vector<uint8_t>& data) {
    return RiffWave({RiffChunk("fmt ", PcmFormatData(channels, rate, bits)), RiffChunk("data", data)});
}

std::vector<uint8_t> Int16Bytes(const std::vector<int16_t>& samples) {
    TBytes b;
    for (int16_t s : samples) b.U16(static_cast<uint16_t>(s));
    return b.B;
}

// Splits the value into 7-bit groups, lowest first, then writes them highest first with bit 7 set
// on all but the last. 480 is 3 * 128 + 96, so the groups are 60, 03 and the output is 83 60. Zero
// still gives one 00 byte, and five groups hold any 32-bit value.
void AppendVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

TSmfBuilder& TSmfBuilder::Track() {
    FTracks.emplace_back();
    return *this;
}

// A negative data2 leaves the second data byte out, for messages such as a program change. The
// status byte is stored with every event.
TSmfBuilder& TSmfBuilder::Short(int tick, int status, int data1, int data2) {
    if (FTracks.empty()) Track();
    std::vector<uint8_t> b{static_cast<uint8_t>(status), static_cast<uint8_t>(data1)};
    if (data2 >= 0) b.push_back(static_cast<uint8_t>(data2));
    FTracks.back().push_back({tick, b, false});
    return *this;
}

TSmfBuilder& TSmfBuilder::Tempo(int tick, uint32_t micros) {
    // The tempo is three bytes, highest first: 500000 becomes 07 A1 20, and bits above the 24th
    // are dropped.
    return Meta(tick, 0x51, {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                             static_cast<uint8_t>(micros)});
}

TSmfBuilder& TSmfBuilder::SysEx(int tick, const std::vector<uint8_t>& body) {
    if (FTracks.empty()) Track();
    std::vector<uint8_t> b{0xF0};
    // The length counts the whole body, and nothing is added after it, so the closing F7 must be
    // part of body.
    AppendVarLen(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    FTracks.back().push_back({tick, b, false});
    return *this;
}

TSmfBuilder& TSmfBuilder::Meta(int tick, int type, const std::vector<uint8_t>& data) {
    if (FTracks.empty()) Track();
    std::vector<uint8_t> b{0xFF, static_cast<uint8_t>(type)};
    AppendVarLen(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    FTracks.back().push_back({tick, b, false});
    return *this;
}

TSmfBuilder& TSmfBuilder::RawTrackBytes(const std::vector<uint8_t>& bytes) {
    if (FTracks.empty()) Track();
    // The tick 0 is a filler: Bytes writes no delta time for a raw entry, and its presence keeps
    // the whole track in call order.
    FTracks.back().push_back({0, bytes, true});
    return *this;
}

std::vector<uint8_t> TSmfBuilder::Bytes(bool endOfTrack) const {
    auto be16 = [](std::vector<uint8_t>& o, int v) {
        o.push_back(static_cast<uint8_t>(v >> 8));
        o.push_back(static_cast<uint8_t>(v));
    };
    auto be32 = [](std::vector<uint8_t>& o, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(v >> s));
    };
    std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
    be32(out, 6);
    be16(out, FFormat);
    be16(out, static_cast<int>(FTracks.size()));
    be16(out, FDivision);
    // Each track is copied, so sorting does not touch the stored order. A track with raw bytes is
    // not sorted, so its other events must be added with ascending ticks, or the delta below would
    // be negative and wrap to a huge value.
    for (auto track : FTracks) {
        // Events may be given in any order; equal ticks keep theirs.
        if (std::none_of(track.begin(), track.end(), [](const TEvent& e) { return e.Raw; }))
            std::stable_sort(track.begin(), track.end(), [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
        std::vector<uint8_t> data;
        // Tick of the last event that was not raw; raw bytes do not move it. Ticks 0, 480, 480
        // give deltas 0, 480, 0.
        int last = 0;
        for (const auto& e : track) {
            if (!e.Raw) {
                AppendVarLen(data, static_cast<uint32_t>(e.Tick - last));
                last = e.Tick;
            }
            data.insert(data.end(), e.Bytes.begin(), e.Bytes.end());
        }
        if (endOfTrack) data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The length stands before the data, which is why the track is first gathered in its own
        // buffer.
        be32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

std::string OutputPath(const std::string& name) {
    std::filesystem::path dir(KIVO_TEST_OUTPUT_DIR);
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open as well, since writing to a stream that did not open leaves
    // it failed.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool RunSox(const std::string& arguments) {
    // The shell parses this line, so paths with spaces must come quoted in arguments. A missing
    // sox also gives a nonzero status, thus false.
    const std::string command = "sox -q " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::string ParamName(size_t index, long value) {
    char name[64];
    // Index 3 with value -5 gives "case3_n5".
    std::snprintf(name, sizeof name, "case%zu_%s%ld", index, value < 0 ? "n" : "", value < 0 ? -value : value);
    return name;
}

namespace {

// Writes the lowest "bytes" bytes of v, highest first: 96 in two bytes is 00 60.
void BigEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> MidiHeader(int tracks) {
    std::vector<uint8_t> b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    BigEndian(b, static_cast<uint32_t>(tracks), 2);
    BigEndian(b, 96, 2);
    return b;
}

void MidiTrack(std::vector<uint8_t>& file, const std::vector<uint8_t>& data) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    BigEndian(file, static_cast<uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
}

} // namespace

std::vector<uint8_t> MidiWithLoopMarks(int n) {
    // The first mark comes one tick after the note and carries the status B0. Later ones have
    // delta 0 and rely on running status, so each takes three bytes. An n below 1 still gives one
    // mark.
    std::vector<uint8_t> data{0x00, 0x90, 60, 1, 0x01, 0xB0, 111, 0};
    for (int i = 1; i < n; ++i) data.insert(data.end(), {0x00, 111, 0});
    std::vector<uint8_t> file = MidiHeader(1);
    MidiTrack(file, data);
    return file;
}

std::vector<uint8_t> MidiWithManyTracks(int n) {
    std::vector<uint8_t> file = MidiHeader(n);
    for (int t = 0; t < n; ++t) {
        std::vector<uint8_t> data;
        // Scatters the start ticks below 1000: tracks 0, 1, 2, 3 start at 0, 919, 838, 757.
        AppendVarLen(data, static_cast<uint32_t>((t * 7919) % 1000));
        data.insert(data.end(),
                    {static_cast<uint8_t>(0x90 | (t & 15)), static_cast<uint8_t>(t & 127), 1});
        MidiTrack(file, data);
    }
    return file;
}

} // namespace kivo::test
