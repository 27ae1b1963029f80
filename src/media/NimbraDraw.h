// The screen component: owns the 320x240 screen board and shows it in a
// window (320x240, or 640x480 zoomed) or on the desktop's full screen, paces
// the game at FrameRate frames a second, runs the game's main loop from the
// application's idle call, turns the restart exception into a fresh start,
// reports every other exception that nothing caught, and handles the screen
// keys F4 / Alt+Enter (full screen), F5 (zoom) and F12 (restart).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "media/NimbraSheet.h"
#include "platform/Application.h"
#include "platform/AudioMixer.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/MediaDecoder.h"
#include "platform/Services.h"

namespace kivo {

enum TScreenMode : uint8_t { smWindow = 0, smFullScreen = 1 };

// Restarts the game: unwinds every frame loop to the idle call.
class ENimbraDrawReset : public Exception {
public:
    ENimbraDrawReset() : Exception("") {}
};

// The application is terminating during a frame wait: unwinds silently.
class ENimbraDrawAbort : public EAbort {
public:
    ENimbraDrawAbort() : EAbort("") {}
};

// A failure of the display; keeps the failing code.
class EDirectDrawError : public Exception {
public:
    EDirectDrawError(int code, const std::string& name);
    int Code;
};

// A failure of movie playback (EDirectShowError) is the media decoders' own
// class, shared with the MP3 player: see platform/MediaDecoder.h.

// Passes a display result of 0; out of memory raises EOutOfMemory, any other
// failure EDirectDrawError with the code and its name.
void CheckDirectDrawResult(int result, const std::string& name);

class TNimbraDraw {
public:
    // With an owner form: the screen board is created and the form's close
    // query is wrapped by DoCloseQuery. The services default to those in use.
    explicit TNimbraDraw(TForm* owner, const TServices& services = Services());
    ~TNimbraDraw();
    TNimbraDraw(const TNimbraDraw&) = delete;
    TNimbraDraw& operator=(const TNimbraDraw&) = delete;

    // Hooks the application, opens the window and enters the display mode.
    void Initialize();

    int32_t FrameRate() const { return FFrameRate; }
    void SetFrameRate(int32_t value);
    int32_t MaxLag() const { return FMaxLag; }
    void SetMaxLag(int32_t value);
    TScreenMode ScreenMode() const { return FScreenMode; }
    void SetScreenMode(TScreenMode value);
    void ToggleScreenMode();
    bool ScreenZoom() const { return FScreenZoom; }
    void SetScreenZoom(bool value);
    bool LowResolution() const { return FLowResolution; }
    void SetLowResolution(bool value);
    // Keep the movie player ready (a movie plays only while it is on).
    bool UseMovie() const { return FUseMovie; }
    void SetUseMovie(bool value);
    // The window caption (the form's caption).
    void SetCaption(const std::string& caption);

    // The game's main loop, called from the idle hook.
    std::function<void()> OnMain;
    // Called after every display-mode set-up.
    std::function<void()> OnModeChange;

    // The screen board (none without an owner form, or after the close).
    TNimbraBoard* Board() { return FBoard.get(); }
    // Where the 320x240 picture is shown, in screen coordinates of the mode.
    TRect PictureRect;

    // Presents Board.
    void Flip();
    // Waits until the next frame is due, handling window events meanwhile.
    void WaitFrame();
    // Frames behind the schedule.
    int32_t GetLag();
    // Restarts the schedule now.
    void ResetTiming();
    // Raises ENimbraDrawReset.
    [[noreturn]] void Reset();
    // Handles pending window events and main-thread messages; raises
    // ENimbraDrawAbort when the application is terminating.
    void ProcessMessages();

    // The application's idle call: runs OnMain and one frame wait.
    void AppIdle(bool& done);
    // The application's handler of exceptions nothing caught.
    void AppException(const std::exception_ptr& error);
    // The screen keys (active while the main loop runs).
    void KeyDown(int virtualKey, bool alt);
    // The form's close query, wrapping the form's own.
    void DoCloseQuery(bool& canClose);
    // The window's event handler.
    void WndProc(const TPlatformEvent& event);

    // The mouse in picture coordinates (0..319, 0..239); false when it is not
    // over the window.
    bool GetMousePicturePos(TPoint& pos);
    void SetMousePicturePos(const TPoint& pos);

    // Milliseconds since the component was created.
    int64_t Now() const;
    // Whether the window can show the picture (a desktop of 16 bits or more).
    bool DisplayIsDeep();

    // Plays a movie file in the rectangle (x, y, width, height) of the
    // 320x240 picture, over the picture, with its sound, until it ends; while
    // the application is inactive the movie waits. Nothing without UseMovie.
    // Raises EDirectShowError when the file cannot be played.
    void PlayMovie(const std::string& fileName, int32_t x, int32_t y, int32_t width, int32_t height);
    // Where the movie shows in the output: MovieRect placed in PictureRect,
    // doubled when PictureRect is 640 wide.
    TRect MovieWindowRect() const;
    // The movie's rectangle in board coordinates while a movie plays, else empty.
    TRect MovieRect;
    bool MoviePlaying = false;
    // The mixer a movie's sound plays on (none: the sound device).
    TAudioMixer* MovieMixer = nullptr;

    bool InMainLoop = false;
    // Frame waits completed since the component was created (frames of
    // the game's own count, for tests and tools).
    int64_t FrameWaits = 0;
    bool SavedScreenSaver = true;
    int64_t StartTick = 0;
    int64_t Base = 0;
    int32_t Count = 0;
    double FrameTime = 50.0;

private:
    void SetupDisplayMode();
    void SizeWindow();
    void SetFullScreenPictureRect();
    void ApplyCursorRule();
    void Paint();
    struct TMovieGraph;
    void CreateMovieGraph();
    void PresentMovie();
    void RunMovie(TMovieGraph& graph, const std::string& fileName);

    TServices FServices;
    TForm* FForm;
    std::unique_ptr<TNimbraBoard> FBoard;
    std::function<void(bool&)> FSavedCloseQuery;
    bool FInitialized = false;
    int32_t FFrameRate = 20;
    int32_t FMaxLag = 4;
    TScreenMode FScreenMode = smFullScreen;
    bool FScreenZoom = false;
    bool FLowResolution = true;
    bool FUseMovie = true;
    std::unique_ptr<TMovieGraph> FMovieGraph; // present while UseMovie is on
};

// The program's screen component; the main form creates it and sets this.
extern TNimbraDraw* GameDraw;

} // namespace kivo
