// Compressed media files decoded for the MP3 player and the movie playback:
// an audio decoder that yields interleaved signed 16-bit stereo at a chosen
// rate, and a video decoder that yields the frames in order with their
// presentation times, scaled to 16-bit RGB565 pictures of a chosen size.
//
// Neither class is thread-safe: whoever shares one between threads (the
// mixer's pull hook and the main thread) locks around every call.
//
// Failures raise EDirectShowError with the failing result code and its
// symbolic name; a failed allocation raises EOutOfMemory.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace kivo {

// A failure of music or movie playback, keeping the failing code:
// "DirectShow Error\r(%s)" with the code's symbolic name, or a text of its own
// ("Unable to use DirectShow", code 0).
class EDirectShowError : public Exception {
public:
    explicit EDirectShowError(int code);
    EDirectShowError(int code, const std::string& name);
    explicit EDirectShowError(const std::string& message) : Exception(message), Code(0) {}
    int Code;
};

// The result code of a sound that has no device to play on.
constexpr int DirectShowNoAudioHardware = -ENODEV;

// The symbolic name of a media result code; a code without a name gives the
// system's text for an unspecified failure.
std::string DirectShowErrorName(int code);

// Passes every non-negative result; an out-of-memory code raises EOutOfMemory,
// any other failure EDirectShowError with the code kept.
int CheckDirectShowResult(int code);

// The media libraries live in the player's codec module (platform/PlayerModule.h),
// loaded when a decoder is first opened. CheckMediaLibraries raises
// EDirectShowError "Unable to use DirectShow" when the module is missing and
// loads nothing; LoadMediaLibraries loads it (once) and raises the same when it
// cannot be loaded or its libraries cannot decode what the player needs (MP3
// sound, MPEG-1 and AVI movies), which a decoder's Open raises then too. The
// error's FileName is the module's path; the reason goes to standard error.
void CheckMediaLibraries();
void LoadMediaLibraries();
// Starts LoadMediaLibraries on a thread of its own and returns at once, so
// that the first MP3 tune or movie need not wait for the load. A second call
// does nothing.
void PreloadMediaLibraries();
// Waits for the thread of PreloadMediaLibraries to end (returns at once when
// none was started, it has ended, or the caller is a child forked since,
// which has no such thread). The program calls it before it ends:
// the libraries' start-up registers exit hooks of their own, and a process
// that ends while the thread is still inside that start-up runs those hooks
// beside it (a library's per-thread data is then never freed).
void FinishMediaPreload();
// What became of the thread of PreloadMediaLibraries in this process: none
// started (also in a child forked since), started and not yet waited for
// (it may have done its work), or waited for by FinishMediaPreload.
enum class TMediaPreload { NotStarted, Started, Finished };
TMediaPreload MediaPreloadState();

// Decodes the first audio stream of a file (MP3 music or a movie's sound).
class TAudioDecoder {
public:
    TAudioDecoder();
    ~TAudioDecoder();
    TAudioDecoder(const TAudioDecoder&) = delete;
    TAudioDecoder& operator=(const TAudioDecoder&) = delete;

    // Opens the file and prepares conversion to stereo at sampleRate Hz.
    // Raises EDirectShowError for a missing file, an unknown format or a file
    // without sound; the decoder is then closed.
    void Open(const std::string& path, int sampleRate);
    void Close();
    bool IsOpen() const;
    int SampleRate() const;

    // Writes up to frames stereo frames (2 × frames samples, left first) and
    // returns how many were written: fewer only at the end of the stream.
    int Read(int16_t* out, int frames);
    // True once Read has delivered the last frame of the stream.
    bool AtEnd() const;

    // Moves to the start (Rewind) or to a time in seconds; the next Read
    // delivers the frame at that time.
    void Rewind();
    void Seek(double seconds);
    // The time in seconds of the next frame Read delivers.
    double Position() const;
    // The stream's length in seconds (0 when the file does not tell).
    double Duration() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// One decoded movie frame: Width × Height RGB565 pixels, rows top first.
struct TVideoFrame {
    int Width = 0;
    int Height = 0;
    double Time = 0.0; // presentation time in seconds from the start of the file
    std::vector<uint16_t> Pixels;
};

// Decodes the first video stream of a movie file frame by frame.
class TVideoDecoder {
public:
    TVideoDecoder();
    ~TVideoDecoder();
    TVideoDecoder(const TVideoDecoder&) = delete;
    TVideoDecoder& operator=(const TVideoDecoder&) = delete;

    // Raises EDirectShowError for a missing file, an unknown format or a
    // file without pictures; the decoder is then closed.
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    int SourceWidth() const;
    int SourceHeight() const;
    // Frames per second as the file states them (0 when it does not).
    double FrameRate() const;
    double Duration() const;
    bool HasAudio() const;

    // The size the frames are scaled to (the source size until set).
    void SetOutputSize(int width, int height);

    // The next frame in presentation order; false at the end of the file.
    bool NextFrame(TVideoFrame& frame);
    bool AtEnd() const;
    void Rewind();

    // A decoder of the same file's sound at sampleRate Hz, or none when the
    // file has no sound.
    std::unique_ptr<TAudioDecoder> OpenAudio(int sampleRate) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace kivo
