// hvl-report: writes report.html, verdict.txt and verdict-card.svg for a readings folder, with the
// catalogue, stylesheet and spec files of this source tree.
//
//   hvl-report READINGS_DIR OUT_DIR
//
// Store links follow the region and language of the locale environment (LC_ALL, then LC_MONETARY or
// LC_MESSAGES, then LANG). Prints the run's "reco: " lines. Exit status: 0 when a verdict was written, 1 when there is no
// verdict (only the no-verdict report.html was written), 2 on an error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <string>

#include "core/base/Text.hpp"

#include "core/report/AppResources.hpp"
#include "core/report/ReportService.hpp"
#include "core/report/StoreLink.hpp"

namespace {

void line(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
    std::fputc('\n', to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]).empty() || std::string(argv[2]).empty()) {
        line(stderr, "usage: hvl-report READINGS_DIR OUT_DIR");
        return 2;
    }
    const std::string readings = argv[1];
    const std::string out = argv[2];
    // Past a file-size limit (ulimit -f) a write then fails with an error instead of ending the
    // program, so the atomic write removes its temporary file and the error is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    if (DIR* d = ::opendir(readings.c_str())) {
        ::closedir(d);
    } else {
        const int err = errno;
        line(stderr, "hvl: hvl-report: cannot list READINGS_DIR " + hvl::text::oneLine(readings) + ": " +
                         std::strerror(err));
        return 2;
    }
    try {
        const hvl::AppResources resources = hvl::AppResources::repo(HVL_SOURCE_ROOT);
        const hvl::StoreLink::LocaleCodes locale = hvl::StoreLink::localeCodesFromEnvironment();
        const hvl::ReportOutcome outcome = hvl::ReportService::generate(
            readings, out, resources, "", hvl::ReportHTML::ShareHint::terminal, false, locale.region, locale.language);
        for (const std::string& l : outcome.log) line(stdout, l);
        if (!outcome.verdictWritten) {
            line(stdout, "No verdict: " + hvl::text::oneLine(outcome.noVerdictReason.value_or("")) + ". Wrote " +
                             hvl::text::oneLine(outcome.reportURL.string()));
            return 1;
        }
        const std::string shown = hvl::text::oneLine(out);
        line(stdout, "Wrote " + hvl::text::oneLine(outcome.reportURL.string()) + ", " + shown + "/verdict.txt and " +
                         shown + "/verdict-card.svg");
        return 0;
    } catch (const std::exception& e) {
        line(stderr, "hvl: hvl-report: could not make the report: " + hvl::text::oneLine(e.what()));
        return 2;
    }
}
