#pragma once
// The seven colours of the plan-ahead window and the ladder drawing. They follow the desktop's
// light or dark palette; `Palette::current()` (PaletteQt.cpp) reads them from the application's
// palette, and tests build one by hand.
#include "Harrowvellin/views/DisplayList.hpp"

namespace hvl {

struct Palette {
    draw::Color ink;      // primary text
    draw::Color mute;     // secondary text
    draw::Color line;     // separators
    draw::Color surface;  // faint fill (hovered cards, the ladder's band)
    draw::Color accent;   // selection and highlights
    draw::Color ground;   // window background
    draw::Color card;     // control background

    // The colours of the running application's current palette.
    static Palette current();
    // A fixed light palette (tests and drawings made without an application).
    static Palette light();
};

}  // namespace hvl
