/*
 * Exercises the plist reader. parse turns XML text into a tree of PlistValue nodes, or returns
 * nothing and fills the reason string, and readFile reads from a path instead of text. The first
 * test feeds one document holding every value kind and checks the decoded text, numbers and entry
 * order. The second runs a table of documents that must all be refused, each with a non-empty
 * reason. The third checks which paths readFile accepts.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/Plist.hpp"
#include "support/TestSupport.hpp"

using hvl::Plist::parse;
using hvl::PlistValue;

TEST(Plist, ReadsEveryValueKind) {
    // The prologue, doctype and comment must be skipped, and the comment's angle brackets and
    // ampersand must not be read as markup.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<!-- a comment with <tags> & ampersands -->\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>s</key><string>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#65;&#x42; <![CDATA[<raw & text>]]></string>\n"
        "  <key>empty</key><string/>\n"
        "  <key>n</key><integer> -42 </integer>\n"
        "  <key>r</key><real>2.5</real>\n"
        "  <key>t</key><true/><key>f</key><false></false>\n"
        "  <key>d</key><date>2024-01-01T00:00:00Z</date>\n"
        "  <key>b</key><data>AAEC</data>\n"
        "  <key>a</key><array><string>x</string><array/><dict/></array>\n"
        "  <key>line</key><string>one\r\ntwo\rthree</string>\n"
        "</dict></plist>\n";
    std::string why;
    auto doc = parse(xml, &why);
    ASSERT_TRUE(doc) << why;
    // Named references, decimal and hex character references, and the CDATA section all end up in
    // one string, with the CDATA text kept literally, brackets and ampersand included.
    EXPECT_EQ(doc->find("s")->text, "a & b <c> \"d\" 'e' AB <raw & text>");
    EXPECT_EQ(doc->find("empty")->text, "");
    // Whitespace around the integer is trimmed before it is read.
    EXPECT_EQ(doc->find("n")->integer, -42);
    EXPECT_EQ(doc->find("r")->real, 2.5);
    EXPECT_TRUE(doc->find("t")->boolean);
    EXPECT_FALSE(doc->find("f")->boolean);
    EXPECT_EQ(doc->find("d")->kind, PlistValue::Kind::date);
    // Data contents come back as the raw text, not decoded.
    EXPECT_EQ(doc->find("b")->text, "AAEC");
    ASSERT_EQ(doc->find("a")->items.size(), 3u);
    EXPECT_FALSE(doc->find("a")->strings());  // not all strings
    // Both CRLF and a lone CR become a single LF, as XML line-end handling requires.
    EXPECT_EQ(doc->find("line")->text, "one\ntwo\nthree");
    EXPECT_EQ(doc->find("missing"), nullptr);
    EXPECT_EQ(doc->entries.front().first, "s");  // file order
}

TEST(Plist, RefusesMalformedAndHostileDocuments) {
    // 4200 spaces and no root element at all; this is the whitespace-only case at the end of the
    // table.
    const std::string deep = std::string(600 * 7, ' ');
    std::string nested;
    // 600 nested arrays is beyond the depth limit; the check after the loop shows that 500 still
    // parse.
    for (int i = 0; i < 600; ++i) nested += "<array>";
    for (int i = 0; i < 600; ++i) nested += "</array>";
    struct Case {
        const char* what;
        std::string xml;
    };
    // The two strings built with explicit lengths keep their embedded NUL bytes, which a plain
    // char pointer would cut off. The integer overflow case is one more than the largest signed
    // 64-bit value.
    const Case cases[] = {
        {"empty", ""},
        {"not XML", "Label = x"},
        {"binary plist", std::string("bplist00\xD1\x01\x02", 11)},
        {"no plist root", "<dict></dict>"},
        {"empty plist", "<plist/>"},
        {"two values", "<plist><string>a</string><string>b</string></plist>"},
        {"unclosed", "<plist><dict><key>a</key><string>x</string>"},
        {"mismatched end", "<plist><string>x</array></plist>"},
        {"unknown element", "<plist><script>x</script></plist>"},
        {"element inside string", "<plist><string>a<b/>c</string></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"duplicate key", "<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>"},
        {"unknown entity", "<plist><string>&nbsp;</string></plist>"},
        {"bare ampersand", "<plist><string>a & b</string></plist>"},
        {"reference to NUL", "<plist><string>&#0;</string></plist>"},
        {"reference to a surrogate", "<plist><string>&#xD800;</string></plist>"},
        {"huge reference", "<plist><string>&#99999999999;</string></plist>"},
        {"integer overflow", "<plist><integer>9223372036854775808</integer></plist>"},
        {"integer with letters", "<plist><integer>12a</integer></plist>"},
        {"empty integer", "<plist><integer/></plist>"},
        {"real that is not a number", "<plist><real>x</real></plist>"},
        {"text in true", "<plist><true>yes</true></plist>"},
        {"entity definitions", "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>"},
        {"invalid UTF-8", "<plist><string>\xC3\x28</string></plist>"},
        {"control character", std::string("<plist><string>a\x01</string></plist>")},
        {"NUL byte", std::string("<plist><string>a\0b</string></plist>", 35)},
        {"unterminated comment", "<plist><!-- x <string>a</string></plist>"},
        {"unterminated CDATA", "<plist><string><![CDATA[x</string></plist>"},
        {"content after the end", "<plist><true/></plist><plist><true/></plist>"},
        {"unquoted attribute", "<plist version=1.0><true/></plist>"},
        {"nested too deep", "<plist>" + nested + "</plist>"},
        {"larger than 1 MiB", "<plist><string>" + std::string(1u << 20, 'a') + "</string></plist>"},
        {"whitespace only", deep},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(parse(c.xml, &why)) << c.what;
        // A refusal must always come with a reason; an empty why would leave the caller nothing to
        // show.
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The limit is on depth, not on size: 500 levels are fine.
    std::string ok;
    for (int i = 0; i < 500; ++i) ok += "<array>";
    for (int i = 0; i < 500; ++i) ok += "</array>";
    EXPECT_TRUE(parse("<plist>" + ok + "</plist>"));
}

TEST(Plist, ReadFileRefusesWhatIsNotARegularFile) {
    hvltest::TempDir tmp;
    hvltest::writeFile(tmp / "ok.plist", "<plist><true/></plist>");
    EXPECT_TRUE(hvl::Plist::readFile(tmp / "ok.plist"));
    // A missing path, a folder and a link whose target does not exist are all refused.
    EXPECT_FALSE(hvl::Plist::readFile(tmp / "missing.plist"));
    EXPECT_FALSE(hvl::Plist::readFile(tmp.path()));
    std::filesystem::create_symlink(tmp / "nowhere", tmp / "dangling.plist");
    EXPECT_FALSE(hvl::Plist::readFile(tmp / "dangling.plist"));
}
