// The welcome window's palette and fonts, shared with its illustrations.
#pragma once

#include <string>

#include "Harrowvellin/views/DisplayList.hpp"

namespace hvl::Site {

inline constexpr draw::Color bg = draw::Color::rgb255(251, 248, 241);
inline constexpr draw::Color ink = draw::Color::rgb255(20, 23, 28);
inline constexpr draw::Color grey = draw::Color::rgb255(91, 87, 79);
inline constexpr draw::Color accent = draw::Color::rgb255(31, 75, 196);
inline constexpr draw::Color cta = draw::Color::rgb255(207, 224, 255);
inline constexpr draw::Color line = draw::Color::rgb255(228, 223, 210);

}  // namespace hvl::Site

namespace hvl::SiteFont {

// The four font files in the bundle's "fonts" folder, in registration order.
inline constexpr const char* files[] = {"eb-garamond.otf", "eb-garamond-italic.otf", "inter-light.otf",
                                        "inter-600.otf"};

// Registers the bundle's fonts with the toolkit on the first call of the process (the folder
// "fonts" among the app's resources; missing files are skipped silently). Later calls do nothing.
// Gives how many font files were registered by the first call. Main thread only.
int registered();
// Registers the fonts of a given resources folder (what registered() does with the bundle's).
int registerFrom(const std::string& resourcesFolder);

// The faces the welcome window and its illustrations use.
draw::Font garamond(double size);
draw::Font garamondItalic(double size);
draw::Font light(double size);     // the light sans serif for body text
draw::Font semibold(double size);  // the semibold sans serif for labels and the button

// The family drawn where a drawing asks for the system font (a font without a family): the
// bundle's sans serif once the toolkit knows it, as its widths are close to those of the narrow
// system font the core's layouts assume (about 7 units a character at 13 points); empty, for the
// platform's general font, when it is missing. Registers the bundle's fonts first.
const std::string& systemFamily();

}  // namespace hvl::SiteFont
