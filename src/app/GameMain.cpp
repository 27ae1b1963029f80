/*
 * Starts the game, owns its long-lived objects and runs the frame loop. GameProgram calls
 * FormCreate for the window and the arguments, then FormShow, which builds the data, the message
 * window and the scenes and publishes them through global pointers. NimbraDrawMain, called back by
 * the draw object, resets the game and then updates, draws and waits frame by frame for the scene
 * that GameSystem names. FormDestroy takes the objects down again and clears the globals, while
 * the draw object lives on until the destructor.
 */
#include "app/GameMain.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include "app/GameWindows.h"
#include "app/QS_Base.h"
#include "app/QS_Battle.h"
#include "app/QS_Debug.h"
#include "app/QS_Field.h"
#include "app/QS_GameOver.h"
#include "app/QS_Menu.h"
#include "app/QS_Name.h"
#include "app/QS_SaveFile.h"
#include "app/QS_Shop.h"
#include "app/QS_Title.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_System.h"
#include "game/MessagePool.h"
#include "game/QGD_Character.h"
#include "game/QGD_Map.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Scripter.h"
#include "game/SaveData.h"
#include "media/GR_ChipSet.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "media/Sonvera.h"
#include "platform/Exceptions.h"
#include "platform/Folders.h"
#include "platform/Geometry.h"
#include "platform/IniFile.h"
#include "platform/KeyState.h"
#include "platform/MediaDecoder.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace kivo {

// These flags are set in FormCreate from the arguments and the game folder, and FormShow,
// ResetGame and the main loop rely on them.
bool IsBattleTest = false;
bool IsTestPlay = false;
bool ShowLogo = false;
bool ShowTitle = false;
bool IsExeReadOnly = false;
std::string GameFolderName;

// Points to a local of GameProgram and is null again once the form has been torn down.
TFormQyrGameMain* FormQyrGameMain = nullptr;

