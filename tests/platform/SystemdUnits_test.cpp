/*
 * Tests SystemdUnits, which turns a JobUnit into a user service and timer. The generated text is
 * compared with golden files. A home folder full of awkward characters is read back through the
 * UnitSyntax parsers and checked by systemd-analyze when it is installed. The escaping of exec
 * words, environment words and paths is checked from a table. Jobs that units cannot express must
 * be refused, and a unit of the same name that SystemdUnits did not write is never changed or
 * removed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/PlatformEnv.hpp"
#include "platform/Process.hpp"
#include "platform/SystemdUnits.hpp"
#include "platform/UnitFixtures.hpp"
#include "platform/UnitSyntax.hpp"

using namespace hvl::platform;
using namespace std::chrono_literals;
using hvltest::PlatformEnv;
using hvltest::readFile;
using hvltest::writeFile;

namespace {

// Golden files live in the platform subfolder of the test fixtures.
std::filesystem::path golden(const std::string& name) { return hvltest::fixturesDir() / "platform" / name; }

// The golden file's text; with HVL_UPDATE_GOLDEN set, the file is written from `actual` first.
std::string expected(const std::string& name, const std::string& actual) {
    // In that mode the file has just been written from actual, so the comparison cannot fail
    // during that run.
    if (std::getenv("HVL_UPDATE_GOLDEN")) writeFile(golden(name), actual);
    return readFile(golden(name));
}

// systemd-analyze verify --user over the files; its whole output (empty when it accepts them
// without a word). Nothing when systemd-analyze is not installed.
std::optional<std::string> verify(const std::vector<std::filesystem::path>& files) {
    std::string tool;
    // Either location is enough; when both exist, the later one is used.
    for (const char* p : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"})
        if (::access(p, X_OK) == 0) tool = p;
    if (tool.empty()) return std::nullopt;
    std::vector<std::string> args{"verify", "--user"};
    for (const auto& f : files) args.push_back(f.string());
    auto r = runProgram(tool, args, 60s);
    // Status and output are joined into one string so a failure shows both. Only "exit 0" with no
    // output counts as accepted.
    return "exit " + std::to_string(r.status) + (r.output.empty() ? "" : ": " + r.output);
}

}  // namespace

TEST(SystemdUnits, JobFileAndAgentUnitsMatchTheGoldenFiles) {
    const auto job = hvltest::jobFileUnit("/home/ann", "/home/ann/Applications/Harrowvellin.app");
    EXPECT_EQ(SystemdUnits::serviceText(job), expected("job-file.service", SystemdUnits::serviceText(job)));
    EXPECT_EQ(SystemdUnits::timerText(job), expected("job-file.timer", SystemdUnits::timerText(job)));
    const auto agent = hvltest::agentUnit("/home/ann/Applications/Harrowvellin.app");
    EXPECT_EQ(SystemdUnits::serviceText(agent), expected("agent.service", SystemdUnits::serviceText(agent)));
    EXPECT_EQ(SystemdUnits::timerText(agent), expected("agent.timer", SystemdUnits::timerText(agent)));
}

TEST(SystemdUnits, AwkwardHomeSurvivesTheRoundTripAndSystemdAcceptsTheUnits) {
    PlatformEnv env;
    // A home with spaces, "$", "%", quotes, a backslash and a specifier-like "%h".
    const std::string home = (env.root() / "my home $USER 100% \"q\" 'a' back\\slash %h").string();
    // The job-file unit's log path lies in this folder.
    std::filesystem::create_directories(home + "/MacBook-Quorrel");
    const std::string bundle = home + "/Applications/Harrowvellin.app";
    // An executable file at the agent's program path, so its ExecStart points at something that
    // exists.
    writeFile(bundle + "/Contents/MacOS/Harrowvellin", "#!/bin/sh\n");
    std::filesystem::permissions(bundle + "/Contents/MacOS/Harrowvellin", std::filesystem::perms::owner_all);

    // Both jobs use the same label, so each pass reads, verifies and then removes the same two
    // files.
    for (const auto& job : {hvltest::jobFileUnit(home, bundle), hvltest::agentUnit(bundle)}) {
        SystemdUnits::write(job);
        const std::string service = readFile(env.unitFolder() / "com.harrowvellin.capture.service");
        const std::string timer = readFile(env.unitFolder() / "com.harrowvellin.capture.timer");

        auto exec = hvltest::execWords(*hvltest::unitValue(service, "ExecStart"));
        ASSERT_TRUE(exec);
        // The agent's program path holds quotes and a backslash, so it starts through env.
        std::vector<std::string> want{"/usr/bin/env"};
        // With exactEnvironment, env -i clears the inherited environment and takes each assignment
        // as its own word before the program.
        if (job.exactEnvironment) {
            want.push_back("-i");
            for (const auto& [n, v] : job.environment) want.push_back(n + "=" + v);
        }
        want.insert(want.end(), job.arguments.begin(), job.arguments.end());
        EXPECT_EQ(*exec, want);

        auto envLines = hvltest::unitValues(service, "Environment");
        ASSERT_EQ(envLines.size(), job.environment.size());
        // Environment= lines appear in the job's order, one quoted assignment per line.
        for (std::size_t i = 0; i < envLines.size(); ++i)
            EXPECT_EQ(hvltest::environmentAssignment(envLines[i]),
                      job.environment[i].first + "=" + job.environment[i].second);
        if (!job.standardOutPath.empty()) {
            // systemd's append: prefix is part of the value, so the log is appended to and not
            // replaced.
            EXPECT_EQ(hvltest::pathFromValue(*hvltest::unitValue(service, "StandardOutput")),
                      "append:" + job.standardOutPath);
            EXPECT_EQ(hvltest::pathFromValue(*hvltest::unitValue(service, "ConditionPathExists")), job.requiresPath);
        }
        // The job read back from the written files must equal the job that was written.
        EXPECT_EQ(SystemdUnits::readOwn(job.label), job);

        auto verdict = verify({env.unitFolder() / "com.harrowvellin.capture.service",
                               env.unitFolder() / "com.harrowvellin.capture.timer"});
        // A missing systemd-analyze is reported and does not fail the test, so machines without
        // systemd still pass.
        if (!verdict) {
            std::cerr << "systemd-analyze is not installed; verification skipped\n";
        } else {
            EXPECT_EQ(*verdict, "exit 0") << service << timer;
        }
        EXPECT_TRUE(SystemdUnits::removeOwn(job.label));
    }
}

TEST(SystemdUnits, EscapingTable) {
    // Each row gives an input with its expected ExecStart word, its Environment= word for key K
    // and its path value; a null path means the input is not checked as a path. For example,
    // "$HOME" becomes "$$HOME" as an exec word but stays as it is in Environment=, while "100%"
    // has its % doubled in all three.
    struct Case { const char* in; const char* exec; const char* envValue; const char* path; };
    const Case cases[] = {
        {"plain", "\"plain\"", "\"K=plain\"", "plain"},
        {"a b", "\"a b\"", "\"K=a b\"", "a b"},
        {"$HOME", "\"$$HOME\"", "\"K=$HOME\"", "$HOME"},
        {"100%", "\"100%%\"", "\"K=100%%\"", "100%%"},
        {"%h", "\"%%h\"", "\"K=%%h\"", "%%h"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"K=say \\\"hi\\\"\"", "say \"hi\""},
        {"it's", "\"it's\"", "\"K=it's\"", "it's"},
        {"back\\slash", "\"back\\\\slash\"", "\"K=back\\\\slash\"", "back\\slash"},
        {"two\nlines", "\"two\\nlines\"", "\"K=two\\nlines\"", nullptr},
        {";", "\\;", "\"K=;\"", ";"},
        {"", "\"\"", "\"K=\"", ""},
    };
    // The lone ";" row expects \; because a bare ; word would be read as a separator, and the
    // empty string still needs a quoted "" word.
    for (const auto& c : cases) {
        EXPECT_EQ(SystemdUnits::execWord(c.in), c.exec) << c.in;
        EXPECT_EQ(SystemdUnits::environmentWord("K", c.in), c.envValue) << c.in;
        if (c.path) {
            EXPECT_EQ(SystemdUnits::pathValue(c.in), c.path) << c.in;
        }
        // Each exec word is parsed back behind a program word and must give the original string
        // again, so the table and the parser agree.
        auto back = hvltest::execWords("\"/p\" " + std::string(c.exec));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, (std::vector<std::string>{"/p", c.in}));
    }
    // The program word doubles % but leaves $ single, unlike the argument words.
    EXPECT_EQ(SystemdUnits::programWord("/a b/$x/100%/p"), "\"/a b/$x/100%%/p\"");
}

TEST(SystemdUnits, JobsThatUnitsCannotExpressAreRefused) {
    PlatformEnv env;
    auto base = hvltest::jobFileUnit("/home/ann", "/opt/Harrowvellin.app");
    // Copies the valid base job and applies one change, so each bad job differs from a working one
    // in a single respect.
    auto with = [&](auto change) {
        auto j = base;
        change(j);
        return j;
    };
    // A leading - on the program is read by systemd as a prefix. The last entry has neither an
    // interval nor a run at load.
    const JobUnit bad[] = {
        with([](JobUnit& j) { j.label = "has space"; }),
        with([](JobUnit& j) { j.label = "a/b"; }),
        with([](JobUnit& j) { j.label = ""; }),
        with([](JobUnit& j) { j.arguments = {}; }),
        with([](JobUnit& j) { j.arguments = {"bash", "-c", "x"}; }),
        with([](JobUnit& j) { j.arguments[0] = "-/bin/bash"; }),
        with([](JobUnit& j) { j.arguments[0] = "/opt/a=b/bash"; }),  // would be taken for an assignment
        with([](JobUnit& j) { j.standardOutPath = "/home/ann/log\nExecStart=/bin/evil"; }),
        with([](JobUnit& j) { j.requiresPath = "relative.plist"; }),
        with([](JobUnit& j) { j.standardErrorPath = "/home/ann/log "; }),
        with([](JobUnit& j) { j.environment.push_back({"A=B", "c"}); }),
        with([](JobUnit& j) { j.arguments.push_back("\xff\xfe"); }),
        with([](JobUnit& j) { j.startInterval = 0; j.runAtLoad = false; }),
    };
    for (const auto& j : bad) {
        EXPECT_THROW(SystemdUnits::serviceText(j), UnitError);
        EXPECT_THROW(SystemdUnits::write(j), UnitError);
    }
    // Refused jobs must leave nothing behind, not even a partial service file.
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / "com.harrowvellin.capture.service"));
    // A newline inside an argument is fine: it is written as an escape.
    auto multi = with([](JobUnit& j) { j.arguments.push_back("a\nb"); });
    EXPECT_NO_THROW(SystemdUnits::write(multi));
}

TEST(SystemdUnits, AForeignUnitIsNeverTouched) {
    PlatformEnv env;
    const auto job = hvltest::jobFileUnit("/home/ann", "/opt/Harrowvellin.app");
    // Before anything is written, the label counts as unused.
    EXPECT_EQ(SystemdUnits::presence(job.label), SystemdUnits::Presence::none);
    const std::string foreign = "[Service]\nExecStart=/usr/bin/quorrel measure\n";
    writeFile(env.unitFolder() / "com.harrowvellin.capture.service", foreign);
    EXPECT_EQ(SystemdUnits::presence(job.label), SystemdUnits::Presence::foreign);
    // A foreign service blocks writing, removing and reading, and the timer must not be created
    // either.
    EXPECT_THROW(SystemdUnits::write(job), UnitError);
    EXPECT_FALSE(SystemdUnits::removeOwn(job.label));
    EXPECT_FALSE(SystemdUnits::readOwn(job.label));
    EXPECT_EQ(readFile(env.unitFolder() / "com.harrowvellin.capture.service"), foreign);
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / "com.harrowvellin.capture.timer"));

    // Our units beside a foreign timer: the name is taken.
    std::filesystem::remove(env.unitFolder() / "com.harrowvellin.capture.service");
    SystemdUnits::write(job);
    EXPECT_EQ(SystemdUnits::presence(job.label), SystemdUnits::Presence::ours);
    writeFile(env.unitFolder() / "com.harrowvellin.capture.timer", "[Timer]\nOnCalendar=daily\n");
    // A foreign file under either unit name makes the whole label foreign.
    EXPECT_EQ(SystemdUnits::presence(job.label), SystemdUnits::Presence::foreign);
    // removeOwn still reports success after deleting only the service it wrote.
    EXPECT_TRUE(SystemdUnits::removeOwn(job.label));  // our service goes, their timer stays
    EXPECT_TRUE(std::filesystem::exists(env.unitFolder() / "com.harrowvellin.capture.timer"));

    // A unit of that name in the user's data folder is another program's too.
    std::filesystem::remove(env.unitFolder() / "com.harrowvellin.capture.timer");
    // The systemd/user folder under XDG_DATA_HOME, which PlatformEnv sets to home/.local/share,
    // also counts when the name is checked.
    writeFile(env.home() / ".local/share/systemd/user/com.harrowvellin.capture.timer", "[Timer]\n");
    EXPECT_EQ(SystemdUnits::presence(job.label), SystemdUnits::Presence::foreign);
}
