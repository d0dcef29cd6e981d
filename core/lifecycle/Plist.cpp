/*
 * Parses a restricted XML property list into a PlistValue tree and answers lookups on it. parse
 * first refuses oversized, binary, non-UTF-8 and control-character input, drops a byte order mark
 * and turns CR line ends into LF. It then runs Reader, a recursive-descent parser that throws
 * ParseError with a byte offset; parse turns that into "line N: why". readFile checks the size
 * through stat before reading, and programArguments pairs find with strings to pull out the
 * ProgramArguments array.
 */
#include "core/lifecycle/Plist.hpp"

#include <charconv>
#include <sys/stat.h>

#include "core/base/AtomicFile.hpp"
#include "core/base/Utf8.hpp"

namespace hvl {

const PlistValue* PlistValue::find(std::string_view key) const {
    // A linear scan over the entries in document order. Since the parser refuses duplicate keys,
    // the first match is the only one.
    if (kind != Kind::dict) return nullptr;
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

std::optional<std::vector<std::string>> PlistValue::strings() const {
    // All or nothing: a single non-string item, such as an integer, makes the whole result
    // nullopt. An empty array gives an empty vector, not nullopt.
    if (kind != Kind::array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const PlistValue& v : items) {
        if (v.kind != Kind::string) return std::nullopt;
        out.push_back(v.text);
    }
    return out;
}

namespace {

// This caps the recursion in value(). The root value is depth 1, so up to 512 nested levels are
// accepted, and deeper input fails instead of exhausting the stack.
constexpr int kMaxDepth = 512;

struct ParseError {
    // A byte offset into the normalised text that parse converts to a line number.
    std::size_t at;
    std::string why;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Names are ASCII only, so an element name with non-ASCII letters is refused as "expected an
// element name".
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A character XML 1.0 allows in a document.
bool isXmlChar(char32_t c) {
    // The ranges leave out the surrogates D800 to DFFF and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

class Reader {
public:
    // Reader keeps only a view; the string it reads must outlive it.
    explicit Reader(std::string_view s) : s_(s) {}

    PlistValue document() {
        // The XML declaration starts with "<?", so skipMisc skips it as a processing instruction,
        // together with comments and one DOCTYPE.
        skipMisc(true);
        Tag root = startTag();
        if (root.name != "plist") fail("the document is not a property list (root <" + root.name + ">)");
        if (root.selfClosing) fail("<plist> holds no value");
        // From here on no DOCTYPE is allowed; one inside the document falls through to startTag,
        // which refuses "<!".
        skipMisc(false);
        PlistValue v = value(1);
        skipMisc(false);
        endTag("plist");
        skipMisc(false);
        // Only white space, comments and processing instructions may follow </plist>; anything
        // else fails here.
        if (pos_ != s_.size()) fail("content after </plist>");
        return v;
    }

    // [[noreturn]] lets value() end in a call to fail without a return statement.
    [[noreturn]] void fail(const std::string& why) const { throw ParseError{pos_, why}; }

private:
    struct Tag {
        std::string name;
        bool selfClosing = false;
    };

    // substr clamps at the end, so near the end of the input the compared text is shorter and the
    // test is false.
    bool at(std::string_view lit) const { return s_.substr(pos_, lit.size()) == lit; }
    bool done() const { return pos_ >= s_.size(); }

    void skipSpace() {
        while (!done() && isSpace(s_[pos_])) ++pos_;
    }

    void skipPast(std::string_view terminator, const char* what) {
        // For an input ending "<!-- note" there is no "-->", and this fails with "unterminated
        // comment".
        std::size_t e = s_.find(terminator, pos_);
        if (e == std::string_view::npos) fail(std::string("unterminated ") + what);
        pos_ = e + terminator.size();
    }

    // Skips white space, comments and processing instructions; in the prolog also one document
    // type declaration.
    void skipMisc(bool prolog) {
        // Once a DOCTYPE is seen, a second one is no longer skipped: the loop returns and the next
        // startTag refuses the "<!".
        bool sawDoctype = false;
        for (;;) {
            skipSpace();
            if (at("<!--")) {
                pos_ += 4;
                skipPast("-->", "comment");
            } else if (at("<?")) {
                pos_ += 2;
                skipPast("?>", "processing instruction");
            } else if (prolog && !sawDoctype && at("<!DOCTYPE")) {
                doctype();
                sawDoctype = true;
            } else {
                return;
            }
        }
    }

    // <!DOCTYPE name PUBLIC "..." "..."> : skipped; an internal subset ("[") is refused, so the
    // document cannot define entities. The external identifier is never fetched.
    void doctype() {
        // Skips the nine characters of "<!DOCTYPE".
        pos_ += 9;
        char quote = 0;
        while (!done()) {
            char c = s_[pos_];
            // Inside quotes, "[", "<" and ">" are plain text, so a ">" within an identifier does
            // not end the declaration.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                fail("a document type declaration with an internal subset is not accepted");
            } else if (c == '<') {
                fail("malformed document type declaration");
            } else if (c == '>') {
                ++pos_;
                return;
            }
            ++pos_;
        }
        fail("unterminated document type declaration");
    }

    std::string name() {
        if (done() || !isNameStart(s_[pos_])) fail("expected an element name");
        std::size_t b = pos_;
        while (!done() && isNameChar(s_[pos_])) ++pos_;
        return std::string(s_.substr(b, pos_ - b));
    }

    Tag startTag() {
        // Where an element must start, this refuses end tags, comments, declarations and
        // processing instructions.
        if (!at("<") || at("</") || at("<!") || at("<?")) fail("expected an element");
        ++pos_;
        Tag t;
        t.name = name();
        for (;;) {
            // Each attribute must follow white space: in <a b='1'c='2'> the "c" comes right after
            // a quote and fails as a malformed tag.
            bool spaced = !done() && isSpace(s_[pos_]);
            skipSpace();
            if (done()) fail("unterminated tag <" + t.name + ">");
            if (at("/>")) {
                pos_ += 2;
                t.selfClosing = true;
                return t;
            }
            if (at(">")) {
                ++pos_;
                return t;
            }
            if (!spaced) fail("malformed tag <" + t.name + ">");
            // An attribute: name = "value" (values are checked, not used).
            name();
            skipSpace();
            if (!at("=")) fail("malformed attribute in <" + t.name + ">");
            ++pos_;
            skipSpace();
            if (done() || (s_[pos_] != '"' && s_[pos_] != '\'')) fail("unquoted attribute in <" + t.name + ">");
            char q = s_[pos_++];
            // The value ends at the next matching quote. A "<" inside is refused as XML requires,
            // while references inside values are not checked.
            std::size_t e = s_.find(q, pos_);
            if (e == std::string_view::npos) fail("unterminated attribute in <" + t.name + ">");
            if (s_.substr(pos_, e - pos_).find('<') != std::string_view::npos)
                fail("\"<\" inside an attribute of <" + t.name + ">");
            pos_ = e + 1;
        }
    }

    void endTag(const std::string& expected) {
        if (!at("</")) fail("expected </" + expected + ">");
        pos_ += 2;
        // The whole end tag is read before the names are compared, so the error names the element
        // actually found.
        std::string n = name();
        skipSpace();
        if (!at(">")) fail("malformed end tag </" + n + ">");
        ++pos_;
        if (n != expected) fail("</" + n + "> closes <" + expected + ">");
    }

    void reference(std::string& out) {
        std::size_t semi = s_.find(';', pos_);
        // pos_ is at "&", so at most eleven characters may sit before the ";". That is enough for
        // "&#x10FFFF;", and a long run of text with no ";" near is refused early.
        if (semi == std::string_view::npos || semi - pos_ > 12) fail("malformed reference");
        std::string_view ref = s_.substr(pos_ + 1, semi - pos_ - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            std::uint32_t cp = 0;
            std::from_chars_result r{};
            // Only a lowercase "x" marks hex: "&#65;" and "&#x41;" both give "A", while "&#X41;"
            // fails because "X41" is not decimal.
            const bool hex = ref[1] == 'x';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) fail("malformed character reference");
            // from_chars into a 32-bit value reports overflow, so "&#99999999999;" fails, and
            // "&#0;" fails the isXmlChar test.
            r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !isXmlChar(cp))
                fail("character reference to a character XML does not allow");
            utf8::append(out, static_cast<char32_t>(cp));
        } else {
            fail("unknown entity &" + std::string(ref) + ";");
        }
        pos_ = semi + 1;
    }

    // The text of an element whose start tag has been read, up to and including its end tag.
    std::string text(const std::string& element) {
        std::string out;
        for (;;) {
            if (done()) fail("unterminated <" + element + ">");
            char c = s_[pos_];
            // Comments and processing instructions inside text are dropped, so "a<!--x-->b" reads
            // as "ab". CDATA content is copied verbatim with no reference expansion.
            if (c == '<') {
                if (at("<![CDATA[")) {
                    pos_ += 9;
                    std::size_t e = s_.find("]]>", pos_);
                    if (e == std::string_view::npos) fail("unterminated CDATA section");
                    out.append(s_.substr(pos_, e - pos_));
                    pos_ = e + 3;
                } else if (at("<!--")) {
                    pos_ += 4;
                    skipPast("-->", "comment");
                } else if (at("<?")) {
                    pos_ += 2;
                    skipPast("?>", "processing instruction");
                } else if (at("</")) {
                    endTag(element);
                    return out;
                } else {
                    // Property-list text elements hold no child elements, so one here is an error.
                    fail("an element inside <" + element + ">");
                }
            } else if (c == '&') {
                reference(out);
            } else {
                out += c;
                ++pos_;
            }
        }
    }

    // Used only for booleans, integers and reals. Strings, dates and data keep their surrounding
    // white space.
    static std::string_view trim(std::string_view t) {
        while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
        while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
        return t;
    }

    PlistValue value(int depth) {
        if (depth > kMaxDepth) fail("nested deeper than 512 levels");
        // Remembered so that errors found after the body was read report the line of the element's
        // start tag.
        const std::size_t tagAt = pos_;
        Tag t = startTag();
        PlistValue v;
        if (t.name == "dict") {
            v.kind = PlistValue::Kind::dict;
            // <dict/> is an empty dictionary.
            if (t.selfClosing) return v;
            for (;;) {
                skipMisc(false);
                if (at("</")) {
                    endTag("dict");
                    return v;
                }
                const std::size_t keyAt = pos_;
                Tag k = startTag();
                if (k.name != "key") fail("expected <key> in <dict>, found <" + k.name + ">");
                // <key/> gives the empty key "", which is still checked for duplicates.
                std::string key = k.selfClosing ? std::string() : text("key");
                for (const auto& e : v.entries)
                    if (e.first == key) {
                        // The position goes back to the repeated key, so the reported line is the
                        // duplicate's, not the value's.
                        pos_ = keyAt;
                        fail("duplicate key \"" + key + "\"");
                    }
                skipMisc(false);
                // A key followed directly by an end tag, as in <key>a</key></dict>, is refused.
                if (at("</")) fail("key \"" + key + "\" has no value");
                v.entries.emplace_back(std::move(key), value(depth + 1));
            }
        }
        if (t.name == "array") {
            v.kind = PlistValue::Kind::array;
            if (t.selfClosing) return v;
            for (;;) {
                skipMisc(false);
                if (at("</")) {
                    endTag("array");
                    return v;
                }
                v.items.push_back(value(depth + 1));
            }
        }
        // Date and data texts are kept raw: neither is decoded or checked.
        if (t.name == "string" || t.name == "date" || t.name == "data") {
            v.kind = t.name == "string" ? PlistValue::Kind::string
                     : t.name == "date" ? PlistValue::Kind::date
                                        : PlistValue::Kind::data;
            v.text = t.selfClosing ? std::string() : text(t.name);
            return v;
        }
        if (t.name == "true" || t.name == "false") {
            v.kind = PlistValue::Kind::boolean;
            v.boolean = t.name == "true";
            // <true> </true> is accepted, while <true>x</true> is refused.
            if (!t.selfClosing && !trim(text(t.name)).empty()) fail("<" + t.name + "> holds text");
            return v;
        }
        if (t.name == "integer") {
            v.kind = PlistValue::Kind::integer;
            std::string body = t.selfClosing ? std::string() : text("integer");
            std::string_view n = trim(body);
            // from_chars rejects a leading "+", so it is dropped first: "+42" gives 42 and " -7 "
            // gives -7, while "0x10" fails because parsing stops after the "0".
            if (!n.empty() && n.front() == '+') n.remove_prefix(1);
            auto r = std::from_chars(n.data(), n.data() + n.size(), v.integer);
            if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size()) {
                pos_ = tagAt;
                fail("<integer> is not a whole number in range");
            }
            return v;
        }
        if (t.name == "real") {
            v.kind = PlistValue::Kind::real;
            std::string body = t.selfClosing ? std::string() : text("real");
            std::string_view n = trim(body);
            if (!n.empty() && n.front() == '+') n.remove_prefix(1);
            // For example "1.5e3" gives 1500. Text left over after the number, such as a trailing
            // "f", fails the end-pointer test.
            auto r = std::from_chars(n.data(), n.data() + n.size(), v.real);
            if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size()) {
                pos_ = tagAt;
                fail("<real> is not a number");
            }
            return v;
        }
        // Any other element, for instance <foo/>, is refused with the start tag's line.
        pos_ = tagAt;
        fail("unknown element <" + t.name + ">");
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

std::size_t lineOf(std::string_view s, std::size_t at) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at && i < s.size(); ++i)
        if (s[i] == '\n') ++line;
    return line;
}

