#pragma once
// Small helpers shared by the test programs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hvltest {

// A fresh empty folder under the system's temporary folder, removed when the value goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
private:
    std::filesystem::path path_;
};

// A folder that refuses new files while the value lives, also for the superuser: read-only
// permission bits, and where they do not bind, the immutable attribute. `reason` is the system's
// text for the refusal ("Permission denied"), or nothing when neither binds on this machine.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::filesystem::path dir);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    std::optional<std::string> reason;
private:
    std::optional<std::string> refusal() const;
    bool setImmutable(bool on) const;
    std::filesystem::path dir_;
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& dir);

// Writes text to a file, creating its folders.
void writeFile(const std::filesystem::path& p, const std::string& text);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& p);

// True when the text holds "inf" or "nan" as a word of its own (a figure that is not finite).
bool hasNonFiniteWord(const std::string& text);

// The source tree and the folder of checked-in fixtures.
std::filesystem::path sourceDir();
std::filesystem::path fixturesDir();

// Switches the process to a decimal-comma locale; false when the machine has none.
bool useDecimalCommaLocale();
// Restores the C locale.
void restoreCLocale();

}  // namespace hvltest
