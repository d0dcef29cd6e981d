/*
 * Makes the seven window colours either from the running application's palette or from a fixed
 * light set. The muted, line and surface colours are the text colour made more transparent.
 */
#include "Harrowvellin/views/Palette.hpp"

#include <QApplication>
#include <QPalette>

namespace hvl {

namespace {

draw::Color of(const QColor& c, double alpha = 1.0) {
    return draw::Color{c.redF(), c.greenF(), c.blueF(), c.alphaF() * alpha};
}

}  // namespace

Palette Palette::current() {
    const QPalette p = QApplication::palette();
    const QColor text = p.color(QPalette::Active, QPalette::WindowText);
    Palette out;
    out.ink = of(text);
    out.mute = of(text, 0.55);
    out.line = of(text, 0.15);
    // 0.1 × 0.5 gives 0.05, the same alpha as the fixed light palette's surface.
    out.surface = of(text, 0.1 * 0.5);
    out.accent = of(p.color(QPalette::Active, QPalette::Highlight));
    out.ground = of(p.color(QPalette::Active, QPalette::Window));
    out.card = of(p.color(QPalette::Active, QPalette::Base));
    return out;
}

Palette Palette::light() {
    Palette out;
    out.ink = draw::Color{0, 0, 0, 0.85};
    out.mute = draw::Color{0, 0, 0, 0.5};
    out.line = draw::Color{0, 0, 0, 0.1};
    out.surface = draw::Color{0, 0, 0, 0.05};
    out.accent = draw::Color::rgb255(0, 122, 255);
    out.ground = draw::Color::rgb255(236, 236, 236);
    out.card = draw::kWhite;
    return out;
}

}  // namespace hvl
