// The vocabulary: every word and sentence of the game that its author can
// change, 125 strings named by their chunk code. The shop and inn sentences
// are grouped into message sets; their strings are chunks of this record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"

namespace kivo {

// Chunk codes of the vocabulary's strings that the player shows.
enum TQyrTerm : int32_t {
    vtBattleInitiative = 2,
    vtEscapeFailed = 4,
    vtVictory = 5,
    vtDefeat = 6,
    vtExpGained = 7,
    vtGoldBefore = 8,
    vtGoldAfter = 9,
    vtItemFound = 10,
    vtLevelUp = 36,
    vtSkillLearned = 37,
    vtBattleStart = 38,
    vtMiss = 39,
    vtShop0 = 41,
    vtShop1 = 54,
    vtShop2 = 67,
    vtInn0 = 80,
    vtInn1 = 85,
    vtPossessed = 92,
    vtEquipped = 93,
    vtCurrency = 95,
    vtFight = 101,
    vtAuto = 102,
    vtEscape = 103,
    vtMenuItem = 106,
    vtMenuSkill = 107,
    vtMenuEquipment = 108,
    vtMenuSave = 110,
    vtMenuEndGame = 112,
    vtNewGame = 114,
    vtContinue = 115,
    vtShutdown = 117,
    vtMenuStatus = 118,
    vtMenuRow = 119,
    vtMenuOrder = 120,
    vtMenuWaitOn = 121,
    vtMenuWaitOff = 122,
    vtLevel = 123,
    vtHP = 124,
    vtSP = 125,
    vtNormalCondition = 126,
    vtExp = 127,
    vtLevelShort = 128,
    vtHPShort = 129,
    vtSPShort = 130,
    vtSPCost = 131,
    vtAttack = 132,
    vtDefense = 133,
    vtSpirit = 134,
    vtAgility = 135,
    vtWeapon = 136,
    vtShield = 137,
    vtArmor = 138,
    vtHelmet = 139,
    vtAccessory = 140,
    vtSavePrompt = 146,
    vtLoadPrompt = 147,
    vtSaveSlot = 148,
    vtEndGameQuestion = 151,
    vtYes = 152,
    vtNo = 153,
};

// One of the three shop message sets (eleven strings).
class TQyrVocabularyShop {
public:
    void Clear();
    // The string at position 1..11 of the set; none outside.
    std::string* Term(int32_t position);

    std::string Greeting;     // entering the shop
    std::string Regreeting;   // back at the choice from a list
    std::string BuyCommand;
    std::string SellCommand;
    std::string LeaveCommand;
    std::string BuyWhich;
    std::string BuyHowMany;
    std::string BuyDone;
    std::string SellWhich;
    std::string SellHowMany;
    std::string SellDone;
};

// One of the two inn message sets (five strings).
class TQyrVocabularyInn {
public:
    void Clear();
    // The string at position 1..5 of the set; none outside.
    std::string* Term(int32_t position);

    std::string BeforePrice;
    std::string AfterPrice;
    std::string SecondLine; // shown only when not empty
    std::string StayChoice;
    std::string DeclineChoice;
};

class TQyrVocabulary : public TCatalogBaseItem {
public:
    TQyrVocabulary() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // The string of a chunk code (the shop and inn codes included); none for
    // a code the record does not use.
    std::string* TermAddress(int32_t code);
    // The string of a chunk code; empty for an unused code.
    const std::string& GetTerm(int32_t code) const;
    void SetTerm(int32_t code, const std::string& text);

    // The shop message set 0..2; none for any other number.
    TQyrVocabularyShop* GetShopTerms(int32_t set);
    // The inn message set 0..1; none for any other number.
    TQyrVocabularyInn* GetInnTerms(int32_t set);

    // Every code the record uses, ascending.
    static const std::array<int32_t, 125>& Codes();

    std::array<TQyrVocabularyShop, 3> Shops;
    std::array<TQyrVocabularyInn, 2> Inns;

private:
    // The strings outside the shop and inn sets, indexed by code.
    std::array<std::string, 154> FTerms;
};

} // namespace kivo
