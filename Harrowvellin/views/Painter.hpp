// The one QPainter backend of the display list: every drawing of the app goes through paint().
#pragma once

#include <QImage>
#include <QSizeF>
#include <optional>
#include <string>

#include "Harrowvellin/views/DisplayList.hpp"

class QPainter;
class QPaintDevice;
class QColor;
class QFont;

namespace hvl::draw {

// Folder that ImageOp resource names are resolved in (the bundle's Resources folder). Images are
// read once per name and kept; a missing or unreadable picture draws nothing. Main thread only.
void setImageFolder(const std::string& folder);
// The picture for a resource name, or a null image when there is none.
QImage resourceImage(const std::string& name);

QColor toQColor(const Color& c);
// The font for a display-list font on a device (no device: the 72-dpi measuring one), so that one
// point of the list is one logical pixel of the device whatever its resolution.
QFont toQFont(const Font& f, const QPaintDevice* device = nullptr);

// The box a text run occupies when drawn, in points, relative to its anchor's placement.
Rect textBox(const TextOp& t);
// Width and height of a text run in points.
QSizeF measureText(const TextOp& t);

// Draws the list onto the painter's current transform. The painter's state is restored after.
void paint(QPainter& painter, const DisplayList& list);

// Renders the list into a new image of its size at the given pixel scale (transparent unless a
// background colour is given).
QImage render(const DisplayList& list, double pixelScale = 1.0,
              std::optional<Color> background = std::nullopt);

}  // namespace hvl::draw
