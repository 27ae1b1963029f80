// The program: its entry (the game folder and the shared package check),
// the main form that reads the command line, creates every long-lived
// object in a fixed order and frees them again, and the main loop that runs
// the current scene at 60 frames a second. A restart (F12 and the like)
// unwinds the loop by ENimbraDrawReset; the next idle call starts it again
// from the reset.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace kivo {

class TNimbraDraw;
class TMultiInput;
class TQyrMapTree;
class TQyrMap;
class TQyrDataBase;
class TQyrgSaveData;
class TQyrMessagePool;
class TQyrMessageWindow;
class TQyrMessageWindowLink;
class TQyrFieldScene;
class TQyrMenuScene;
class TQyrBattleScene;
class TQyrBattleMessageWindowLink;
class TQyrTitleScene;
class TQyrGameOverScene;
class TQyrSaveFileScene;
class TQyrNameScene;
class TQyrDebugScene;
class TQyrShopScene;
class TQyrScene;
class TAudioMixer;
class IMidiOut;

// The start-up flags, set once when the main form is created.
extern bool IsBattleTest;
extern bool IsTestPlay;
extern bool ShowLogo;
extern bool ShowTitle;
extern bool IsExeReadOnly;
// The game folder's own name (its last component).
extern std::string GameFolderName;

// The box shown when no shared resource package can be found.
inline constexpr const char* PackageMissingText =
    "The Fablekin Runtime Package is not present or not registered.";
inline constexpr const char* PackageMissingCaption = "Fablekin";

// Where the program's sound goes, and what a tool or test may look at.
struct TGameMainOptions {
    // None: the process's sound device and synthesiser.
    TAudioMixer* AudioMixer = nullptr;
    IMidiOut* MidiOut = nullptr;
    // Called when the form has been shown (every object exists, unless
    // showing failed) and when it is about to free its objects.
    std::function<void()> OnShown;
    std::function<void()> OnDestroying;
};

class TFormQyrGameMain : public TForm {
public:
    // args as the program got them: args[0] the executable, then arguments 1..
    explicit TFormQyrGameMain(std::vector<std::string> args, TGameMainOptions options = {});
    ~TFormQyrGameMain();
    TFormQyrGameMain(const TFormQyrGameMain&) = delete;
    TFormQyrGameMain& operator=(const TFormQyrGameMain&) = delete;

    // The drawing component, the flags, the display and the caption.
    void FormCreate();
    // Every other long-lived object, in order.
    void FormShow();
    // Blanks the screen and frees the audio; canClose stays as it is.
    void FormCloseQuery(bool& canClose);
    // Frees every object FormShow created.
    void FormDestroy();
    // The main loop (GameDraw's OnMain): the reset, then one pass a frame.
    // Returns only at the end of a battle test.
    void NimbraDrawMain();

    // Argument n of the command line; an empty text when there is none.
    std::string ParamStr(size_t n) const;

    // The scene objects by scene number (field 0 .. debug 8); none where the
    // scene does not exist.
    std::array<TQyrScene*, 9> Scenes{};

private:
    void ResetGame();
    // Sets the battle of the command line up and switches to it.
    void StartBattleTest();
    TQyrScene* SceneOf(uint8_t scene) const;

    std::vector<std::string> FArgs;
    TGameMainOptions FOptions;
    std::unique_ptr<TNimbraDraw> FDraw;
    std::unique_ptr<TMultiInput> FInput;
    std::unique_ptr<TQyrMapTree> FMapTree;
    std::unique_ptr<TQyrMap> FCurrentMap;
    std::unique_ptr<TQyrDataBase> FDataBase;
    std::unique_ptr<TQyrgSaveData> FSaveData;
    std::unique_ptr<TQyrMessagePool> FMessagePool;
    std::unique_ptr<TQyrMessageWindow> FMessageWindow;
    std::unique_ptr<TQyrMessageWindowLink> FMessageLink;
    std::unique_ptr<TQyrBattleMessageWindowLink> FBattleMessageLink;
    std::unique_ptr<TQyrFieldScene> FFieldScene;
    std::unique_ptr<TQyrMenuScene> FMenuScene;
    std::unique_ptr<TQyrBattleScene> FBattleScene;
    std::unique_ptr<TQyrShopScene> FShopScene;
    std::unique_ptr<TQyrNameScene> FNameScene;
    std::unique_ptr<TQyrSaveFileScene> FSaveFileScene;
    std::unique_ptr<TQyrTitleScene> FTitleScene;
    std::unique_ptr<TQyrGameOverScene> FGameOverScene;
    std::unique_ptr<TQyrDebugScene> FDebugScene;
    bool FDestroyed = false;
};

// The main form while the program runs.
extern TFormQyrGameMain* FormQyrGameMain;

// The program block: takes the executable's folder as the game folder,
// checks for the shared package, creates and shows the main form and runs
// the application until it terminates. Returns the process's exit code.
int GameProgram(int argc, const char* const* argv, const TGameMainOptions& options = {});

} // namespace kivo
