#include "app/MenuWindows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/DataBaseObj.h"
#include "data/QD_MapTree.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/MultiInput.h"

namespace kivo {
namespace {

bool Triggered(TInputButton button) {
    return GameInput && GameInput->IsTriggered(button);
}

void PlaySystemSound(const TQyrSound& (TQyrgSystem::*sound)() const) {
    if (GameSystem) GameSystem->PlaySound((GameSystem->*sound)());
}

std::string Term(int32_t code) {
    return DbVocabulary ? DbVocabulary->GetTerm(code) : std::string();
}

int32_t PartySize() {
    if (!GamePartyInfo) return 0;
    const int32_t held = static_cast<int32_t>(GamePartyInfo->MemberIDs.size());
    return std::min({GamePartyInfo->MemberCount, held, TQyrSortWindow::MaxMembers});
}

std::string MemberName(int32_t slot) {
    TQyrgPlayerItem* member = GamePartyInfo ? GamePartyInfo->Member(slot) : nullptr;
    return member ? member->GetName() : std::string();
}

std::string Format(const char* format, int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    return buffer;
}

// Experience and next-level experience; dashes at the maximum level.
std::string ExpText(const TQyrgPlayerItem& member) {
    if (member.GetLevel() >= member.GetMaxLevel()) return "-------/-------";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%7d/%7d", static_cast<int>(member.GetExp()),
                  static_cast<int>(member.GetNextLevelExp()));
    return buffer;
}

} // namespace

void TQyrMenuStatusWindow1::Setup() {
    Hide();
    TQyrWindow::Setup(88, 0, 232, 240, false);
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        if (!member) continue;
        const int32_t y = 58 * i + 8;
        DrawText(64, y, member->GetName(), 0, true);
        DrawText(152, y, member->GetTitle(), 0, true);
        DrawText(64, y + 16, Term(vtLevelShort), 1, true);
        DrawText(76, y + 16, Format("%2d", member->GetLevel()), 0, true);
        DrawText(106, y + 16, member->GetConditionName(), member->GetConditionColor(), true);
        DrawText(158, y + 16, Term(vtHPShort), 1, true);
        DrawText(170, y + 16, Format("%4d", member->HP), member->HPColor(), true);
        DrawText(194, y + 16, Format("/%4d", member->GetMaxHP()), 0, true);
        DrawText(64, y + 32, ExpText(*member), 0, true);
        DrawText(158, y + 32, Term(vtSPShort), 1, true);
        DrawText(170, y + 32, Format("%4d", member->SP), member->SPColor(), true);
        DrawText(194, y + 32, Format("/%4d", member->GetMaxSP()), 0, true);
    }
    LeftMargin = 64;
    CursorWidth = 160;
    CursorHeight = 48;
    RowHeight = 58;
    VisibleRows = ItemCount = count;
}

void TQyrMenuStatusWindow1::Draw() {
    TQyrWindow::Draw();
    if (!IsVisible() || !GamePartyInfo) return;
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        const int32_t left = member && member->Row == 1 ? 12 : 4;
        GamePartyInfo->DrawFace(i, X + left, Y + 58 * i + 8);
    }
}

void TQyrTeleportWindow::Setup() {
    Columns = 2;
    TQyrWindow::Setup(0, 160, 320, 80, false);
    ItemCount = GameTeleport ? std::max(GameTeleport->Count() - 1, 0) : 0;
    SetActive(true);
    Refresh();
}

void TQyrTeleportWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    if (!GameTeleport || !MapTree) return;
    const TQyrgTeleportItem& target = *GameTeleport->ItemByIndex(index + 1);
    DrawText(x, y, MapTree->ItemByID(target.MapID)->Name, 0, false);
}

void TQyrEndWindow::Setup() {
    const std::string question = Term(vtEndGameQuestion);
    int32_t w = 6 * static_cast<int32_t>(question.size()) + 16;
    QuestionWindow.Setup(160 - w / 2, 72, w, 32, false);
    QuestionWindow.DrawText(8, 8, question, 0, true);
    const std::string yes = Term(vtYes);
    const std::string no = Term(vtNo);
    w = 6 * static_cast<int32_t>(std::max(yes.size(), no.size())) + 16;
    TQyrWindow::Setup(160 - w / 2, 120, w, 48, false);
    DrawText(8, 8, yes, 0, true);
    DrawText(8, 24, no, 0, true);
    SetActive(true);
}