std::string decimal(std::size_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<PlistValue> Plist::parse(std::string_view xml, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<PlistValue> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The size is checked before any scan, so an oversized input is refused without reading it
    // further.
    if (xml.size() > maxBytes) return refuse("the property list is larger than 1 MiB");
    // "bplist" opens a binary property list, which this text parser does not read.
    if (xml.substr(0, 6) == "bplist") return refuse("a binary property list is not accepted");
    if (!utf8::isValid(xml)) return refuse("the property list is not UTF-8 text");
    // The UTF-8 byte order mark is removed after validation, so offsets and line numbers below
    // refer to the text without it.
    if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);

    // Line ends as XML sees them (CR LF and a lone CR become LF); characters XML forbids refused.
    std::string text;
    text.reserve(xml.size());
    for (std::size_t i = 0; i < xml.size(); ++i) {
        char c = xml[i];
        if (c == '\r') {
            text += '\n';
            // "a\r\nb" and "a\rb" both become "a\nb".
            if (i + 1 < xml.size() && xml[i + 1] == '\n') ++i;
            continue;
        }
        // Multibyte UTF-8 bytes are all 0x80 or above, so this test touches only ASCII controls
        // other than tab and line feed.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
            return refuse("line " + decimal(lineOf(xml, i)) + ": a control character XML does not allow");
        text += c;
    }
    {
        // U+FFFE and U+FFFF are not XML characters either.
        std::size_t p = 0;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8. EF is never a continuation byte,
        // so each match starts a real character.
        while ((p = text.find("\xEF\xBF", p)) != std::string::npos) {
            if (p + 2 < text.size() && (text[p + 2] == '\xBE' || text[p + 2] == '\xBF'))
                return refuse("line " + decimal(lineOf(text, p)) + ": a character XML does not allow");
            p += 2;
        }
    }

    try {
        // The Reader views `text`, which stays alive until this return.
        Reader r(text);
        return r.document();
    } catch (const ParseError& e) {
        return refuse("line " + decimal(lineOf(text, e.at)) + ": " + e.why);
    }
}

std::optional<PlistValue> Plist::readFile(const std::filesystem::path& path, std::string* error) {
    struct stat st {};
    // Only a regular file's size is trusted here. Anything else is left to readRegularFile, and a
    // large file is refused without being read.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        if (error) *error = "the property list is larger than 1 MiB";
        return std::nullopt;
    }
    auto bytes = files::readRegularFile(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return parse(*bytes, error);
}

std::optional<std::vector<std::string>> Plist::programArguments(const PlistValue& document) {
    const PlistValue* args = document.find("ProgramArguments");
    // A missing key, or a document that is not a dictionary (find gives null), yields nullopt.
    if (!args) return std::nullopt;
    return args->strings();
}

}  // namespace hvl
