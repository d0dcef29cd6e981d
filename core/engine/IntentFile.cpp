/*
 * Reads, checks, rewrites and deletes the plan-ahead answers file in a snapshot directory.
 * readFile sorts the path into missing, unreadable or parsed, and load, loadBase, readAnswers and
 * writeAnswers all start from that result. parse turns a parsed JSON object into an Intent and
 * gathers a note for each answer it rejects. save builds the file text by hand and parses it back
 * before writing, so text that yields any note never reaches disk. writeAnswers instead merges an
 * answers object into the object already on disk, and both writers go through writeText.
 */
#include "core/engine/IntentFile.hpp"

#include <charconv>
#include <filesystem>
#include <unistd.h>

#include "core/base/AtomicFile.hpp"
#include "core/base/Text.hpp"
#include "core/base/Utf8.hpp"
#include "core/engine/AnswerBank.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/T.hpp"

namespace hvl::IntentFile {

namespace {

// Longest quoted user text kept in a note, in user-perceived characters.
constexpr std::size_t kNoteTextChars = 40;
// Permission bits handed to the atomic write: owner may read and write, everyone else may only
// read.
constexpr mode_t kFileMode = 0644;

enum class FileState { missing, unreadable, parsed };

// A default FileRead is missing with a null value, which is what the bare return {} in readFile
// produces.
struct FileRead {
    FileState state = FileState::missing;
    json::Value value;
};

// Reads and parses the answers file. A path where nothing exists (or a dangling link) is missing;
// anything that exists but is not a readable regular file of at most maxFileBytes holding a JSON
// object or array is unreadable.
FileRead readFile(const std::string& p) {
    // The error_code keeps status from throwing. Any error other than not-found leaves a type
    // other than not_found, so readDocument is still tried and decides the outcome.
    std::error_code ec;
    const auto st = std::filesystem::status(p, ec);
    if (st.type() == std::filesystem::file_type::not_found) return {};
    auto doc = json::readDocument(p, maxFileBytes);
    if (!doc) return {FileState::unreadable, {}};
    return {FileState::parsed, std::move(*doc)};
}

// Default answers plus one note, used both for an unreadable file and for a failed round trip in
// save.
Intent notReadable() {
    Intent out;
    out.ignored.push_back({"intent.json", "could not be read as JSON"});
    return out;
}


// Built once on first use. It lists sizes in llmSizes order and context labels in contextTokens
// order, matching the lists llmPeak checks against.
const std::string& llmWhy() {
    static const std::string text = [] {
        std::vector<std::string> labels;
        for (const auto& [label, tokens] : SpecData::contextTokens()) labels.push_back(label);
        return "size must be one of " + text::join(SpecData::llmSizes(), ", ") + " and context one of " + text::join(labels, ", ");
    }();
    return text;
}

// If planLabels has no entry for the flag, the label falls back to the flag text itself. The
// fields are positional, so their order must match Peak's member order.
Peak planPeak(const std::string& flag, const SpecData& spec) {
    const auto ids = SpecData::ids(flag);
    const auto& labels = SpecData::planLabels();
    const auto label = labels.find(flag);
    return Peak{flag,
                label != labels.end() ? label->second : flag,
                spec.rowsGB(ids),
                std::nullopt,
                spec.planKind(flag),
                spec.planNote(flag),
                spec.planClass(flag),
                "",
                spec.rowsFloor(ids)};
}


// create_directories throws on failure. A failed atomic write is turned into WriteError carrying
// the message that writeAtomic filled in.
void writeText(const std::string& snapshotDir, const std::string& text) {
    std::filesystem::create_directories(snapshotDir);  // throws filesystem_error
    std::string error;
    if (!files::writeAtomic(path(snapshotDir), text, kFileMode, &error)) throw WriteError(error);
}

}  // namespace

// The top-level members parse understands; any other key gets an "unknown answer" note. This set
// must stay in step with flags() and the lookups in parse.
const std::set<std::string>& keys() {
    static const std::set<std::string> k{"v", "years", "typical", "llm", "docker", "xcode", "android", "video", "answers"};
    return k;
}

const std::vector<std::string>& flags() {
    static const std::vector<std::string> f{"docker", "xcode", "android", "video"};
    return f;
}

const std::vector<std::string>& typicalChoices() {
    static const std::vector<std::string> t{"typical", "lighter", "heavier"};
    return t;
}

std::string path(const std::string& snapshotDir) { return snapshotDir + "/" + std::string(fileName); }

bool isInt(const json::Value& value) { return value.is_number_integer(); }

// Both members must be strings that exactly match a known size and context label. Only then is
// AnswerBank::llm asked, and otherwise parse records the llmWhy note.
std::optional<Peak> llmPeak(const json::Value* size, const json::Value* context, const SpecData& spec) {
    if (!size || !context || !size->is_string() || !context->is_string()) return std::nullopt;
    const auto& s = size->get_ref<const std::string&>();
    const auto& c = context->get_ref<const std::string&>();
    bool sizeOk = false, contextOk = false;
    for (const auto& known : SpecData::llmSizes()) sizeOk = sizeOk || known == s;
    for (const auto& [label, tokens] : SpecData::contextTokens()) contextOk = contextOk || label == c;
    if (!sizeOk || !contextOk) return std::nullopt;
    return AnswerBank::llm(s, c, spec);
}

// Unknown-key notes are gathered first, so they survive the early return taken when the version
// check fails.
Intent parse(const json::Value& value, const SpecData& spec) {
    Intent out;
    if (!value.is_object()) {
        out.ignored.push_back({"intent.json", "not a JSON object"});
        return out;
    }
    std::vector<IgnoredNote> notes;
    // Object members are kept in a std::map: this walk is in key byte order.
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!keys().count(it.key())) notes.push_back({utf8::graphemePrefix(it.key(), kNoteTextChars), "unknown answer"});

