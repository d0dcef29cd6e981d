#pragma once
// What the benchmarks share: the raw read they compare against, and the printed comparison.
#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/spec/Fmt.hpp"

namespace hvlbench {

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
