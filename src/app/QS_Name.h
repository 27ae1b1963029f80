// The name-entry scene (scene 4): an actor's name entered from a grid of
// full-width characters on two pages, at most six two-byte cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/GameWindows.h"
#include "app/QS_Base.h"

namespace kivo {

// The grid's characters, [page][row][column] as page x 90 + row x 10 +
// column. An empty entry holds no character and the cursor passes over it;
// entries beginning with "<" are commands with the wide cursor.
constexpr int32_t NameGridPages = 2;
constexpr int32_t NameGridRows = 9;
constexpr int32_t NameGridColumns = 10;
extern const std::array<const char*, 180> NameCharacters;
const char* NameCharacter(int32_t page, int32_t row, int32_t column);

// The longest name in bytes.
constexpr int32_t NameMaxBytes = 12;

class TQyrNameViewWindow : public TQyrWindow {
public:
    void Setup();
    // Keeps the whole two-byte cells up to the first one-byte character;
    // the cursor stands on the next free cell.
    void SetName(const std::string& name);
    void Refresh() override;

    std::string Name;
};

class TQyrNameInputWindow : public TQyrWindow {
public:
    void Setup();
    void SetCell(int32_t column, int32_t row);
    void SetPage(int32_t page);
    void Refresh() override;
    void Update() override;

    const char* Entry() const { return NameCharacter(Page, CellRow, CellColumn); }

    int32_t CellColumn = 0;
    int32_t CellRow = 0;
    int32_t Page = 0;

private:
    static int32_t CellX(int32_t column) { return 24 * column + (column < 5 ? 8 : 14); }
};

class TQyrNameScene : public TQyrScene {
public:
    static constexpr int32_t DoneColumn = 8;
    static constexpr int32_t PageColumn = 6;
    static constexpr int32_t CommandRow = 8;

    TQyrNameScene();

    void Reset() override;
    void Update() override;
    void Draw() override;

    void Start();
    void Leave();

    uint8_t Started = 0;
    TQyrWindow FaceWindow;
    TQyrNameViewWindow ViewWindow;
    TQyrNameInputWindow InputWindow;
    TNimbraSheet Face;
    // Set by the name-input command before it writes the scene number.
    int32_t Actor = 0;
    int32_t Page = 0;
    int32_t ShowCurrentName = 0;
};

extern TQyrNameScene* NameScene;

} // namespace kivo
