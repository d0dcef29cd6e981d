#pragma once
// What the benchmarks share: the raw read they compare against, and the printed comparison.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/readings/Parse.hpp"
#include "core/spec/Fmt.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace hvlbench {

// A generated readings folder in a fresh temporary folder, removed at exit: `dir` is the data
// folder, `files` every reading file in the order the parser will read them.
struct ReadingsFolder {
    std::filesystem::path root;
    std::filesystem::path dir;
    std::vector<std::string> files;

    explicit ReadingsFolder(const hvl::fixtures::Options& options) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hvl-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        dir = root / "data";
        hvl::fixtures::write(dir, options);
        for (const auto& ref : hvl::Parse::captureFiles(dir.string()))
            files.push_back((dir / ref.dir / ref.file).string());
    }
    ~ReadingsFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    ReadingsFolder(const ReadingsFolder&) = delete;
    ReadingsFolder& operator=(const ReadingsFolder&) = delete;
};

// Reads a whole file with plain system calls: the least any reader of the folder must do.
inline std::size_t readRaw(const std::string& path, std::string& buf) {
    buf.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return buf.size();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times `rounds` passes of the raw read and of the work, alternating, so that both see the same
// load on the machine; milliseconds per pass.
struct Alternated {
    std::vector<double> rawMs, workMs;
};

template <class Raw, class Work>
Alternated alternate(int rounds, Raw raw, Work work) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    Alternated a;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        raw();
        const auto t1 = Clock::now();
        work();
        const auto t2 = Clock::now();
        a.rawMs.push_back(ms(t1 - t0));
        a.workMs.push_back(ms(t2 - t1));
    }
    return a;
}

// Reads every file raw; the byte count keeps the reads from being optimised away.
inline std::size_t readAll(const std::vector<std::string>& paths) {
    static thread_local std::string buf;
    std::size_t bytes = 0;
    for (const auto& p : paths) bytes += readRaw(p, buf);
    return bytes;
}

// Prints the medians and best times of the measured work and of the raw read, timed in
// alternating passes, and their ratios against the target.
inline void printComparison(const std::string& what, const std::vector<double>& ms,
                            const std::vector<double>& rawMs, double target) {
    using hvl::Fmt::f;
    const double work = median(ms), raw = median(rawMs);
    const double workMin = *std::min_element(ms.begin(), ms.end());
    const double rawMin = *std::min_element(rawMs.begin(), rawMs.end());
    std::string label = what + ":";
    label.resize(std::max<std::size_t>(label.size(), 10), ' ');
    std::cout << label << "median " << f(work, 3) << " ms, best " << f(workMin, 3) << " ms\n"
              << "raw read: median " << f(raw, 3) << " ms, best " << f(rawMin, 3) << " ms\n"
              << "ratio " << what << " / raw read: " << f(work / raw, 2) << " (medians), " << f(workMin / rawMin, 2)
              << " (best) - target <= " << f(target, 2) << "\n";
}

}  // namespace hvlbench
