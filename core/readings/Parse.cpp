#include "core/readings/Parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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
    Patterns(const Patterns&) = delete;
    Patterns& operator=(const Patterns&) = delete;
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

// The line patterns anchored at a line start ("^" and their literal), in one table: each has a
// slot, the place of the first line that begins with its literal.
enum Slot : std::size_t {
    kSlotPhys, kSlotLevel, kSlotSwap, kSlotCounts, kSlotMegabytes = kSlotCounts + kCounterCount,
    kSlotMemInstalled = kSlotMegabytes + kMegabyteCount, kSlotModelID, kSlotChip, kSlotGpuCores, kSlotCount
};

const Line& slotLine(const Patterns& P, std::size_t slot) {
    if (slot >= kSlotCounts && slot < kSlotMegabytes) return P.counts[slot - kSlotCounts].line;
    if (slot >= kSlotMegabytes && slot < kSlotMemInstalled) return P.megabytes[slot - kSlotMegabytes].line;
    switch (slot) {
        case kSlotPhys: return P.phys;
        case kSlotLevel: return P.level;
        case kSlotSwap: return P.swap;
        case kSlotMemInstalled: return P.memInstalled;
        case kSlotModelID: return P.modelID;
        case kSlotChip: return P.chip;
        default: return P.gpuCores;
    }
}

// Views of the groups of one match (no pattern here has more than 8 groups).
using Groups = std::array<std::string_view, 8>;

// ---- Plain lines -----------------------------------------------------------------------------
//
// The capture script writes every line in one plain shape ("Swapins: 12", one space, ASCII
// figures). For text made only of ASCII with LF line ends, each line pattern is first tried as
// that plain shape at the first line that begins with its literal: where the line has exactly that
// shape, the pattern's first match is that line and its groups are the plain pieces. Wherever a
// line is not plainly in the shape, the pattern itself decides, searching from there, so the
// result is always the pattern's.

// Reads the plain pieces of a line after its literal; all succeed only on the exact shape.
struct Plain {
    std::string_view s;
    std::size_t i = 0;

    bool atEnd() const { return i == s.size(); }
    bool lineEnds() const { return i == s.size() || s[i] == '\n'; }
    bool lit(std::string_view t) {
        if (s.substr(i, t.size()) != t) return false;
        i += t.size();
        return true;
    }
    // One or more characters of the class; the run.
    template <class Pred>
    bool run(Pred in, std::string_view& out) {
        const std::size_t b = i;
        while (i < s.size() && in(s[i])) ++i;
        out = s.substr(b, i - b);
        return i > b;
    }
    bool digits(std::string_view& out) { return run([](char c) { return c >= '0' && c <= '9'; }, out); }
    // [\d.,]+ in ASCII.
    bool figure(std::string_view& out) {
        return run([](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }, out);
    }
    bool unit(std::string_view& out) {
        if (i < s.size() && (s[i] == 'G' || s[i] == 'M' || s[i] == 'K')) {
            out = s.substr(i++, 1);
            return true;
        }
        return false;
    }
};

