#pragma once
// The speaker icons of one car picture: 68 multi-state icons keyed by speaker position code,
// laid out as one centred row or column per group. The owning panel handles the icons'
// clicks and states; the map finds icons and lays them out.

#include "platform/draw/geometry.h"
#include "toolkit/controllers/interface_ctrl.h"

#include <array>
#include <cstdint>
#include <functional>

namespace app {

class SpeakerIconMap {
public:
    static constexpr int kIcons = 68;
    // Room for the ids of one group in a layout.
    static constexpr int kGroupRoom = 4;

    // add creates one icon controller (type 3) on the host panel with the id (the panel's
    // AddControl). Positions are fractions of the host panel's width and height per group.
    SpeakerIconMap(int32_t baseId, toolkit::InterfaceCtrl* host, const plat::PointF positions[8],
                   const std::function<toolkit::ObjectCtrl*(int32_t id)>& add);

    void HideAll();
    int32_t CodeAt(int index) const { return index >= 0 && index < kIcons ? ids_[index] : 0; }
    static int GroupOf(int32_t code) { return (code >> 5) & 7; }
    int IndexOfCode(int32_t id) const;
    toolkit::ObjectCtrl* ControlOfCode(int32_t id) const;
    // Sorts ids ascending (indexOut, when given, receives each sorted id's former position)
    // and moves the icons of the ids present into their group's row or column. Per group
    // only the first four ids are placed.
    void ArrangeGroups(int32_t* ids, int* indexOut, int count);

    // The layout itself, on sizes and moves the caller provides.
    using SizeOf = std::function<plat::SizeF(int32_t id)>; // 0 x 0: no icon
    using MoveTo = std::function<void(int32_t id, float x, float y)>;
    static void Layout(const int32_t* sortedIds, int count, const plat::PointF positions[8], float width,
                       float height, const std::array<float, kIcons>& offsets,
                       const std::array<int32_t, kIcons>& ids, const SizeOf& sizeOf, const MoveTo& moveTo);

private:
    std::array<toolkit::ObjectCtrl*, kIcons> icons_{};
    std::array<int32_t, kIcons> ids_{};
    plat::PointF positions_[8];
    std::array<float, kIcons> offsets_{};
    int32_t baseId_;
    toolkit::InterfaceCtrl* host_;
};

} // namespace app
