#include "core/readings/Parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/Utf8.hpp"
#include "core/engine/Engine.hpp"
#include "core/readings/Rx.hpp"

namespace hvl::Parse {

namespace {

constexpr std::string_view kSuffix = "-report.txt";
// The largest reading file that is read; a larger file is unreadable.
constexpr off_t kMaxReadingBytes = 4 << 20;

// ---- Patterns ------------------------------------------------------------------------------

// The counter and megabyte lines in the order they are tried; the index is the line's place in
// Patterns::counts and Patterns::megabytes.
enum Counter : std::size_t {
    kPage, kAnon, kPurge, kFile, kStored, kOcc, kSwapins, kSwapouts, kPageins, kDecomp, kFree, kCounterCount
};
enum Megabytes : std::size_t { kGpuLimit, kGpuUse, kMegabyteCount };

// A reading-file pattern with the literal text every match begins with (after "^"). A text
// without that literal cannot match, and no match can begin before its first occurrence, so
// matching starts there: the same first match, found without scanning the lines before it.
struct Line {
    std::string lead;
    Rx::Pattern pattern;
    Line(std::string leadText, const std::string& source, bool multiline)
        : lead(std::move(leadText)), pattern(source, multiline) {}
};

// A counter or megabyte line, stored under its key.
struct Labelled {
    std::string key;
    Line line;
};

Labelled counterPattern(const char* key, const std::string& label) {
    return {key, Line(label + ":", "^" + label + R"rx(:\s*(\d+)\s*$)rx", true)};
}
Labelled megabytePattern(const char* key, const std::string& label) {
    return {key, Line(label + ":", "^" + label + R"rx(:\s*(\d+)\s*MB\s*$)rx", true)};
}

// The compiled patterns of the reading-file format, built once per process on first use.
struct Patterns {
    Line phys{"PhysMem:",
              R"rx(^PhysMem:\s+([\d.,]+)([GMK])\s+used\s+\(\s*([\d.,]+)([GMK])\s+wired,\s+([\d.,]+)([GMK])\s+compressor\),\s+([\d.,]+)([GMK])\s+unused)rx",
              true};
    Line level{"Pressure level:", R"rx(^Pressure level:\s*(\d+)\s*$)rx", true};
    Line swap{"Swap used:", R"rx(^Swap used:\s*([\d.,]+)\s*([GMK])B?\b)rx", true};
    Line gpu{"Device Utilization:", R"rx(Device Utilization:\s+(\d+)%)rx", false};
    Line idle{"CPU usage:", R"rx(CPU usage:\s*[\d.,]+%\s+user,\s*[\d.,]+%\s+sys,\s*([\d.,]+)%\s+idle)rx", false};
    std::vector<Labelled> counts;
    std::vector<Labelled> megabytes;
    Line memInstalled{"Memory (installed):", R"rx(^Memory \(installed\):\s*([\d.,]+)\s*GB)rx", true};
    Line modelID{"Model Identifier:", R"rx(^Model Identifier:\s*(\S+))rx", true};
    Line chip{"Chip:", R"rx(^Chip:\s*(.+?)\s*$)rx", true};
    Line gpuCores{"GPU Cores:", R"rx(^GPU Cores:\s*(\d+))rx", true};
    Rx::Pattern tsDate{
        R"rx(^(\d\d\d\d)-(1[0-2]|0[1-9]|[1-9])-(3[0-1]|[1-2]\d|0[1-9]|[1-9]| [1-9]) (2[0-3]|[0-1]\d|\d):([0-5]\d|\d))rx"};

