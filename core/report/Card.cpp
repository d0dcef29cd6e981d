#include "core/report/Card.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/Utf8.hpp"
#include "core/report/Charts.hpp"
#include "core/report/Matcher.hpp"
#include "core/report/Render.hpp"
#include "core/report/Tokens.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::Card {

namespace {



// The Unicode White_Space property.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

Text text(const Verdict& v, const Machine& m, const Catalog& catalog, bool sample) {
    Text t;
    t.brand = "Harrowvellin";
    t.machine = Matcher::machineLabel(m, catalog, v.ramInstalledGB);
    t.answer = Fmt::nb(Render::shortAnswerRaw(v));
    t.measured = "Measured over " + Fmt::i(v.stats.days) + " day" + (v.stats.days == 1 ? "" : "s");
    t.confidence = "Confidence: " + confidence::title(v.confidence);
    t.site = Render::site();
    if (sample) t.sample = "SAMPLE";
    t.tiles = Render::evidenceTiles(v, 3);
    return t;
}

std::vector<std::string> wrap(std::string_view text, std::int64_t width) {
    std::vector<std::string> words;
    std::u32string word;
    for (char32_t c : utf8::toScalars(utf8::sanitize(text))) {
        if (isWhiteSpace(c)) {
            if (!word.empty()) words.push_back(utf8::fromScalars(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(utf8::fromScalars(word));

    std::vector<std::string> lines;
    std::string line;
    std::int64_t length = 0;
    for (const std::string& w : words) {
        const auto n = static_cast<std::int64_t>(utf8::graphemeCount(w));
        if (lines.empty() && line.empty()) {
            line = w;
            length = n;
        } else if (length + 1 + n <= width) {
            line += ' ' + w;
            length += 1 + n;
        } else {
            lines.push_back(std::move(line));
            line = w;
            length = n;
        }
    }
    if (!words.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string svg(const Text& t) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"630\" "
                      "viewBox=\"0 0 1200 630\" font-family='" +
                      Fmt::esc(Tokens::sans) + "'>";
    out += "<rect width=\"1200\" height=\"630\" fill=\"#ffffff\"/>";
    out += "<rect width=\"14\" height=\"630\" fill=\"#0071E3\"/>";
    out += "<text x=\"60\" y=\"68\" font-size=\"28\" font-weight=\"700\" fill=\"#1D1D1F\">" +
           Fmt::esc(t.brand) + "</text>";
    out += "<text x=\"60\" y=\"108\" font-size=\"23\" fill=\"#6E6E73\">" + Fmt::esc(t.machine) +
           "</text>";
    if (t.sample)
        out += "<rect x=\"950\" y=\"38\" width=\"190\" height=\"52\" rx=\"26\" fill=\"#ffffff\" "
               "stroke=\"#9A5B00\" stroke-width=\"2.5\"/><text x=\"1045\" y=\"72\" font-size=\"26\" "
               "font-weight=\"700\" fill=\"#9A5B00\" text-anchor=\"middle\">" +
               Fmt::esc(*t.sample) + "</text>";
    out += "<text font-size=\"62\" font-weight=\"700\" fill=\"#1D1D1F\" letter-spacing=\"-1.5\">";
    const std::vector<std::string> answer = wrap(t.answer, 26);
    for (std::size_t k = 0; k < answer.size(); ++k)
        out += "<tspan x=\"60\" y=\"" + Fmt::i(190 + 62 * static_cast<std::int64_t>(k)) + "\">" +
               Fmt::esc(answer[k]) + "</tspan>";
    out += "</text>";
    if (!t.tiles.empty()) {
        const auto n = static_cast<double>(t.tiles.size());
        const double w = (1080 - 24 * (n - 1)) / n;
        const std::int64_t labelWidth = std::max<std::int64_t>(14, static_cast<std::int64_t>(w / 15));
        for (std::size_t i = 0; i < t.tiles.size(); ++i) {
            const double x = 60 + static_cast<double>(i) * (w + 24);
            const std::string vx = Charts::d1(x + 24);
            out += "<rect x=\"" + Charts::d1(x) + "\" y=\"335\" width=\"" + Charts::d1(w) +
                   "\" height=\"150\" rx=\"16\" fill=\"#F5F5F7\"/>";
            out += "<text x=\"" + vx + "\" y=\"401\" font-size=\"46\" font-weight=\"700\" "
                   "fill=\"#0071E3\">" + Fmt::esc(t.tiles[i].first) + "</text>";
            out += "<text font-size=\"18\" fill=\"#6E6E73\">";
            const std::vector<std::string> label = wrap(t.tiles[i].second, labelWidth);
            for (std::size_t k = 0; k < label.size(); ++k)
                out += "<tspan x=\"" + vx + "\" y=\"" + Fmt::i(441 + 22 * static_cast<std::int64_t>(k)) +
                       "\">" + Fmt::esc(label[k]) + "</tspan>";
            out += "</text>";
        }
    }
    out += "<text x=\"60\" y=\"556\" font-size=\"22\" fill=\"#1D1D1F\">" + Fmt::esc(t.measured) +
           "  |  " + Fmt::esc(t.confidence) + "</text>";
    out += "<text x=\"60\" y=\"598\" font-size=\"24\" font-weight=\"700\" fill=\"#0071E3\">" +
           Fmt::esc(t.site) + "</text>";
    return out + "</svg>";
}

}  // namespace hvl::Card
