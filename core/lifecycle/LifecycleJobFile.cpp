// The job file, the capture environment and the ownership test of job files.
#include <stdexcept>

#include "core/base/AtomicFile.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/Plist.hpp"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// "&" first, then "<" and ">"; quotes are left as they are.
std::string escape(std::string_view s) {
    // Only the three characters that would break the job file's XML text are replaced, so a label
    // "a&b<c" becomes "a&amp;b&lt;c". Reserving the input size covers the common case where
    // nothing needs escaping.
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The size check comes first so substr never starts past the end. An empty suffix matches
    // every string.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string Lifecycle::pathText(const fs::path& p) {
    // Trailing slashes are stripped but a lone "/" is kept: "/Users/x//" gives "/Users/x" and "/"
    // stays "/". plistXML and captureEnvironment both use this so they write the same path text.
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string Lifecycle::plistXML(const AppPaths& paths, const fs::path& script) {
    // Each inserted value is escaped once here and then reused. The shell line at argument 2 goes
    // in unescaped: it holds no "<" or "&", and its ">" is allowed in XML text.
    const std::string label = escape(paths.label);
    const std::string home = escape(pathText(paths.home));
    const std::string data = escape(pathText(paths.snapshotDir()));
    const std::string plist = escape(pathText(paths.plist()));
    const std::string log = escape(pathText(paths.snapshotDir() / captureLogName));
    const std::string scriptText = escape(pathText(script));

    std::string x;
    // Room for the fixed text plus usual path lengths, so the appends rarely reallocate.
    x.reserve(3072);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    x += "<!-- Harrowvellin capture job. Visible in System Settings > General > Login Items & Extensions.\n";
    x += "     It runs the capture script inside Harrowvellin.app every 30 minutes, writes 18 system-wide memory "
         "counters and the CPU and GPU load\n";
    x += "     into ~/MacBook-Quorrel, and stops itself after 14 days. Remove it any time: Harrowvellin > Uninstall. -->\n";
    x += "<plist version=\"1.0\">\n";
    x += "<dict>\n";
    x += "    <key>Label</key>\n";
    x += "    <string>" + label + "</string>\n";
    x += "\n";
    x += "    <key>ProgramArguments</key>\n";
    x += "    <array>\n";
    x += "        <string>/bin/bash</string>\n";
    x += "        <string>-c</string>\n";
    x += "        <string>" + std::string(shellSnippet) + "</string>\n";
    // bash -c takes the next argument as $0 and the three after it as $1, $2 and $3, which the
    // shell line reads as S, P and L. That puts the script path at argument index 4, the position
    // healIfMoved reads.
    x += "        <string>harrowvellin</string>\n";
    x += "        <string>" + scriptText + "</string>\n";
    x += "        <string>" + plist + "</string>\n";
    x += "        <string>" + label + "</string>\n";
    x += "    </array>\n";
    x += "\n";
    x += "    <key>StartInterval</key>\n";
    x += "    <integer>1800</integer>\n";
    x += "\n";
    x += "    <key>RunAtLoad</key>\n";
    x += "    <true/>\n";
    x += "\n";
    x += "    <key>StandardOutPath</key>\n";
    x += "    <string>" + log + "</string>\n";
    x += "\n";
    x += "    <key>StandardErrorPath</key>\n";
    x += "    <string>" + log + "</string>\n";
    x += "\n";
    x += "    <key>EnvironmentVariables</key>\n";
    x += "    <dict>\n";
    x += "        <key>HOME</key>\n";
    x += "        <string>" + home + "</string>\n";
    x += "        <key>PATH</key>\n";
    x += "        <string>" + escape(capturePath) + "</string>\n";
    x += "        <key>DAILY_CAP</key>\n";
    x += "        <string>200</string>\n";
    x += "        <key>SNAPSHOT_DIR</key>\n";
    x += "        <string>" + data + "</string>\n";
    // Here HVL_PLIST carries the job file's own path. captureEnvironment sets it empty, and that
    // difference tells a start by the job from a start through the capture role.
    x += "        <key>HVL_PLIST</key>\n";
    x += "        <string>" + plist + "</string>\n";
    x += "        <key>HVL_LABEL</key>\n";
    x += "        <string>" + label + "</string>\n";
    x += "    </dict>\n";
    x += "\n";
    x += "    <key>AssociatedBundleIdentifiers</key>\n";
    x += "    <array>\n";
    x += "        <string>" + escape(bundleID) + "</string>\n";
    x += "    </array>\n";
    x += "</dict>\n";
    x += "</plist>\n";
    return x;
}

void Lifecycle::writeJobFile(const AppPaths& paths, const fs::path& script) {
    std::string why;
    // writeAtomic reports its failure through `why`, which becomes the exception's message. Mode
    // 0644 lets every user read the file but only its owner write it.
    if (!files::writeAtomic(paths.plist(), plistXML(paths, script), 0644, &why)) throw std::runtime_error(why);
}

std::map<std::string, std::string> Lifecycle::captureEnvironment(const fs::path& home, const std::string& label) {
    // The AppPaths is built only to derive snapshotDir() for this home and label.
    const AppPaths paths(home, label, 0);
    // std::map sorts by key bytes, so iteration yields DAILY_CAP, HOME, HVL_LABEL, HVL_PLIST,
    // PATH, SNAPSHOT_DIR whatever order they are listed in.
    return {
        {"HOME", pathText(home)},
        {"PATH", std::string(capturePath)},
        {"DAILY_CAP", "200"},
        {"SNAPSHOT_DIR", pathText(paths.snapshotDir())},
        {"HVL_LABEL", label},
        {"HVL_PLIST", ""},
    };
}

bool Lifecycle::isOwnJobFile(const fs::path& plist) {
    // Any read or parse failure, including a binary property list, gives false, so such a file is
    // treated as another program's and left in place.
    auto doc = Plist::readFile(plist);
    if (!doc || !doc->isDict()) return false;
    auto args = Plist::programArguments(*doc);
    if (!args) return false;
    // The script may stand at any argument position, not just index 4, for the file to count as
    // this app's.
    for (const std::string& a : *args)
        if (endsWith(a, scriptSuffix)) return true;
    return false;
}

}  // namespace hvl