    Patterns() {
        counts.push_back(counterPattern("page", "Page size"));
        counts.push_back(counterPattern("anon", "Anonymous pages"));
        counts.push_back(counterPattern("purge", "Purgeable pages"));
        counts.push_back(counterPattern("file", "File-backed pages"));
        counts.push_back(counterPattern("stored", "Compressor stored pages"));
        counts.push_back(counterPattern("occ", "Compressor occupied pages"));
        counts.push_back(counterPattern("swapins", "Swapins"));
        counts.push_back(counterPattern("swapouts", "Swapouts"));
        counts.push_back(counterPattern("pageins", "Pageins"));
        counts.push_back(counterPattern("decomp", "Decompressions"));
        counts.push_back(counterPattern("free", "Free memory level"));
        megabytes.push_back(megabytePattern("gpulimit", "GPU wired limit"));
        megabytes.push_back(megabytePattern("gpuuse", "GPU memory in use"));
    }
};

const Patterns& patterns() {
    static const Patterns p;  // thread-safe one-time initialisation
    return p;
}

// Views of the groups of one match (no pattern here has more than 8 groups).
using Groups = std::array<std::string_view, 8>;

// The groups of the first match of a line pattern in valid UTF-8 text.
std::optional<Groups> first(const Line& line, std::string_view text) {
    const std::size_t at = text.find(line.lead);
    if (at == std::string_view::npos) return std::nullopt;
    Groups g;
    if (!Rx::searchValid(line.pattern, text, at, g)) return std::nullopt;
    return g;
}

// ---- Small text helpers ---------------------------------------------------------------------

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits at every occurrence of sep, keeping empty pieces.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view trimSpacesTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal integer: ASCII digits only, the whole text, within the signed 64-bit range.
std::optional<std::int64_t> decimalInt(std::string_view s) {
    if (s.empty() || !isDigit(s.front())) return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Reads a text of ASCII digits and at most one "." (validated by the caller) as a double,
// correctly rounded. A value beyond the double range is unreadable; a value below the smallest
// double rounds to 0.
std::optional<double> readDigits(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small only when the whole part is zero ("0.000…1"); otherwise too large.
        const std::string_view whole = s.substr(0, std::min(s.find('.'), s.size()));
        if (whole.find_first_not_of('0') == std::string_view::npos) return 0.0;
        return std::nullopt;
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// A plain decimal number: ASCII digits with at most one "." ("5", "5.25", "5." and ".5"); no
// grouping, no comma, no sign, no exponent.
std::optional<double> plainDecimal(std::string_view s) {
    std::size_t digits = 0, dots = 0;
    for (char c : s) {
        if (isDigit(c)) ++digits;
        else if (c == '.') ++dots;
        else return std::nullopt;
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    return readDigits(s);
}

// True when s is grouped by thousands: pieces split at sep, each of digits only, the first of 1 to
// 3 digits and every later one of exactly 3.
bool grouped(std::string_view s, char sep) {
    const auto pieces = split(s, sep);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto p = pieces[i];
        if (p.empty() || !std::all_of(p.begin(), p.end(), isDigit)) return false;
        if (i == 0 ? p.size() > 3 : p.size() != 3) return false;
    }
    return true;
}

std::string without(std::string_view s, char c) {
    std::string out;
    out.reserve(s.size());
    for (char x : s)
        if (x != c) out.push_back(x);
    return out;
}

bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

int daysInMonth(std::int64_t year, std::int64_t month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

// ---- Listing --------------------------------------------------------------------------------

bool isDayFolder(std::string_view name) {
    if (!startsWith(name, "20") || startsWith(name, ".")) return false;
    return std::count(name.begin() + 2, name.end(), '-') >= 2;
}

bool isReadingFile(std::string_view name) { return endsWith(name, kSuffix) && !startsWith(name, "."); }

// The names of a folder's entries (raw bytes, "." and ".." left out); nothing when the folder
// cannot be listed. Should listing fail part-way, what was listed is kept.
std::optional<std::vector<std::string>> listNames(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

// Reads a whole regular file. A folder, FIFO, socket or dangling link is unreadable; a link to a
// regular file is followed. Opening never blocks (a FIFO is refused after opening, unread).
std::optional<std::string> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A reading is a few kilobytes; anything far larger is not one of ours and is not loaded.
    if (st.st_size > kMaxReadingBytes) {
        ::close(fd);
        return std::nullopt;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    std::string out;
    // One byte more than the size: a file of the size it had a moment ago comes in one read,
    // and a read that returns short of the request has reached the end.
    out.resize(size + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        const std::size_t want = out.size() - have;
        const ssize_t n = ::read(fd, out.data() + have, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        have += static_cast<std::size_t>(n);
        if (n == 0 || (have >= size && size > 0 && static_cast<std::size_t>(n) < want)) break;
    }
    ::close(fd);
    out.resize(have);
    return out;
}

bool isASCII(std::string_view s) {
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);  // no early exit: the loop vectorises
    return any < 0x80;
}

// The bytes as valid UTF-8 (each bad sequence made U+FFFD); pure ASCII passes unchanged.
std::string validText(std::string&& bytes) {
    if (isASCII(bytes)) return std::move(bytes);
    return utf8::sanitize(bytes);
}
std::string validText(const std::string& bytes) {
    if (isASCII(bytes)) return bytes;
    return utf8::sanitize(bytes);
}

// ---- One reading file -----------------------------------------------------------------------

// Page count × page size in GB; nothing when the product does not fit a signed 64-bit integer.
std::optional<double> pagesGB(const std::optional<std::int64_t>& count, std::int64_t pageBytes) {
    if (!count) return std::nullopt;
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(*count, pageBytes, &bytes)) return std::nullopt;
    return static_cast<double>(bytes) * 0x1p-30;
}

// The machine texts, each from the last accepted file that carries it.
struct MachineTexts {
    std::optional<std::string> ram, modelID, chip, gpuCores;
};

// The outcome of reading one file's text: a capture with its unused figure, or a drop reason.
struct FileOutcome {
    std::optional<Capture> capture;
    double unusedGB = 0;
    const char* dropReason = nullptr;
};

FileOutcome readCapture(const std::string& text, const CaptureTime& t) {
    const Patterns& P = patterns();
    auto find = [&](const Line& line) { return first(line, text); };

    FileOutcome out;
    const auto phys = find(P.phys);
    if (!phys) {
        out.dropReason = kNoPhysMem;
        return out;
    }
    const auto& g = *phys;

    Capture c;
    c.ts = t;
    try {
        c.usedGB = toGB(g[0], g[1]);
        c.compressedGB = toGB(g[4], g[5]);
        out.unusedGB = toGB(g[6], g[7]);
        if (const auto swap = find(P.swap)) c.swapUsedGB = toGB((*swap)[0], (*swap)[1]);
    } catch (const NotANumber&) {
        out.dropReason = kBadSize;
        return out;
    }
    try {
        c.wiredGB = toGB(g[2], g[3]);
    } catch (const NotANumber&) {
        // An unreadable wired figure leaves only that figure absent.
    }

    if (const auto gpu = find(P.gpu)) c.gpuPct = plainDecimal((*gpu)[0]);

    if (const auto idle = find(P.idle)) {
        std::string figure((*idle)[0]);
        std::replace(figure.begin(), figure.end(), ',', '.');
        const auto v = plainDecimal(figure);
        if (!v) {
            out.dropReason = kBadSize;
            return out;
        }
        c.cpuBusyPct = 100.0 - *v;
    }

    std::array<std::optional<std::int64_t>, kCounterCount> counts;
    for (std::size_t i = 0; i < kCounterCount; ++i)
        if (const auto m = find(P.counts[i].line)) counts[i] = decimalInt((*m)[0]);
    std::array<std::optional<std::int64_t>, kMegabyteCount> mb;
    for (std::size_t i = 0; i < kMegabyteCount; ++i)
        if (const auto m = find(P.megabytes[i].line)) mb[i] = decimalInt((*m)[0]);

    if (const auto level = find(P.level)) c.pressureLevel = decimalInt((*level)[0]);

    if (counts[kPage] && *counts[kPage] > 0) {
        const std::int64_t page = *counts[kPage];
        c.pageBytes = page;
        c.anonGB = pagesGB(counts[kAnon], page);
        c.purgeableGB = pagesGB(counts[kPurge], page);
        c.fileGB = pagesGB(counts[kFile], page);
        c.compLogicalGB = pagesGB(counts[kStored], page);
        c.compPhysGB = pagesGB(counts[kOcc], page);
    }
    c.swapins = counts[kSwapins];
    c.swapouts = counts[kSwapouts];
    c.pageins = counts[kPageins];
    c.decompressions = counts[kDecomp];
    if (counts[kFree] && *counts[kFree] <= 100) c.freePct = static_cast<double>(*counts[kFree]);
    if (mb[kGpuLimit]) c.gpuLimitGB = static_cast<double>(*mb[kGpuLimit]) / 1024.0;
    if (mb[kGpuUse]) c.gpuInUseGB = static_cast<double>(*mb[kGpuUse]) / 1024.0;

    out.capture = std::move(c);
    return out;
}

void noteMachineTexts(const std::string& text, MachineTexts& texts) {
    const Patterns& P = patterns();
    auto note = [&](const Line& line, std::optional<std::string>& slot) {
        if (const auto g = first(line, text)) slot = std::string((*g)[0]);
    };
    note(P.memInstalled, texts.ram);
    note(P.modelID, texts.modelID);
    note(P.chip, texts.chip);
    note(P.gpuCores, texts.gpuCores);
}

}  // namespace

std::vector<PatternSource> patternSources() {
    const Patterns& P = patterns();
    std::vector<PatternSource> out;
    auto add = [&out](const Rx::Pattern& p, bool multiline) { out.push_back({p.source(), multiline}); };
    add(P.phys.pattern, true);
    add(P.level.pattern, true);
    add(P.swap.pattern, true);
    add(P.gpu.pattern, false);
    add(P.idle.pattern, false);
    for (const Labelled& l : P.counts) add(l.line.pattern, true);
    for (const Labelled& l : P.megabytes) add(l.line.pattern, true);
    add(P.memInstalled.pattern, true);
    add(P.modelID.pattern, true);
    add(P.chip.pattern, true);
    add(P.gpuCores.pattern, true);
    add(P.tsDate, false);
    return out;
}

// ---- Numbers --------------------------------------------------------------------------------

double num(std::string_view text) {
    std::size_t digits = 0, dots = 0, commas = 0;
    for (char c : text) {
        if (isDigit(c)) ++digits;
        else if (c == '.') ++dots;
        else if (c == ',') ++commas;
        else throw NotANumber();
    }
    if (digits == 0) throw NotANumber();

    std::string value;
    if (dots == 0 && commas == 0) {
        value = std::string(text);
    } else if (dots > 0 && commas > 0) {
        const std::size_t lastDot = text.rfind('.'), lastComma = text.rfind(',');
        const char decimal = lastDot > lastComma ? '.' : ',';
        const char group = decimal == '.' ? ',' : '.';
        if ((decimal == '.' ? dots : commas) != 1) throw NotANumber();
        const std::size_t at = std::max(lastDot, lastComma);
        const std::string_view before = text.substr(0, at), after = text.substr(at + 1);
        if (!allDigits(after) || !grouped(before, group)) throw NotANumber();
        value = without(before, group) + "." + std::string(after);
    } else {
        const char sep = dots > 0 ? '.' : ',';
        if (dots + commas == 1) {
            const std::size_t at = text.find(sep);
            const std::string_view before = text.substr(0, at), after = text.substr(at + 1);
            if (!allDigits(before) || !allDigits(after)) throw NotANumber();
            if (after.size() == 3 && before.size() <= 3 && before != "0")
                value = std::string(before) + std::string(after);
            else
                value = std::string(before) + "." + std::string(after);
        } else {
            if (!grouped(text, sep)) throw NotANumber();
            value = without(text, sep);
        }
    }
    const auto v = readDigits(value);
    if (!v) throw NotANumber();
    return *v;
}

double toGB(std::string_view number, std::string_view unit) {
    const double v = num(number);
    if (unit.size() != 1) throw NotANumber();
    char u = unit[0];
    if (u >= 'a' && u <= 'z') u = static_cast<char>(u - 'a' + 'A');
    switch (u) {
        case 'G': return v;
        case 'M': return v / 1024.0;
        case 'K': return v / 1048576.0;
        default: throw NotANumber();
    }
}

// ---- Times ----------------------------------------------------------------------------------

std::optional<CaptureTime> parseTime(std::string_view day, std::string_view hh, std::string_view mm) {
    std::string text;
    text.reserve(day.size() + hh.size() + mm.size() + 2);
    text.append(day).append(" ").append(hh).append(":").append(mm);
    // Names from the file system may carry bytes that are not UTF-8; they cannot name a time.
    const auto m = Rx::search(patterns().tsDate, text);
    if (!m || m->begin != 0 || m->end != text.size()) return std::nullopt;
    std::array<std::int64_t, 5> v{};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto n = decimalInt(trimSpacesTabs(m->groups[i]));
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    CaptureTime t{v[0], v[1], v[2], v[3], v[4]};
    if (t.year <= 0 || t.month < 1 || t.month > 12) return std::nullopt;
    if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) return std::nullopt;
    return t;
}

std::optional<CaptureTime> fileTime(std::string_view dir, std::string_view file, std::string_view suffix) {
    if (!endsWith(file, suffix)) return std::nullopt;
    const auto pieces = split(file.substr(0, file.size() - suffix.size()), '-');
    if (pieces.size() != 2) return std::nullopt;
    return parseTime(dir, pieces[0], pieces[1]);
}

std::optional<CaptureTime> minTime(std::string_view bound) {
    if (bound.empty()) return std::nullopt;
    const auto halves = split(bound, '_');
    if (halves.size() != 2) return std::nullopt;
    const auto hm = split(halves[1], '-');
    if (hm.size() != 2) return std::nullopt;
    return parseTime(halves[0], hm[0], hm[1]);
}

// ---- Listing --------------------------------------------------------------------------------

std::vector<FileRef> captureFiles(const std::string& dir) {
    struct Entry {
        std::string key;  // the UTF-8 text day/file that orders the files
        FileRef ref;
    };
    std::vector<Entry> entries;
    const auto days = listNames(dir);
    if (!days) return {};
    for (const std::string& day : *days) {
        if (!isDayFolder(day)) continue;
        const auto files = listNames(dir + "/" + day);
        if (!files) continue;
        const std::string dayText = validText(day);
        for (const std::string& file : *files) {
            if (!isReadingFile(file)) continue;
            entries.push_back({dayText + "/" + validText(file), {day, file}});
        }
    }
    // Byte order of dir/day/file (the common prefix dir/ leaves day/file). Names that differ only
    // in bytes that are not UTF-8 tie on the text; their raw bytes decide.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.ref.dir != b.ref.dir) return a.ref.dir < b.ref.dir;
        return a.ref.file < b.ref.file;
    });
    std::vector<FileRef> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(std::move(e.ref));
    return out;
}

// ---- The folder ----------------------------------------------------------------------------

ParseResult parseMacOS(const std::string& dir, const std::string& minTs, const std::optional<SpecData>& spec) {
    const std::vector<std::int64_t> sizes = spec ? spec->installedSizes() : std::vector<std::int64_t>{};
    ParseResult result;
    const std::optional<CaptureTime> bound = minTime(minTs);
    double maxUsed = 0;
    std::optional<double> minUnused;
    MachineTexts texts;

    const std::vector<FileRef> files = captureFiles(dir);
    result.captures.reserve(files.size());
    for (const FileRef& ref : files) {
        const std::string dayText = validText(ref.dir);
        const std::string name = validText(ref.file);
        const auto t = fileTime(dayText, name, kSuffix);
        if (!t) {
            ++result.filesSeen;
            result.drop(name, kBadName);
            continue;
        }
        if (bound && *t < *bound) continue;

        ++result.filesSeen;
        auto raw = readWhole(dir + "/" + ref.dir + "/" + ref.file);
        if (!raw) {
            result.drop(name, kUnreadable);
            continue;
        }
        const std::string text = validText(std::move(*raw));

        FileOutcome got = readCapture(text, *t);
        if (!got.capture) {
            result.drop(name, got.dropReason);
            continue;
        }
        maxUsed = std::max(maxUsed, *got.capture->usedGB);
        if (!minUnused || got.unusedGB < *minUnused) minUnused = got.unusedGB;
        result.captures.push_back(std::move(*got.capture));
        noteMachineTexts(text, texts);
    }

    if (result.captures.empty()) return result;

    Machine machine;
    std::optional<double> reported;
    if (texts.ram) {
        std::string ram = *texts.ram;
        std::replace(ram.begin(), ram.end(), ',', '.');
        reported = plainDecimal(ram);
    }
    double amount;
    if (reported) {
        amount = *reported;
        machine.ramSource = "reported";
    } else {
        amount = maxUsed + (minUnused && *minUnused > 0 ? *minUnused : 0.0);
        machine.ramSource = "estimated";
    }
    machine.ramGB = Engine::snapInstalled(amount, sizes);
    machine.modelID = texts.modelID;
    machine.chip = texts.chip;
    if (texts.gpuCores) machine.gpuCores = decimalInt(*texts.gpuCores);
    result.machine = std::move(machine);
    return result;
}

}  // namespace hvl::Parse
