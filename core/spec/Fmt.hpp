#pragma once
// Number and text formatting shared by every user-visible text and every generated HTML, SVG
// and JSON document. Independent of the process locale: the decimal point is always ".".
#include <cstdint>
#include <string>
#include <string_view>

namespace hvl::Fmt {

// The decimal digits of n, with "-" in front when negative.
std::string i(std::int64_t n);

// x with d decimals, like the C conversion "%.<d>f" in the POSIX locale: the exact binary value
// rounded to nearest, ties to even; "-" kept when a negative value rounds to zero ("-0.0");
// "nan" for any not-a-number, "inf" / "-inf" for the infinities. d below 0 counts as 0.
std::string f(double x, int d);

// Like the C conversion "%g" in the POSIX locale: six significant digits, trailing zeros and a
// trailing point dropped, exponent form for very large or small values (1234567 -> "1.23457e+06",
// 1e-05 -> "1e-05"). "nan" for any not-a-number, "inf" / "-inf".
std::string g(double x);

// The shortest fixed-point text that reads back to the same double, with at least one digit after
// the point: 3 -> "3.0", 0.125 -> "0.125", 12.5 -> "12.5". Never an exponent. "nan", "inf", "-inf".
std::string shortest(double x);

// The text with each space that follows an ASCII digit and precedes "GB" made a no-break space.
std::string nb(std::string_view text);

// The text escaped for HTML element text and attribute values (" & ' < >).
std::string esc(std::string_view text);

// x with at most one decimal and no trailing zeros: 12.0 -> "12", 12.5 -> "12.5", 0.04 -> "0".
std::string busyGb(double x);

// A complete JSON string literal of the text, quotes included, pure ASCII: every UTF-16 code unit
// outside U+0020..U+007F (other than \b \t \n \f \r) is written as \u with four lower-case hex
// digits. Invalid UTF-8 in the text is read as U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace hvl::Fmt