void TQyrEndWindow::Hide() {
    QuestionWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrEndWindow::Update() {
    QuestionWindow.Update();
    TQyrWindow::Update();
}

void TQyrEndWindow::Draw() {
    QuestionWindow.Draw();
    TQyrWindow::Draw();
}

void TQyrSortWindow::Setup() {
    Done = 0;
    OrderWindow.Setup(164, 48, 88, 80, false);
    TQyrWindow::Setup(68, 48, 88, 80, false);
    Restart();
}

void TQyrSortWindow::Restart() {
    PickedCount = 0;
    Source.fill(0);
    Picked.fill(0);
    PickedFrom.fill(0);
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        Source[i] = GamePartyInfo->MemberIDs[i];
    }
    ItemCount = count;
    SetCursor(0);
    SetActive(true);
}

void TQyrSortWindow::Hide() {
    OrderWindow.Hide();
    ConfirmWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrSortWindow::Update() {
    TQyrWindow::Update();
    if (ConfirmWindow.Active) {
        UpdateConfirm();
    } else if (Active) {
        UpdateList();
    }
}

void TQyrSortWindow::UpdateConfirm() {
    ConfirmWindow.Update();
    if (Triggered(ibDecide) && ConfirmWindow.Cursor == 0) {
        PlaySystemSound(&TQyrgSystem::DecisionSound);
        const int32_t count = PickedCount;
        while (GamePartyInfo->MemberCount > 0)
            GamePartyInfo->RemoveMember(GamePartyInfo->MemberIDs[GamePartyInfo->MemberCount - 1]);
        for (int32_t j = 0; j < count; ++j)
            GamePartyInfo->AddMember(Picked[j]);
        if (GameParty) GameParty->RefreshGraphic();
        Done = 1;
    } else if (Triggered(ibDecide) || Triggered(ibCancel)) {
        PlaySystemSound(&TQyrgSystem::CancelSound);
        ConfirmWindow.Hide();
        Restart();
    }
}

void TQyrSortWindow::UpdateList() {
    const int32_t count = PartySize();
    if (Triggered(ibDecide)) {
        if (Cursor < 0 || Cursor >= count || Source[Cursor] == 0) {
            PlaySystemSound(&TQyrgSystem::BuzzerSound);
        } else {
            PlaySystemSound(&TQyrgSystem::DecisionSound);
            Refresh();
            OrderWindow.Refresh();
            Picked[PickedCount] = Source[Cursor];
            PickedFrom[PickedCount] = Cursor;
            Source[Cursor] = 0;
            ++PickedCount;
            if (PickedCount == count) {
                SetCursorVisible(false);
                ConfirmWindow.Setup(120, 144, 80, 48, false);
                ConfirmWindow.DrawText(8, 8, "Confirm", 0, true);
                ConfirmWindow.DrawText(8, 24, "Redo", 0, true);
                ConfirmWindow.SetActive(true);
            }
        }
    } else if (Triggered(ibCancel)) {
        if (PickedCount == 0) {
            Done = 1;
            return;
        }
        PlaySystemSound(&TQyrgSystem::CancelSound);
        Refresh();
        OrderWindow.Refresh();
        --PickedCount;
        Source[PickedFrom[PickedCount]] = Picked[PickedCount];
        Picked[PickedCount] = 0;
        OrderWindow.Refresh();
    }
    for (int32_t i = 0; i < count; ++i)
        if (Source[i] != 0) DrawText(8, 8 + 16 * i, MemberName(i), 0, true);
    for (int32_t j = 0; j < PickedCount; ++j)
        OrderWindow.DrawText(8, 8 + 16 * j, MemberName(PickedFrom[j]), 0, true);
}

void TQyrSortWindow::Draw() {
    TQyrWindow::Draw();
    OrderWindow.Draw();
    ConfirmWindow.Draw();
}

} // namespace kivo
