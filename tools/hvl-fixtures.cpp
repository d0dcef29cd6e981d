// hvl-fixtures: writes a synthetic readings folder, as the capture script would have filled it.
//
//   hvl-fixtures OUT_DIR [--days N] [--per-day N] [--start YYYY-MM-DD] [--ram GB]
//                [--profile calm|busy|pinned|oversized] [--red SHARE] [--yellow SHARE] [--swap GB]
//                [--seed S] [--no-detailed] [--gpu] [--gpu-limit MB] [--no-installed]
//                [--model ID] [--chip TEXT] [--gpu-cores N] [--page-size BYTES]
//                [--malformed N] [--bad-name N] [--unreadable N] [--no-physmem N] [--bad-number N]
//                [--no-started] [--started-epoch S] [--done]
//                [--burst-days LIST] [--burst-length N] [--vm-block GB] [--vm-days LIST]
//                [--llm GB] [--llm-days LIST]
//
// --malformed N gives N files of each of the four kinds the parser drops. A LIST is day numbers
// counted from 0, separated by commas ("1,4,8").
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/spec/Fmt.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace {

// The one usage text, printed to stdout with exit status 0 for --help or -h, and to stderr after
// every argument error.
const char* const kUsage =
    "usage: hvl-fixtures OUT_DIR [--days N] [--per-day N] [--start YYYY-MM-DD] [--ram GB]\n"
    "         [--profile calm|busy|pinned|oversized] [--red SHARE] [--yellow SHARE] [--swap GB]\n"
    "         [--seed S] [--no-detailed] [--gpu] [--gpu-limit MB] [--no-installed]\n"
    "         [--model ID] [--chip TEXT] [--gpu-cores N] [--page-size BYTES]\n"
    "         [--malformed N] [--bad-name N] [--unreadable N] [--no-physmem N] [--bad-number N]\n"
    "         [--no-started] [--started-epoch S] [--done]\n"
    "         [--burst-days LIST] [--burst-length N] [--vm-block GB] [--vm-days LIST]\n"
    "         [--llm GB] [--llm-days LIST]\n";

// Prints the message, then the usage text, to stderr and returns 2, so each caller can exit main
// with `return fail(...)` and usage errors share exit status 2.
int fail(const std::string& message) {
    std::fputs(("hvl: hvl-fixtures: " + message + "\n").c_str(), stderr);
    std::fputs(kUsage, stderr);
    return 2;
}

// Parses the whole of text into out with std::from_chars, so there is no leading whitespace and no
// locale; out is assigned only on success and is left unchanged otherwise.
template <typename T>
bool read(std::string_view text, T& out) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A partial parse counts as failure: "12x" stops at 'x', and an out-of-range value such as
    // "99999999999" for an int sets ec, so both return false.
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    out = v;
    return true;
}