// "<literal> <digits>" and the line ends: counters and the pressure level.
bool plainCount(std::string_view rest, Groups& g) {
    Plain p{rest};
    return p.lit(" ") && p.digits(g[0]) && p.lineEnds();
}
// "<literal> <digits> MB" and the line ends.
bool plainMegabytes(std::string_view rest, Groups& g) {
    Plain p{rest};
    return p.lit(" ") && p.digits(g[0]) && p.lit(" MB") && p.lineEnds();
}
// "PhysMem: 15G used (2481M wired, 1024M compressor), 123M unused".
bool plainPhys(std::string_view rest, Groups& g) {
    Plain p{rest};
    return p.lit(" ") && p.figure(g[0]) && p.unit(g[1]) && p.lit(" used (") && p.figure(g[2]) && p.unit(g[3]) &&
           p.lit(" wired, ") && p.figure(g[4]) && p.unit(g[5]) && p.lit(" compressor), ") && p.figure(g[6]) &&
           p.unit(g[7]) && p.lit(" unused");
}
// "Swap used: 1.00M" or "1.00MB", then a space, a tab or the line's end (a word boundary).
bool plainSwap(std::string_view rest, Groups& g) {
    Plain p{rest};
    if (!(p.lit(" ") && p.figure(g[0]) && p.unit(g[1]))) return false;
    p.lit("B");
    return p.lineEnds() || p.s[p.i] == ' ' || p.s[p.i] == '\t';
}
// "Device Utilization: 45%".
bool plainGpu(std::string_view rest, Groups& g) {
    Plain p{rest};
    return p.lit(" ") && p.digits(g[0]) && p.lit("%");
}
// "CPU usage: 5.12% user, 3.45% sys, 91.42% idle".
bool plainIdle(std::string_view rest, Groups& g) {
    Plain p{rest};
    std::string_view ignored;
    return p.lit(" ") && p.figure(ignored) && p.lit("% user, ") && p.figure(ignored) && p.lit("% sys, ") &&
           p.figure(g[0]) && p.lit("% idle");
}
// "Memory (installed): 16 GB".
bool plainMemInstalled(std::string_view rest, Groups& g) {
    Plain p{rest};
    return p.lit(" ") && p.figure(g[0]) && p.lit(" GB");
}
// "Model Identifier: Mac15,6": printable ASCII up to a space, a tab or the line's end.
bool plainModelID(std::string_view rest, Groups& g) {
    Plain p{rest};
    if (!(p.lit(" ") && p.run([](char c) { return c > ' ' && c < 0x7F; }, g[0]))) return false;
    return p.lineEnds() || p.s[p.i] == ' ' || p.s[p.i] == '\t';
}
// "Chip: Apple M3 Pro": printable ASCII to the line's end, without its trailing spaces.
bool plainChip(std::string_view rest, Groups& g) {
    Plain p{rest};
    std::string_view line;
    if (!(p.lit(" ") && p.run([](char c) { return c >= ' ' && c < 0x7F; }, line) && p.lineEnds())) return false;
    if (line.front() == ' ') return false;
    while (line.back() == ' ') line.remove_suffix(1);
    g[0] = line;
    return true;
}
// "GPU Cores: 18" and no further digit.
bool plainGpuCores(std::string_view rest, Groups& g) {
    Plain p{rest};
    return p.lit(" ") && p.digits(g[0]);
}

bool plainShape(std::size_t slot, std::string_view rest, Groups& g) {
    if (slot >= kSlotCounts && slot < kSlotMegabytes) return plainCount(rest, g);
    if (slot >= kSlotMegabytes && slot < kSlotMemInstalled) return plainMegabytes(rest, g);
    switch (slot) {
        case kSlotPhys: return plainPhys(rest, g);
        case kSlotLevel: return plainCount(rest, g);
        case kSlotSwap: return plainSwap(rest, g);
        case kSlotMemInstalled: return plainMemInstalled(rest, g);
        case kSlotModelID: return plainModelID(rest, g);
        case kSlotChip: return plainChip(rest, g);
        default: return plainGpuCores(rest, g);
    }
}

