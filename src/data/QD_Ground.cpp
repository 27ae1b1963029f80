/*
 * Ties each field of a terrain record to its chunk code and holds the defaults of a new record.
 * The constructor runs Clear, and DefineChunk handles one code per call, handing over the address
 * of the matching member. Defaults given in DefineChunk agree with those in Clear, so a change to
 * one belongs in the other too.
 */
#include "data/QD_Ground.h"


namespace kivo {

void TQyrGroundItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineInteger(&Damage, 0); break;
    case 3: data.DefineInteger(&EncounterRate, 100); break;
    case 4: data.DefineString(&Backdrop, true); break;
    case 5: data.DefineBoolean(&Ship1Passable, 0); break;
    case 6: data.DefineBoolean(&Ship2Passable, 0); break;
    case 7: data.DefineBoolean(&AirshipPassable, 1); break;
    case 9: data.DefineBoolean(&AirshipLandable, 1); break;
    // One raw byte with no default argument, so the 0 comes from Clear. The size must match the
    // uint8_t member, or the block would run into its neighbours.
    case 11: data.Define(ckBlock, &BushDepth, 1); break;
    case 15: data.Define(&StepSound); break;
    case 16: data.DefineBoolean(&SoundOnDamageOnly, 0); break;
    case 17: data.DefineInteger(&BackgroundType, 0); break;
    case 21: data.DefineString(&Panorama1, true); break;
    case 22: data.DefineBoolean(&Panorama1ScrollX, 0); break;
    case 23: data.DefineBoolean(&Panorama1ScrollY, 0); break;
    case 24: data.DefineInteger(&Panorama1SpeedX, 0); break;
    case 25: data.DefineInteger(&Panorama1SpeedY, 0); break;
    case 30: data.DefineBoolean(&UsePanorama2, 0); break;
    case 31: data.DefineString(&Panorama2, true); break;
    case 32: data.DefineBoolean(&Panorama2ScrollX, 0); break;
    case 33: data.DefineBoolean(&Panorama2ScrollY, 0); break;
    case 34: data.DefineInteger(&Panorama2SpeedX, 0); break;
    case 35: data.DefineInteger(&Panorama2SpeedY, 0); break;
    // A value of 5 is 1 + 4, initiative and surround, whose chances are in chunks 41 and 43.
    case 40: data.DefineInteger(&SpecialBattles, 0); break;
    case 41: data.DefineInteger(&InitiativeChance, 15); break;
    case 42: data.DefineInteger(&BackAttackChance, 10); break;
    case 43: data.DefineInteger(&SurroundChance, 10); break;
    case 44: data.DefineInteger(&PincerChance, 5); break;
    case 45: data.DefineInteger(&Setting45, 0); break;
    case 46: data.DefineInteger(&GridTop, 120); break;
    case 47: data.DefineInteger(&GridAngle, 392); break;
    case 48: data.DefineInteger(&GridSlant, 16000); break;
    // Codes without a case, such as 8 or 10, leave data untouched.
    default: break;
    }
}

void TQyrGroundItem::Clear() {
    Name.clear();
    Damage = 0;
    EncounterRate = 100;
    Backdrop.clear();
    Ship1Passable = 0;
    Ship2Passable = 0;
    AirshipPassable = 1;
    AirshipLandable = 1;
    BushDepth = 0;
    StepSound.Clear();
    SoundOnDamageOnly = 0;
    BackgroundType = 0;
    Panorama1.clear();
    Panorama1ScrollX = 0;
    Panorama1ScrollY = 0;
    Panorama1SpeedX = 0;
    Panorama1SpeedY = 0;
    UsePanorama2 = 0;
    Panorama2.clear();
    Panorama2ScrollX = 0;
    Panorama2ScrollY = 0;
    Panorama2SpeedX = 0;
    Panorama2SpeedY = 0;
    SpecialBattles = 0;
    InitiativeChance = 15;
    BackAttackChance = 10;
    SurroundChance = 10;
    PincerChance = 5;
    Setting45 = 0;
    GridTop = 120;
    GridAngle = 392;
    GridSlant = 16000;
}

} // namespace kivo