// "1,4,8" -> {1, 4, 8}; false for anything else.
bool readDays(std::string_view text, std::vector<int>& out) {
    std::vector<int> days;
    // Each pass parses the text up to the next comma; on the last piece find gives npos and substr
    // takes the rest. An empty piece fails the read, so "", "1,,4" and a trailing comma in "1,"
    // are all rejected.
    while (true) {
        const std::size_t comma = text.find(',');
        int d = 0;
        if (!read(text.substr(0, comma), d)) return false;
        days.push_back(d);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // out is replaced only after every piece has parsed, so a rejected list leaves the earlier
    // days in place.
    out = days;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace hvl::fixtures;
    Options o;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Moves i onto the next argument and hands it back, so the main loop skips it. It takes
        // any next word, even one starting with "--": "--days --gpu" reads "--gpu" as the number
        // of days and then fails.
        auto value = [&](std::string_view& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string_view v;
        bool ok = true;
        // The options that take no value are matched before the general "--" branch; otherwise
        // that branch would take the following argument as their value.
        if (a == "--no-detailed") {
            o.detailed = false;
        } else if (a == "--gpu") {
            o.gpu = true;
        } else if (a == "--no-installed") {
            o.installedLine = false;
        } else if (a == "--no-started") {
            o.started = false;
        } else if (a == "--done") {
            o.done = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 2 && a.substr(0, 2) == "--") {
            if (!value(v)) return fail("missing value after " + std::string(a));
            double d = 0;
            int n = 0;
            std::int64_t l = 0;
            if (a == "--days") ok = read(v, o.days);
            else if (a == "--per-day") ok = read(v, o.perDay);
            else if (a == "--start") o.start = std::string(v);
            else if (a == "--ram") ok = read(v, o.ramGB);
            else if (a == "--profile") {
                const auto p = profileFromName(v);
                ok = p.has_value();
                if (ok) o.profile = *p;
            } else if (a == "--red") ok = read(v, d) && ((o.redShare = d), true);
            else if (a == "--yellow") ok = read(v, d) && ((o.yellowShare = d), true);
            else if (a == "--swap") ok = read(v, d) && ((o.swapGB = d), true);
            else if (a == "--seed") ok = read(v, o.seed);
            else if (a == "--gpu-limit") ok = read(v, o.gpuLimitMB);
            else if (a == "--model") o.modelID = std::string(v);
            else if (a == "--chip") o.chip = std::string(v);
            else if (a == "--gpu-cores") ok = read(v, o.gpuCores);
            else if (a == "--page-size") ok = read(v, o.pageBytes);
            else if (a == "--malformed") {
                // --malformed sets all four counts, and arguments are applied from left to right:
                // "--malformed 2 --bad-name 5" gives 5 bad names and 2 of each other kind, while
                // putting --bad-name first lets --malformed overwrite it.
                ok = read(v, n);
                o.malformed = {n, n, n, n};
            } else if (a == "--bad-name") ok = read(v, o.malformed.badName);
            else if (a == "--unreadable") ok = read(v, o.malformed.unreadable);
            else if (a == "--no-physmem") ok = read(v, o.malformed.noPhysMem);
            else if (a == "--bad-number") ok = read(v, o.malformed.badNumber);
            else if (a == "--burst-days") ok = readDays(v, o.patterns.burstDays);
            else if (a == "--burst-length") ok = read(v, o.patterns.burstLength);
            else if (a == "--vm-block") ok = read(v, o.patterns.vmBlockGB);
            else if (a == "--vm-days") ok = readDays(v, o.patterns.vmDays);
            else if (a == "--llm") ok = read(v, o.patterns.llmGB);
            else if (a == "--llm-days") ok = readDays(v, o.patterns.llmDays);
            else if (a == "--started-epoch") ok = read(v, l) && ((o.startedEpoch = l), true);
            else return fail("unknown option " + std::string(a));
            // The message repeats the option and the raw value so the user can see which argument
            // did not parse.
            if (!ok) return fail("cannot read " + std::string(a) + " " + std::string(v));
        } else if (out.empty()) {
            // The first argument that is not an option becomes the output folder; a second one is
            // an error.
            out = std::string(a);
        } else {
            return fail("more than one output folder");
        }
    }
    if (out.empty()) return fail("no output folder");
    try {
        // write reports failures by throwing. They are caught below and exit with status 1, which
        // keeps them apart from argument errors (2).
        const Summary s = write(out, o);
        std::fputs(("hvl-fixtures: " + hvl::Fmt::i(s.files) + " reading files (" + hvl::Fmt::i(s.readings) + " good, " +
                    hvl::Fmt::i(s.dropped) + " malformed), profile " + std::string(profileName(o.profile)) + ", " +
                    hvl::Fmt::i(o.ramGB) + " GB, into " + out + "\n")
                       .c_str(),
                   stdout);
    } catch (const std::exception& e) {
        std::fputs(("hvl: hvl-fixtures: " + std::string(e.what()) + "\n").c_str(), stderr);
        return 1;
    }
    return 0;
}
