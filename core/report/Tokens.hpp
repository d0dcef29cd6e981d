#pragma once
// The design tokens of the report pages and the share card.
#include <string_view>

namespace hvl::Tokens {

// The sans-serif font list, as the card's font family and the --sans token.
inline constexpr std::string_view sans =
    "Inter, -apple-system, \"Helvetica Neue\", Helvetica, \"Segoe UI\", Arial, \"DejaVu Sans\", "
    "sans-serif";
// The monospace font list (--mono).
inline constexpr std::string_view mono =
    "ui-monospace, \"SF Mono\", Menlo, Consolas, \"Liberation Mono\", monospace";

// The :root rule the report pages put first in their style element.
inline constexpr std::string_view rootCSS =
    ":root{--ink:#1d1d1f;--mute:#6e6e73;--surface:#f5f5f7;--line:#d2d2d7;--accent:#0071e3;"
    "--accent-text:#0066cc;--sans:Inter, -apple-system, \"Helvetica Neue\", Helvetica, "
    "\"Segoe UI\", Arial, \"DejaVu Sans\", sans-serif;--mono:ui-monospace, \"SF Mono\", Menlo, "
    "Consolas, \"Liberation Mono\", monospace;color-scheme:light}";

}  // namespace hvl::Tokens