    const json::Value* v = json::member(value, "v");
    // Compared as a double, so both 1 and 1.0 pass, while "1" or 1.5 fail. On failure every other
    // answer is dropped and only the defaults plus the notes are returned.
    if (!v || !v->is_number() || v->get<double>() != 1.0) {
        notes.push_back({"v", "only version 1 is understood"});
        out.ignored = std::move(notes);
        return out;
    }

    // Only a JSON integer counts: 4.0 fails is_number_integer and is noted. The note text states
    // the range, so it has to follow T::ownershipYearsMin and T::ownershipYearsMax.
    std::int64_t years = T::ownershipYears;
    if (const json::Value* y = json::member(value, "years")) {
        const auto n = isInt(*y) ? json::asInt(*y) : std::nullopt;
        if (n && *n >= T::ownershipYearsMin && *n <= T::ownershipYearsMax)
            years = *n;
        else
            notes.push_back({"years", "must be a whole number from 3 to 7"});
    }

    std::string typical = "typical";
    if (const json::Value* t = json::member(value, "typical")) {
        bool ok = false;
        // A non-string, or text that is not an exact choice, keeps "typical" and adds a note.
        if (t->is_string())
            for (const auto& choice : typicalChoices())
                if (choice == t->get_ref<const std::string&>()) {
                    typical = choice;
                    ok = true;
                }
        if (!ok) notes.push_back({"typical", "must be typical, lighter or heavier"});
    }

    std::vector<Peak> peaks;
    // A null llm counts as absent and gets no note. A non-object or bad fields get the llmWhy
    // note.
    if (const json::Value* llm = json::member(value, "llm"); llm && !llm->is_null()) {
        std::optional<Peak> p;
        if (llm->is_object()) p = llmPeak(json::member(*llm, "size"), json::member(*llm, "context"), spec);
        if (p)
            peaks.push_back(std::move(*p));
        else
            notes.push_back({"llm", llmWhy()});
    }

    // False adds nothing and true adds a plan peak. Plan peaks come after the llm peak, in flags()
    // order.
    for (const auto& flag : flags()) {
        const json::Value* f = json::member(value, flag);
        if (!f) continue;
        if (!f->is_boolean())
            notes.push_back({flag, "must be true or false"});
        else if (f->get<bool>())
            peaks.push_back(planPeak(flag, spec));
    }

    // Notes from AnswerBank::check are appended before ignored is set, so the Intent passed to
    // apply already carries every note.
    Intent base{years, std::move(typical), std::move(peaks), {}};
    if (const json::Value* a = json::member(value, "answers")) {
        auto checked = AnswerBank::check(a, spec);
        notes.insert(notes.end(), checked.notes.begin(), checked.notes.end());
        base.ignored = std::move(notes);
        return AnswerBank::apply(base, checked.accepted, spec);
    }
    base.ignored = std::move(notes);
    return base;
}

// A missing file is not an error: it gives the default answers with no notes.
Intent load(const std::string& snapshotDir, const SpecData& spec) {
    FileRead r = readFile(path(snapshotDir));
    switch (r.state) {
    case FileState::missing: return Intent{};
    case FileState::unreadable: return notReadable();
    case FileState::parsed: break;
    }
    return parse(r.value, spec);
}

