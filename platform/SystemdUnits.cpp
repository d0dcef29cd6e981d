#include "platform/SystemdUnits.hpp"

#include <cstdlib>

#include "core/base/AtomicFile.hpp"
#include "core/base/Json.hpp"
#include "core/base/Utf8.hpp"
#include "core/spec/Fmt.hpp"

namespace hvl::platform::SystemdUnits {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::filesystem::path homeFolder() { return env("HOME"); }

std::filesystem::path xdgOr(const char* name, const std::filesystem::path& fallback) {
    std::string v = env(name);
    if (!v.empty() && v.front() == '/') return v;
    return fallback;
}

bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

void checkText(const std::string& what, const std::string& s) {
    if (!utf8::isValid(s)) throw UnitError(what + " is not valid UTF-8");
}

// A path given as a plain value: absolute, no control character, no white space at its end
// (systemd trims values), valid UTF-8.
void checkPath(const std::string& what, const std::string& p) {
    checkText(what, p);
    if (p.empty() || p.front() != '/') throw UnitError(what + " is not an absolute path: " + p);
    if (hasControl(p)) throw UnitError(what + " holds a control character");
    if (p.back() == ' ' || p.back() == '\t') throw UnitError(what + " ends in white space");
}

void check(const JobUnit& job) {
    if (!validLabel(job.label)) throw UnitError("the label " + job.label + " cannot name a systemd unit");
    if (job.arguments.empty()) throw UnitError("the job has no program");
    checkPath("the program", job.arguments.front());
    for (const auto& a : job.arguments) checkText("an argument", a);
    for (const auto& [name, value] : job.environment) {
        checkText("an environment variable", name + value);
        if (name.empty() || name.find('=') != std::string::npos || hasControl(name))
            throw UnitError("the environment variable name " + name + " is not usable");
    }
    if (job.startInterval < 0) throw UnitError("the start interval is negative");
    if (job.startInterval == 0 && !job.runAtLoad) throw UnitError("the job has neither a start interval nor a start at load");
    if (!job.standardOutPath.empty()) checkPath("the output path", job.standardOutPath);
    if (!job.standardErrorPath.empty()) checkPath("the error path", job.standardErrorPath);
    if (!job.requiresPath.empty()) checkPath("the job file path", job.requiresPath);
}

std::string markerJson(const JobUnit& job) {
    json::Value env = json::Value::array();
    for (const auto& [n, v] : job.environment) env.push_back(json::Value::array({n, v}));
    json::Value m = {
        {"kind", job.kind == JobUnit::Kind::agent ? "agent" : "job-file"},
        {"label", job.label},
        {"arguments", job.arguments},
        {"environment", env},
        {"exactEnvironment", job.exactEnvironment},
        {"startInterval", job.startInterval},
        {"runAtLoad", job.runAtLoad},
        {"standardOutPath", job.standardOutPath},
        {"standardErrorPath", job.standardErrorPath},
        {"source", job.source},
        {"requiresPath", job.requiresPath},
        {"bundleIdentifier", job.bundleIdentifier},
    };
    // One line: JSON escapes every control character, and the text never ends in a backslash.
    return m.dump();
}

std::optional<JobUnit> fromMarker(const json::Value& m) {
    JobUnit job;
    auto kind = json::getString(m, "kind");
    auto label = json::getString(m, "label");
    if (!kind || !label) return std::nullopt;
    job.kind = *kind == "agent" ? JobUnit::Kind::agent : JobUnit::Kind::jobFile;
    job.label = *label;
    if (const auto* a = json::member(m, "arguments"); a && a->is_array())
        for (const auto& x : *a)
            if (auto s = json::asString(x)) job.arguments.push_back(*s);
    if (const auto* e = json::member(m, "environment"); e && e->is_array())
        for (const auto& x : *e)
            if (x.is_array() && x.size() == 2 && x[0].is_string() && x[1].is_string())
                job.environment.emplace_back(x[0].get<std::string>(), x[1].get<std::string>());
    job.exactEnvironment = json::getBool(m, "exactEnvironment").value_or(false);
    job.startInterval = json::getInt(m, "startInterval").value_or(0);
    job.runAtLoad = json::getBool(m, "runAtLoad").value_or(false);
    job.standardOutPath = json::getString(m, "standardOutPath").value_or("");
    job.standardErrorPath = json::getString(m, "standardErrorPath").value_or("");
    job.source = json::getString(m, "source").value_or("");
    job.requiresPath = json::getString(m, "requiresPath").value_or("");
    job.bundleIdentifier = json::getString(m, "bundleIdentifier").value_or("");
    return job;
}

// The marker's value when the file is one of ours.
std::optional<std::string> markerOf(const std::filesystem::path& file) {
    auto text = files::readRegularFile(file);
    if (!text) return std::nullopt;
    const std::string key = std::string(markerKey) + "=";
    std::size_t pos = 0;
    while (pos < text->size()) {
        std::size_t end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        std::string_view line(text->data() + pos, end - pos);
        if (line.substr(0, key.size()) == key) return std::string(line.substr(key.size()));
        pos = end + 1;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> otherFolders() {
    const std::filesystem::path home = homeFolder();
    return {
        home / ".config/systemd/user.control",
        xdgOr("XDG_DATA_HOME", home / ".local/share") / "systemd/user",
        "/etc/systemd/user",
        "/etc/xdg/systemd/user",
        "/run/systemd/user",
        "/usr/local/share/systemd/user",
        "/usr/share/systemd/user",
        "/usr/local/lib/systemd/user",
        "/usr/lib/systemd/user",
    };
}

bool existsNoFollow(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::string unitHeader(const JobUnit& job, const std::string& what, const std::string& marker) {
    std::string t;
    t += "# Written by Harrowvellin. Harrowvellin replaces and removes this file; do not edit it.\n";
    t += "[Unit]\n";
    t += "Description=Harrowvellin measuring job " + job.label + what + "\n";
    t += std::string(markerKey) + "=" + marker + "\n";
    return t;
}

}  // namespace

std::filesystem::path folder() { return xdgOr("XDG_CONFIG_HOME", homeFolder() / ".config") / "systemd/user"; }

bool validLabel(const std::string& label) {
    if (label.empty() || label.size() > 200 || label.front() == '.') return false;
    for (char c : label) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_' || c == ':';
        if (!ok) return false;
    }
    return true;
}

std::string serviceName(const std::string& label) { return label + ".service"; }
std::string timerName(const std::string& label) { return label + ".timer"; }

namespace {

std::string escaped(const std::string& s, bool dollar) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '%': out += "%%"; break;
            case '$': out += dollar ? "$$" : "$"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

}  // namespace

std::string execWord(const std::string& word) {
    if (word == ";") return "\\;";  // a lone semicolon would separate two command lines
    return "\"" + escaped(word, true) + "\"";
}

std::string environmentWord(const std::string& name, const std::string& value) {
    return "\"" + escaped(name + "=" + value, false) + "\"";
}

std::string pathValue(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

std::string programWord(const std::string& program) { return "\"" + escaped(program, false) + "\""; }

namespace {

// systemd takes the program's path as it stands (no "$" expansion) and refuses one holding a
// quote or a backslash; such a program is started through /usr/bin/env, which gets its path as
// an ordinary argument.
bool programNeedsEnv(const std::string& program) {
    for (unsigned char c : program)
        if (c == '"' || c == '\'' || c == '\\' || c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string commandLine(const JobUnit& job) {
    std::vector<std::string> words;
    const std::string& program = job.arguments.front();
    const bool viaEnv = job.exactEnvironment || programNeedsEnv(program);
    if (viaEnv) {
        // env takes every leading word with "=" for an assignment.
        if (program.find('=') != std::string::npos)
            throw UnitError("the program's path holds \"=\" and characters that systemd refuses");
        if (job.exactEnvironment) {
            words.push_back("-i");
            for (const auto& [n, v] : job.environment) words.push_back(n + "=" + v);
        }
    }
    words.insert(words.end(), job.arguments.begin(), job.arguments.end());
    std::string line = programWord(viaEnv ? "/usr/bin/env" : program);
    for (std::size_t i = viaEnv ? 0 : 1; i < words.size(); ++i) line += " " + execWord(words[i]);
    return line + "\n";
}

}  // namespace

std::string serviceText(const JobUnit& job) {
    check(job);
    std::string t = unitHeader(job, "", markerJson(job));
    if (!job.requiresPath.empty()) t += "ConditionPathExists=" + pathValue(job.requiresPath) + "\n";
    t += "\n[Service]\nType=oneshot\n";
    for (const auto& [n, v] : job.environment) t += "Environment=" + environmentWord(n, v) + "\n";
    t += "ExecStart=" + commandLine(job);
    if (!job.standardOutPath.empty()) t += "StandardOutput=append:" + pathValue(job.standardOutPath) + "\n";
    if (!job.standardErrorPath.empty()) t += "StandardError=append:" + pathValue(job.standardErrorPath) + "\n";
    return t;
}

std::string timerText(const JobUnit& job) {
    check(job);
    std::string what = job.startInterval > 0 ? ", every " + Fmt::i(job.startInterval) + " s" : "";
    // The timer's key names only the job; the service's key records it whole.
    json::Value m = {{"kind", job.kind == JobUnit::Kind::agent ? "agent" : "job-file"}, {"label", job.label}};
    std::string t = unitHeader(job, what, m.dump());
    t += "\n[Timer]\n";
    if (job.runAtLoad) t += "OnActiveSec=0\n";
    else t += "OnActiveSec=" + Fmt::i(job.startInterval) + "s\n";
    if (job.startInterval > 0) t += "OnUnitActiveSec=" + Fmt::i(job.startInterval) + "s\n";
    t += "Unit=" + serviceName(job.label) + "\n";
    t += "\n[Install]\nWantedBy=timers.target\n";
    return t;
}

Presence presence(const std::string& label) {
    if (!validLabel(label)) return Presence::none;
    bool ours = false;
    for (const std::string& name : {serviceName(label), timerName(label)}) {
        const auto p = folder() / name;
        if (existsNoFollow(p)) {
            std::error_code ec;
            if (std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::regular || !markerOf(p))
                return Presence::foreign;
            ours = true;
        }
        for (const auto& dir : otherFolders())
            if (existsNoFollow(dir / name)) return Presence::foreign;
    }
    return ours ? Presence::ours : Presence::none;
}

std::optional<JobUnit> readOwn(const std::string& label) {
    if (!validLabel(label)) return std::nullopt;
    auto m = markerOf(folder() / serviceName(label));
    if (!m) return std::nullopt;
    auto doc = json::parseDocument(*m);
    if (!doc || !doc->is_object()) return std::nullopt;
    return fromMarker(*doc);
}

void write(const JobUnit& job) {
    const std::string service = serviceText(job);
    const std::string timer = timerText(job);
    if (presence(job.label) == Presence::foreign)
        throw UnitError("a systemd unit of another program already uses the name " + job.label);
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    std::string error;
    if (!files::writeAtomic(folder() / serviceName(job.label), service, 0644, &error) ||
        !files::writeAtomic(folder() / timerName(job.label), timer, 0644, &error))
        throw std::runtime_error(error);
}

bool removeOwn(const std::string& label) {
    if (!validLabel(label)) return false;
    bool removed = false;
    for (const std::string& name : {timerName(label), serviceName(label)}) {
        const auto p = folder() / name;
        std::error_code ec;
        if (markerOf(p) && std::filesystem::symlink_status(p, ec).type() == std::filesystem::file_type::regular &&
            std::filesystem::remove(p, ec))
            removed = true;
    }
    return removed;
}

}  // namespace hvl::platform::SystemdUnits
