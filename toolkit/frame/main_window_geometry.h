#pragma once
// The main window's geometry as pure functions: the rules a size drag follows (the aspect
// of the GUI design, the minimum size, the single-edge shrink that leaves the aspect), the
// maximised placement on a monitor's work area, and the snap of a size that fills the work
// area into the largest size of the right aspect. MainView applies them to its main window.

#include <cstdint>

#include "platform/draw/geometry.h"
#include "platform/window/types.h"

namespace toolkit {

inline constexpr int32_t kMinWindowWidth = 720;
inline constexpr int32_t kMinWindowHeight = 437;
inline constexpr double kAspectTolerance = 0.01;     // placement changes and re-layout
inline constexpr double kOffAspectTolerance = 0.001; // leaving the off-aspect state

// Sizes derived from the aspect: plus 0.5, fraction dropped.
int32_t RoundSize(double v);

// What a size drag keeps between its steps.
struct SizingModel {
    double aspect = 4.0 / 3.0; // width / height of the whole window at the design size
    int32_t keepAspect = 1;
    int32_t offAspect = 0;  // narrowed or lowered by a single edge, without re-layout
    int32_t lockedEdge = 0; // the edge (2 right, 6 bottom) that put the window off aspect
    int32_t framesFollowSize = 1;
    int32_t savedWidth = 0, savedHeight = 0; // window size remembered while at the aspect
};

// The effects of one step that the host must carry out.
struct SizingEffects {
    bool showSnapshot = false; // take the picture again and show it (the aspect came back)
    bool hideSnapshot = false; // the frames keep their layout: hide the stretched picture
};

// The host's aspect check on the model: with force, or when the current window size is back
// at the aspect (within 0.001), the off-aspect state ends and the size is remembered. True
// when the picture is to be taken again.
bool CheckAspect(SizingModel& m, int32_t force, int32_t windowWidth, int32_t windowHeight);

// One step of a size drag: amends the dragged window rectangle r for the edge (plat::wmsz),
// given the window's current size.
SizingEffects ApplySizing(SizingModel& m, plat::WParam edge, plat::Rect& r, int32_t windowWidth,
                          int32_t windowHeight);

// The maximised size and position on a work area of workWidth x workHeight: the largest
// window of the aspect, centred along the dimension it does not fill. defaultPosition is
// what the system put into the structure; border the width the frame adds.
void MaximizedPlacement(double aspect, int32_t workWidth, int32_t workHeight, int32_t border,
                        plat::MinMaxInfo& info);

// A placement change that leaves the aspect and reaches the whole work-area width or height
// becomes the largest size of the aspect: *filledWidth and *filledHeight are set (never
// cleared) when it reached them, and either flag, set now or before, makes the snap. False
// when the placement was left alone.
bool SnapToWorkArea(double aspect, int32_t workWidth, int32_t workHeight, int32_t border, plat::WindowPos& p,
                    int32_t* filledWidth, int32_t* filledHeight);

} // namespace toolkit
