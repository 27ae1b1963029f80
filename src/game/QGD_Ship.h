// The vehicles: two boats and an airship that wait where they were left,
// carry the party while it rides them and, for the airship, rise, fly over
// everything their terrain allows and land. GameShip1..3 are saved as
// records 105..107.
#pragma once

#include <cstdint>
#include <string>

#include "game/QGD_Character.h"

namespace kivo {

// 0 none, 1 and 2 the boats, 3 the airship.
enum TQyrVehicleKind : int32_t { vkNone = 0, vkShip1 = 1, vkShip2 = 2, vkAirship = 3 };

class TQyrgShip : public TQyrgCharacter {
public:
    // Kind 1..3 (another value is taken as the nearest kind).
    explicit TQyrgShip(int32_t kind);

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Stands at the map tree's start position of its kind, facing left.
    void Clear() override;
    void LoadFromStream(TStream& stream) override;

    // The override name and index, else the database's of this kind.
    void RefreshGraphic();
    // Stores the overrides; the database's own name and index clear them.
    void ChangeGraphic(const std::string& name, int32_t index);
    // While ridden: takes the party's map, tile, directions and step.
    void FollowParty(const TQyrgCharacter& party);
    void FaceLeft();
    // 256 - Ascent while rising or flying, Descent while landing.
    int32_t Altitude() const;

    bool IsOnScreen() const override;
    bool CollidesWith(const TQyrgCharacter& other, bool flag) const override;
    bool CanMove(int32_t fx, int32_t fy, int32_t tx, int32_t ty) override;
    void UpdateAnimation() override;
    void UpdateStopped() override { RunForcedRoute(); }
    void Draw(TNimbraBoard& board) override;

    int32_t Kind = vkShip1;
    int32_t Ascent = 0;
    int32_t Descent = 0;
    std::string GraphicOverride;
    int32_t GraphicIndexOverride = 0;

private:
    std::string DatabaseGraphic() const;
    int32_t DatabaseIndex() const;
};

extern TQyrgShip* GameShip1;
extern TQyrgShip* GameShip2;
extern TQyrgShip* GameShip3;
// The vehicle of a kind 1..3, none otherwise.
TQyrgShip* ShipOfKind(int32_t kind);

} // namespace kivo