namespace {

// The frames the reset waits before the game starts.
constexpr int ResetWaitFrames = 20;

// The last component of a folder path that ends with a delimiter.
std::string LastFolderName(const std::string& folder) {
    // Trailing delimiters go first, or the part after the last one would be empty. A path without
    // a delimiter is returned whole.
    std::string path = folder;
    while (!path.empty() && path.back() == PathDelim) path.pop_back();
    const size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a battle test with missing or bad arguments reports.
constexpr const char* BattleTestArgumentsText =
    "Event script referenced a monster group that does not exist.";

// An argument of the battle test: an optional sign and decimal digits that
// fit 32 bits; anything else raises.
int32_t DecimalArgument(const std::string& text) {
    const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    const size_t first = sign ? 1 : 0;
    // Empty text and a bare sign fail here, so text[0] can be read below. At most ten digits,
    // leading zeros included, also keep the 64-bit sum from overflowing.
    if (first >= text.size() || text.size() - first > 10) throw Exception(BattleTestArgumentsText);
    int64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') throw Exception(BattleTestArgumentsText);
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-') value = -value;
    // Checked after the sign is applied, so -2147483648 passes while 2147483648 raises.
    if (value > INT32_MAX || value < INT32_MIN) throw Exception(BattleTestArgumentsText);
    return static_cast<int32_t>(value);
}

} // namespace

TFormQyrGameMain::TFormQyrGameMain(std::vector<std::string> args, TGameMainOptions options)
    : FArgs(std::move(args)), FOptions(std::move(options)) {
    // The caption until the game title is read: one blank.
    Caption.assign(1, ' ');
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
}

// GameProgram normally calls FormDestroy itself; it runs here if that was skipped. The draw object
// goes last, after the scenes and windows, and GameDraw is cleared just when it still points to
// it.
TFormQyrGameMain::~TFormQyrGameMain() {
    if (!FDestroyed) FormDestroy();
    if (GameDraw == FDraw.get()) GameDraw = nullptr;
    FDraw.reset();
}

// A missing argument reads as empty text, so a start without arguments shows the title and uses
// the full screen.
std::string TFormQyrGameMain::ParamStr(size_t n) const {
    return n < FArgs.size() ? FArgs[n] : std::string();
}

void TFormQyrGameMain::FormCreate() {
    FDraw = std::make_unique<TNimbraDraw>(this);
    GameDraw = FDraw.get();
    // The game loop is not called from here; the draw object calls it back through OnMain.
    FDraw->OnMain = [this] { NimbraDrawMain(); };
    FDraw->SetFrameRate(60);
    FDraw->SetMaxLag(20);
    FDraw->SetScreenZoom(true);
    FDraw->SetUseMovie(true);

    // Argument 1 is the mode, 2 hides the title, 3 picks the window, and 4 to 7 describe the test
    // battle. A battle test also counts as test play, which turns the logo off.
    IsBattleTest = ParamStr(1) == "BattleTest";
    IsTestPlay = IsBattleTest || ParamStr(1) == "TestPlay";
    ShowLogo = !IsTestPlay;
    ShowTitle = ParamStr(2) != "HideTitle";
    // The screen mode has to be known before Initialize below.
    FDraw->SetScreenMode(ParamStr(3) == "Window" ? smWindow : smFullScreen);

    // Kept in a global because the save data that needs it is not made until FormShow.
    IsExeReadOnly = !IsFolderWritable(GameFolder);
    FDraw->Initialize();
    GameFolderName = LastFolderName(GameFolder);

    const std::string title =
        TIniFile(GetExecutablePath() + ".ini").ReadString("KIVO_RT", "GameTitle", "Untitled");
    FDraw->SetCaption(title);
    Application().Title = title;
}

// Builds the objects in the order they need one another. FormCreate must have run, since the draw
// object and the flags are used here.
void TFormQyrGameMain::FormShow() {
    // An Expose event is passed to the window procedure by hand, ahead of the loading below.
    TPlatformEvent paint;
    paint.Kind = TEventKind::Expose;
    FDraw->WndProc(paint);

    SonveraInitOn(FOptions.AudioMixer, FOptions.MidiOut);
    SonveraInitMidi();
    SonveraInitWave();
    Randomize();
    FInput = std::make_unique<TMultiInput>();
    GameInput = FInput.get();
    FMapTree = std::make_unique<TQyrMapTree>();
    MapTree = FMapTree.get();
    FCurrentMap = std::make_unique<TQyrMap>(0);
    CurrentMap = FCurrentMap.get();
    AttachMapGraphics(*FCurrentMap);
    FMapTree->Load(GameFolder);
    FDataBase = std::make_unique<TQyrDataBase>();
    // The data base is loaded before the save data is made and reset.
    FDataBase->Load(GameFolder);
    FSaveData = std::make_unique<TQyrgSaveData>();
    FSaveData->ExeReadOnly = IsExeReadOnly;
    FSaveData->FolderName = GameFolderName;
    GameScripter->TestPlay = IsTestPlay;
    FSaveData->ResetAll();
    FMessagePool = std::make_unique<TQyrMessagePool>();
    MessagePool = FMessagePool.get();
    FMessageWindow = std::make_unique<TQyrMessageWindow>();
    MessageWindow = FMessageWindow.get();
    // The links give the interpreters access to the message window. They hold a reference to it,
    // so the window has to be made before them and freed after them.
    FMessageLink = std::make_unique<TQyrMessageWindowLink>(*FMessageWindow);
    ScriptLinks.Message = FMessageLink.get();
    FBattleMessageLink = std::make_unique<TQyrBattleMessageWindowLink>(*FMessageWindow);
    BattleMessageLink = FBattleMessageLink.get();
    // The nine scenes in scene-number order.
    Scenes[scField] = FieldScene = (FFieldScene = std::make_unique<TQyrFieldScene>()).get();
    // Looks at GameMap at the time of the call, so a map or party replaced later is followed;
    // without one the height is 0.
    MessageWindow->HeroScreenY = [] {
        return GameMap && GameMap->Party ? GameMap->Party->ScreenY() : 0;
    };
    Scenes[scMenu] = MenuScene = (FMenuScene = std::make_unique<TQyrMenuScene>()).get();
    Scenes[scBattle] = BattleScene = (FBattleScene = std::make_unique<TQyrBattleScene>()).get();
    // Battles are reached through these two links as well as through the Scenes table, so
    // FormDestroy has to clear both.
    BattleSceneLink = BattleScene;
    BattleStartLink = &AppBattleStartLink();
    Scenes[scShop] = ShopScene = (FShopScene = std::make_unique<TQyrShopScene>()).get();
    Scenes[scName] = NameScene = (FNameScene = std::make_unique<TQyrNameScene>()).get();
    Scenes[scSaveFile] = SaveFileScene =
        (FSaveFileScene = std::make_unique<TQyrSaveFileScene>()).get();
    Scenes[scTitle] = TitleScene = (FTitleScene = std::make_unique<TQyrTitleScene>()).get();
    Scenes[scGameOver] = GameOverScene =
        (FGameOverScene = std::make_unique<TQyrGameOverScene>()).get();
    Scenes[scDebug] = DebugScene = (FDebugScene = std::make_unique<TQyrDebugScene>()).get();
    // The media libraries of MP3 music and movies load while the game starts.
    PreloadMediaLibraries();
}

// Shows a cleared board and stops the sound; canClose stays as the caller set it. FDraw can be
// null if the window closes before FormCreate.
void TFormQyrGameMain::FormCloseQuery(bool& /*canClose*/) {
    if (TNimbraBoard* board = FDraw ? FDraw->Board() : nullptr) {
        for (int i = 0; i < 2; ++i) {
            board->Clear();
            FDraw->Flip();
        }
    }
    SonveraFree();
}

// The flag is set first, so the destructor does not repeat the work. Most globals become null
// after their object is freed, so they still point to it while its destructor runs.
void TFormQyrGameMain::FormDestroy() {
    FDestroyed = true;
    SonveraFree();
    FInput.reset();
    GameInput = nullptr;
    FCurrentMap.reset();
    CurrentMap = nullptr;
    FMapTree.reset();
    MapTree = nullptr;
    FDataBase.reset();
    FSaveData.reset();
    FMessagePool.reset();
    MessagePool = nullptr;
    // The link is cleared just when it is still this form's own; one put there by other code
    // stays. The battle links below are treated alike.
    if (ScriptLinks.Message == FMessageLink.get()) ScriptLinks.Message = nullptr;
    FMessageLink.reset();
    if (BattleMessageLink == FBattleMessageLink.get()) BattleMessageLink = nullptr;
    FBattleMessageLink.reset();
    FMessageWindow.reset();
    MessageWindow = nullptr;
    // The nine scenes in scene-number order.
    Scenes = {};
    FFieldScene.reset();
    FieldScene = nullptr;
    FMenuScene.reset();
    MenuScene = nullptr;
    if (BattleSceneLink == FBattleScene.get()) BattleSceneLink = nullptr;
    if (BattleStartLink == &AppBattleStartLink()) BattleStartLink = nullptr;
    FBattleScene.reset();
    BattleScene = nullptr;
    FShopScene.reset();
    ShopScene = nullptr;
    FNameScene.reset();
    NameScene = nullptr;
    FSaveFileScene.reset();
    SaveFileScene = nullptr;
    FTitleScene.reset();
    TitleScene = nullptr;
    FGameOverScene.reset();
    GameOverScene = nullptr;
    FDebugScene.reset();
    DebugScene = nullptr;
}

// Brings the game to its starting state, at the start of the main loop and after a reset. The
// screen goes dark and the sound stops before the data is reset. A held F12 is waited out, so the
// same key press cannot ask for another reset.
void TFormQyrGameMain::ResetGame() {
    SonveraStopMusic();
    SonveraStopAllSounds();

    TNimbraBoard& screen = *FDraw->Board();
    screen.Clear();
    screen.Brightness = 0;
    FDraw->Flip();

    GameSaveData->ResetAll();
    MessagePool->Clear();
    MessageWindow->Hide();
    // A battle's result byte belongs to an interpreter frame of the old game.
    if (BattleScene) BattleScene->ResultTarget.reset();
    // Every scene but the debug scene, which keeps its page and cursor.
    for (uint8_t scene = scField; scene <= scGameOver; ++scene)
        if (TQyrScene* s = SceneOf(scene)) s->Reset();

    while (Services().Keys->IsKeyDown(vkF12)) FDraw->WaitFrame();
    // 20 frames at 60 per second are a third of a second.
    for (int i = 0; i < ResetWaitFrames; ++i) FDraw->WaitFrame();

    if (IsBattleTest)
        StartBattleTest();
    else
        GameSystem->Scene = scTitle;
}

void TFormQyrGameMain::StartBattleTest() {
    // Set before the arguments are read, because in a battle test the main loop runs just as long
    // as this is the current scene.
    GameSystem->Scene = scBattle;
    int32_t troop = 0, formation = 0, condition = 0, terrain = 0;
    std::string backdrop;
    try {
        troop = DecimalArgument(ParamStr(4));
        formation = DecimalArgument(ParamStr(5));
        condition = DecimalArgument(ParamStr(6));
        terrain = DecimalArgument(ParamStr(7));
        // The terrain's backdrop is used with automatic placement, formation 0 and a terrain of 1
        // or more. Otherwise the backdrop stored for test battles is taken.
        if (DbBattle->AutoPlacement != 0 && formation == 0 && terrain >= 1)
            backdrop = DbGround->ItemByID(terrain)->Backdrop;
        else
            backdrop = DbSystem->TestBattleBackdrop;
    } catch (const std::exception&) {
        // A bad number and a failed terrain lookup end in the same message.
        throw Exception(BattleTestArgumentsText);
    }
    Assert(BattleScene != nullptr, "GameMain", __LINE__);
    TQyrBattleScene& battle = *BattleScene;
    battle.TroopID = troop;
    battle.Formation = formation;
    battle.Condition = condition;
    battle.TerrainID = terrain;
    battle.BackdropName = backdrop;
    // The options of an ordinary encounter, without the chance of a first strike.
    battle.CanEscape = true;
    battle.FirstStrike = false;
    battle.DefeatContinues = false;
    battle.EventBattle = false;
    battle.ResultTarget.reset();
    battle.KeepMapErased = false;

    TQyrgPartyInfo& party = *GamePartyInfo;
    // Taking out the first member until none is left works however the others move up; an index
    // counting upwards would skip some.
    while (party.MemberCount > 0)
        party.RemoveMember(party.Member(0)->ID);
    for (int32_t i = 0; i < DbSystem->TestParty.Count(); ++i) {
        const TQyrTestPlayerItem& entry = *DbSystem->TestParty.GetItem(i);
        party.AddMember(entry.ActorID);
        TQyrgPlayerItem& actor = *GamePlayer->ItemByID(entry.ActorID);
        actor.LevelDown(100);
        // The actor is first taken down as far as possible, then raised by Level - 1: an entry of
        // level 12 gives 11 steps up from level 1. The 64-bit subtraction cannot overflow and is
        // clamped afterwards.
        actor.LevelUp(SaturateToInt32(int64_t{entry.Level} - 1), false);
        // The slots are emptied in a pass of their own, so CanEquip below does not judge an item
        // against the actor's old equipment.
        for (int32_t slot = 0; slot < TQyrgPlayerItem::EquipSlotCount; ++slot)
            actor.SetEquipmentRaw(slot, 0);
        for (int32_t slot = 0; slot < TQyrgPlayerItem::EquipSlotCount; ++slot)
            if (actor.CanEquip(slot, entry.GetEquipment(slot)))
                actor.SetEquipmentRaw(slot, entry.GetEquipment(slot));
        // Comes last, when level and equipment have settled the maximum values.
        actor.FullRecover();
    }
    // Runs after the party is complete, since whether an item is usable is asked of the party.
    for (int32_t itemID = 1; itemID <= DbItem->Count(); ++itemID)
        if (party.ItemUsableNow(itemID)) party.GainItem(itemID, TQyrgPartyInfo::MaxItemCount);

    TQyrMusic music;
    music.Assign(GameSystem->BattleMusic());
    GameSystem->PlayMusic(music);
    GameSystem->PlaySound(GameSystem->BattleStartSound());
}

// Null for a number beyond the table and for a scene that does not exist, so callers test the
// result.
TQyrScene* TFormQyrGameMain::SceneOf(uint8_t scene) const {
    return scene < Scenes.size() ? Scenes[scene] : nullptr;
}

// Runs one pass per frame: count, input, update, draw, wait. An ordinary game stays in the loop
// without end; a battle test leaves it when the battle scene is left.
void TFormQyrGameMain::NimbraDrawMain() {
    ResetGame();
    while (!IsBattleTest || GameSystem->Scene == scBattle) {
        const uint8_t old = GameSystem->Scene;
        IncSaturated(GameSystem->FrameCount);
        GameInput->Update();
        if (TQyrScene* scene = SceneOf(GameSystem->Scene)) scene->Update();
        // After a scene change the old scene is not drawn and no frame is waited for: the new
        // scene gets its update at once, with input read again and the frame counted again.
        if (GameSystem->Scene != old) continue;
        // Drawing is dropped when the game falls behind: with a maximum lag of 20, a frame is
        // drawn while the lag is below 10. The field scene can force its draw regardless.
        if (FDraw->GetLag() < FDraw->MaxLag() / 2 ||
            (GameSystem->Scene == scField && FieldScene && FieldScene->ForcedDraw)) {
            if (TQyrScene* scene = SceneOf(GameSystem->Scene)) scene->Draw();
            FDraw->Flip();
        }
        FDraw->WaitFrame();
    }
    // Reached at the end of a battle test, which closes the program instead of going to the title.
    Application().Close();
}

// Returns 1 when no runtime package is found, before a form is made; otherwise the application's
// exit code.
int GameProgram(int argc, const char* const* argv, const TGameMainOptions& options) {
    // Comes first because the game folder is derived from the place of the executable.
    SetExecutablePath(argc > 0 ? argv[0] : nullptr);
    GameFolder = GetExeDir();
    if (!IsFullPackage() && GetRuntimePackagePath().empty()) {
        Services().MessageBoxes->ShowError(PackageMissingCaption, PackageMissingText);
        // Standard error also says where the package was looked for.
        std::istringstream lines(DescribePackageLookup());
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "  %s\n", line.c_str());
        std::fflush(stderr);
        return 1;
    }

    std::vector<std::string> args(argv, argv + argc);
    TFormQyrGameMain form(std::move(args), options);
    FormQyrGameMain = &form;
    try {
        form.FormCreate();
        form.FormShow();
    } catch (...) {
        // A failed start is reported by the application's handler. Terminate then marks the
        // application as ended, so Run below does not start a half-built game.
        try {
            Application().HandleException(std::current_exception());
        } catch (...) {
            // Only a restart passes the handler, and there is nothing to restart yet.
        }
        Application().Terminate();
    }
    // The hooks and FormDestroy run after a failed start too, since the exception has been
    // swallowed above.
    if (options.OnShown) options.OnShown();
    Application().Run();
    if (options.OnDestroying) options.OnDestroying();
    // Called by hand so that the game's objects are gone before the preload is waited for; the
    // form itself is destroyed on return.
    form.FormDestroy();
    FormQyrGameMain = nullptr;
    // The program does not end while the media libraries' start-up is still
    // running on the preload's thread.
    FinishMediaPreload();
    return Application().ExitCode();
}

} // namespace kivo
