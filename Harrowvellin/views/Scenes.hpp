// The four animated illustrations of the welcome window, as display lists of 520 x 330 points.
#pragma once

#include "Harrowvellin/views/DisplayList.hpp"

namespace hvl::Scenes {

// The mascot picture among the app's resources.
inline constexpr const char* peepResource = "peep.png";

// Whether the mascot picture could be loaded (checked once per process).
bool peepAvailable();

// The page's illustration at clock t (seconds), then the mascot when `withPeep`.
// Page 0 coach, 1 day, 2 privacy, any other index answer.
draw::DisplayList draw(int page, double t, bool reduceMotion, bool withPeep);
// The same with the mascot whenever the picture is available.
draw::DisplayList draw(int page, double t, bool reduceMotion);

void coach(draw::DisplayList& dl, double t);
void day(draw::DisplayList& dl, double t);
void privacy(draw::DisplayList& dl, double t);
void answer(draw::DisplayList& dl, double t);

// The back ease-out curve of the pops, for z clamped to 0...1.
double backEaseOut(double z);

}  // namespace hvl::Scenes