// A reading's text with, for each anchored line pattern, where to look for its first match.
class Located {
public:
    explicit Located(std::string_view text) : text_(text) {
        bool plain = true;
        for (char c : text)
            if (c == '\r' || c == '\v' || c == '\f' || static_cast<unsigned char>(c) >= 0x80) {
                plain = false;
                break;
            }
        plain_ = plain;
        at_.fill(std::string_view::npos);
        if (!plain_) return;
        // Only LF ends a line here: the first line that begins with each literal, in one pass.
        const Patterns& P = patterns();
        for (std::size_t pos = 0; pos < text.size();) {
            const std::string_view line = text.substr(pos);
            for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
                if (at_[slot] != std::string_view::npos) continue;
                const std::string& lead = slotLine(P, slot).lead;
                if (line.size() >= lead.size() && line[0] == lead[0] && line.compare(0, lead.size(), lead) == 0)
                    at_[slot] = pos;
            }
            const std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) break;
            pos = nl + 1;
        }
    }

    // The groups of the first match of an anchored line pattern.
    std::optional<Groups> line(std::size_t slot) const {
        const Line& line = slotLine(patterns(), slot);
        if (!plain_) return search(line, text_.find(line.lead));
        const std::size_t at = at_[slot];
        if (at == std::string_view::npos) return std::nullopt;  // no line begins with the literal
        Groups g;
        if (plainShape(slot, text_.substr(at + line.lead.size()), g)) return g;
        return search(line, at);
    }

    // The groups of the first match of a pattern that may match anywhere, with its plain shape.
    std::optional<Groups> anywhere(const Line& line, bool (*shape)(std::string_view, Groups&)) const {
        const std::size_t at = text_.find(line.lead);
        if (at == std::string_view::npos) return std::nullopt;
        Groups g;
        if (plain_ && shape(text_.substr(at + line.lead.size()), g)) return g;
        return search(line, at);
    }

private:
    // The pattern's first match at or after `at` (a character boundary before which none can begin).
    std::optional<Groups> search(const Line& line, std::size_t at) const {
        if (at == std::string_view::npos) return std::nullopt;
        Groups g;
        if (!Rx::searchValid(line.pattern, text_, at, g)) return std::nullopt;
        return g;
    }

    std::string_view text_;
    bool plain_ = false;
    std::array<std::size_t, kSlotCount> at_{};
};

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

// ---- Text ----------------------------------------------------------------------------------

bool isASCII(std::string_view s) {
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);  // no early exit: the loop vectorises
    return any < 0x80;
}

// The bytes as valid UTF-8 (each bad sequence made U+FFFD); pure ASCII passes unchanged.
std::string validText(const std::string& bytes) {
    if (isASCII(bytes)) return bytes;
    return utf8::sanitize(bytes);
}

// ---- Listing --------------------------------------------------------------------------------

bool isDayFolder(std::string_view name) {
    if (!startsWith(name, "20") || startsWith(name, ".")) return false;
    return std::count(name.begin() + 2, name.end(), '-') >= 2;
}

bool isReadingFile(std::string_view name) { return endsWith(name, kSuffix) && !startsWith(name, "."); }

// An entry of a folder: its name (raw bytes) and the type the listing gave (DT_UNKNOWN when the
// file system does not tell).
struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of an open folder ("." and ".." left out); closes it. Should listing fail part-way,
// what was listed is kept.
std::vector<Entry> listEntries(DIR* d) {
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") entries.push_back({std::string(name), e->d_type});
    }
    ::closedir(d);
    return entries;
}

// Opens the folder `name` of the open folder `at` (a link to a folder is followed); -1 when it is
// not a folder or cannot be opened. Never blocks.
int openFolder(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
}

// A reading file as listed: its place, the entry type, and the text that orders the files.
struct Listed {
    std::string key;  // the UTF-8 text day/file
    FileRef ref;
    unsigned char type = DT_UNKNOWN;
};

// Every reading file of the used day folders of `dir`, sorted as captureFiles says; nothing when
// the folder cannot be listed.
std::optional<std::vector<Listed>> listReadings(const std::string& dir) {
    DIR* top = ::opendir(dir.c_str());
    if (!top) return std::nullopt;
    const int topFd = ::dirfd(top);
    std::vector<Listed> out;
    std::vector<Entry> days;
    while (const dirent* e = ::readdir(top)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != ".." && isDayFolder(name)) days.push_back({std::string(name), e->d_type});
    }
    for (const Entry& day : days) {
        const int fd = openFolder(topFd, day.name.c_str());
        if (fd < 0) continue;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        const std::string dayText = validText(day.name);
        for (Entry& file : listEntries(d)) {
            if (!isReadingFile(file.name)) continue;
            std::string key = dayText;
            key += '/';
            key += validText(file.name);
            out.push_back({std::move(key), {day.name, std::move(file.name)}, file.type});
        }
    }
    ::closedir(top);
    // Byte order of dir/day/file (the common prefix dir/ leaves day/file). Names that differ only
    // in bytes that are not UTF-8 tie on the text; their raw bytes decide. The files of one day
    // folder stay together: "day/" is never the start of another day folder's text.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.ref.dir != b.ref.dir) return a.ref.dir < b.ref.dir;
        return a.ref.file < b.ref.file;
    });
    return out;
}