Intent loadBase(const std::string& snapshotDir, const SpecData& spec) {
    FileRead r = readFile(path(snapshotDir));
    switch (r.state) {
    case FileState::missing: return Intent{};
    case FileState::unreadable: return notReadable();
    case FileState::parsed: break;
    }
    // Dropping answers leaves only the top-level answers. A non-object is left as it is so that
    // parse notes it.
    if (r.value.is_object()) r.value.erase("answers");
    return parse(r.value, spec);
}

// Only accepted entries are returned. A missing or unreadable file, or one with no answers member,
// gives an empty map.
std::map<std::string, std::string> readAnswers(const std::string& snapshotDir, const SpecData& spec) {
    FileRead r = readFile(path(snapshotDir));
    if (r.state != FileState::parsed) return {};
    const json::Value* a = json::member(r.value, "answers");
    if (!a) return {};
    return AnswerBank::check(a, spec).accepted;
}

void writeAnswers(const std::string& snapshotDir, const std::map<std::string, std::string>& answers) {
    FileRead r = readFile(path(snapshotDir));
    // Other members of an existing object are kept. A file that is unreadable or not an object is
    // replaced by a fresh object, and its content is lost.
    json::Value obj = (r.state == FileState::parsed && r.value.is_object()) ? std::move(r.value) : json::Value::object();
    obj["v"] = std::int64_t{1};
    // An empty map removes the member rather than writing an empty object.
    if (answers.empty()) {
        obj.erase("answers");
    } else {
        json::Value a = json::Value::object();
        for (const auto& [q, o] : answers) a[q] = o;
        obj["answers"] = std::move(a);
    }
    writeText(snapshotDir, json::prettySorted(obj));
}

// The reverse of parse. The llm size and context are recovered only when a peak's label equals the
// text rebuilt here, and the first match returns. Otherwise the llm fields keep their defaults.
Answers answers(const Intent& intent) {
    Answers a;
    a.years = intent.years;
    a.typical = intent.typical;
    auto has = [&](const std::string& key) {
        for (const auto& p : intent.peaks)
            if (p.key == key) return true;
        return false;
    };
    a.docker = has("docker");
    a.xcode = has("xcode");
    a.android = has("android");
    a.video = has("video");
    for (const auto& p : intent.peaks) {
        if (p.key != "llm") continue;
        for (const auto& [label, tokens] : SpecData::contextTokens()) {
            if ("a local AI model (" + p.size + ", " + label + " context)" == p.label) {
                a.llmSize = p.size;
                a.llmContext = label;
                return a;
            }
        }
    }
    return a;
}

// Keys are written in a fixed order and the whole file is replaced, so any stored answers member
// is not kept. If the parse-back yields notes, SaveError lists them as "field: why" joined by "; "
// and nothing is written.
void save(const std::string& snapshotDir, const Answers& answers, const SpecData& spec) {
    auto boolText = [](bool b) { return std::string(b ? "true" : "false"); };
    std::vector<std::string> lines;
    lines.push_back("  \"v\": 1");
    lines.push_back("  \"years\": " + Fmt::i(answers.years));
    lines.push_back("  \"typical\": " + Fmt::jsonString(answers.typical));
    if (answers.llmSize)
        lines.push_back("  \"llm\": {\"size\": " + Fmt::jsonString(*answers.llmSize) +
                        ", \"context\": " + Fmt::jsonString(answers.llmContext) + "}");
    lines.push_back("  \"docker\": " + boolText(answers.docker));
    lines.push_back("  \"xcode\": " + boolText(answers.xcode));
    lines.push_back("  \"android\": " + boolText(answers.android));
    lines.push_back("  \"video\": " + boolText(answers.video));

    std::string text = "{\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += ",\n";
        text += lines[i];
    }
    text += "\n}\n";

    // A failed parse falls back to notReadable's single note, so it also throws SaveError.
    const auto back = json::parse(text);
    const Intent check = back ? parse(*back, spec) : notReadable();
    if (!check.ignored.empty()) {
        std::string description;
        for (std::size_t i = 0; i < check.ignored.size(); ++i) {
            if (i) description += "; ";
            description += check.ignored[i].field + ": " + check.ignored[i].why;
        }
        throw SaveError(description);
    }
    writeText(snapshotDir, text);
}

// Removes the answers file from the snapshot directory, after which load returns the default
// answers with no notes.
void clear(const std::string& snapshotDir) {
    ::unlink(path(snapshotDir).c_str());  // a missing file or any other error is ignored
}

}  // namespace hvl::IntentFile