// One read buffer for the files of a parse, grown as needed up to one byte over the size limit.
class ReadBuffer {
public:
    char* data() { return data_.get(); }
    std::size_t capacity() const { return capacity_; }
    // Doubles the room (keeping the bytes read); false at the limit.
    bool grow(std::size_t have) {
        const std::size_t limit = static_cast<std::size_t>(kMaxReadingBytes) + 1;
        if (capacity_ >= limit) return false;
        const std::size_t next = capacity_ == 0 ? kFirst : std::min(capacity_ * 2, limit);
        std::unique_ptr<char[]> bigger(new char[next]);
        if (have > 0) std::memcpy(bigger.get(), data_.get(), have);
        data_ = std::move(bigger);
        capacity_ = next;
        return true;
    }

private:
    static constexpr std::size_t kFirst = 64 * 1024;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// Reads the whole reading file `name` of the open day folder into buf; its size, or nothing when
// it is unreadable. A folder, FIFO, socket, device or dangling link is unreadable, a link to a
// regular file is followed, and a file over the size limit is refused. The type from the listing
// spares asking the file system again; opening never blocks.
std::optional<std::size_t> readReading(int dayFd, const std::string& name, unsigned char type, ReadBuffer& buf) {
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return std::nullopt;
    const int fd = ::openat(dayFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto isRegular = [fd](bool checkSize) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        return !checkSize || st.st_size <= kMaxReadingBytes;
    };
    // A link, or a file system that gives no types: asked once.
    if (type != DT_REG && !isRegular(true)) {
        ::close(fd);
        return std::nullopt;
    }
    std::size_t have = 0;
    for (;;) {
        if (have == buf.capacity() && !buf.grow(have)) break;  // over the limit
        const std::size_t want = buf.capacity() - have;
        const ssize_t n = ::read(fd, buf.data() + have, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        have += static_cast<std::size_t>(n);
        // A regular file's read returns short of the request only at its end.
        if (n == 0 || static_cast<std::size_t>(n) < want) break;
    }
    // Nothing read: make sure it was a regular file (not something swapped in since the listing).
    const bool ok = have <= static_cast<std::size_t>(kMaxReadingBytes) && (have > 0 || isRegular(false));
    ::close(fd);
    if (!ok) return std::nullopt;
    return have;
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

FileOutcome readCapture(const Located& text, const CaptureTime& t) {
    const Patterns& P = patterns();

    FileOutcome out;
    const auto phys = text.line(kSlotPhys);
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
        if (const auto swap = text.line(kSlotSwap)) c.swapUsedGB = toGB((*swap)[0], (*swap)[1]);
    } catch (const NotANumber&) {
        out.dropReason = kBadSize;
        return out;
    }
    try {
        c.wiredGB = toGB(g[2], g[3]);
    } catch (const NotANumber&) {
        // An unreadable wired figure leaves only that figure absent.
    }

    if (const auto gpu = text.anywhere(P.gpu, plainGpu)) c.gpuPct = plainDecimal((*gpu)[0]);

    if (const auto idle = text.anywhere(P.idle, plainIdle)) {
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
        if (const auto m = text.line(kSlotCounts + i)) counts[i] = decimalInt((*m)[0]);
    std::array<std::optional<std::int64_t>, kMegabyteCount> mb;
    for (std::size_t i = 0; i < kMegabyteCount; ++i)
        if (const auto m = text.line(kSlotMegabytes + i)) mb[i] = decimalInt((*m)[0]);

    if (const auto level = text.line(kSlotLevel)) c.pressureLevel = decimalInt((*level)[0]);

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

void noteMachineTexts(const Located& text, MachineTexts& texts) {
    auto note = [&](std::size_t slot, std::optional<std::string>& value) {
        if (const auto g = text.line(slot)) value = std::string((*g)[0]);
    };
    note(kSlotMemInstalled, texts.ram);
    note(kSlotModelID, texts.modelID);
    note(kSlotChip, texts.chip);
    note(kSlotGpuCores, texts.gpuCores);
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

    if (dots == 0 && commas == 0) {
        const auto v = readDigits(text);
        if (!v) throw NotANumber();
        return *v;
    }
    std::string value;
    if (dots > 0 && commas > 0) {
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
            if (after.size() == 3 && before.size() <= 3 && before != "0") {
                value = std::string(before) + std::string(after);
            } else if (sep == '.') {
                const auto v = readDigits(text);  // already the decimal text
                if (!v) throw NotANumber();
                return *v;
            } else {
                value = std::string(before) + "." + std::string(after);
            }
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

// The time of names in the usual shape ("2024-03-05", "14", "30": ASCII digits, month 01 to 12,
// day 01 to 31, hour 00 to 23, minute 00 to 59), which the time pattern always takes whole with
// exactly these groups; nothing for any other shape, which the pattern decides.
std::optional<CaptureTime> usualTime(std::string_view day, std::string_view hh, std::string_view mm) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-' || hh.size() != 2 || mm.size() != 2) return std::nullopt;
    auto two = [](std::string_view s, std::size_t at) -> int {
        const char a = s[at], b = s[at + 1];
        return isDigit(a) && isDigit(b) ? (a - '0') * 10 + (b - '0') : -1;
    };
    const int y1 = two(day, 0), y2 = two(day, 2), month = two(day, 5), d = two(day, 8);
    const int hour = two(hh, 0), minute = two(mm, 0);
    if (y1 < 0 || y2 < 0 || month < 1 || month > 12 || d < 1 || d > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return std::nullopt;
    return CaptureTime{y1 * 100 + y2, month, d, hour, minute};
}

std::optional<CaptureTime> parseTime(std::string_view day, std::string_view hh, std::string_view mm) {
    if (const auto usual = usualTime(day, hh, mm)) {
        // Valid when the year is above 0 and the day lies within its month.
        if (usual->year <= 0 || usual->day > daysInMonth(usual->year, usual->month)) return std::nullopt;
        return usual;
    }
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
    auto listed = listReadings(dir);
    if (!listed) return {};
    std::vector<FileRef> out;
    out.reserve(listed->size());
    for (Listed& l : *listed) out.push_back(std::move(l.ref));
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

    const std::optional<std::vector<Listed>> files = listReadings(dir);
    if (!files) return result;
    result.captures.reserve(files->size());
    // The day folders are opened relative to the folder, and each file relative to its day.
    const int top = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    int dayFd = -1;
    const std::string* openDay = nullptr;
    std::string dayText;
    ReadBuffer buffer;
    std::string cleaned;
    for (const Listed& listed : *files) {
        const FileRef& ref = listed.ref;
        if (!openDay || *openDay != ref.dir) {
            if (dayFd >= 0) ::close(dayFd);
            dayFd = top >= 0 ? openFolder(top, ref.dir.c_str()) : -1;
            openDay = &ref.dir;
            dayText = validText(ref.dir);
        }
        const std::string name = validText(ref.file);
        const auto t = fileTime(dayText, name, kSuffix);
        if (!t) {
            ++result.filesSeen;
            result.drop(name, kBadName);
            continue;
        }
        if (bound && *t < *bound) continue;

        ++result.filesSeen;
        const auto size = dayFd >= 0 ? readReading(dayFd, ref.file, listed.type, buffer) : std::nullopt;
        if (!size) {
            result.drop(name, kUnreadable);
            continue;
        }
        std::string_view bytes(buffer.data(), *size);
        if (!isASCII(bytes)) {
            cleaned = utf8::sanitize(bytes);
            bytes = cleaned;
        }
        const Located text(bytes);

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
    if (dayFd >= 0) ::close(dayFd);
    if (top >= 0) ::close(top);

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
