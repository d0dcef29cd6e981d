// Uninstall: remove the job (and the data, when asked), switch the login item off, tell the user,
// quit. And `ask`, through which the uninstall's alerts are shown or answered by a test answer.
#include <climits>
#include <filesystem>
#include <system_error>

#include "core/app/AppModel.hpp"
#include "core/lifecycle/Lifecycle.hpp"

namespace hvl {

void AppModel::uninstall(bool purge) {
    // Once per process: a second request while one runs (the menu stays usable during the
    // network wait) would race two purges and two final alerts.
    if (uninstalling_) return;
    uninstalling_ = true;

    auto share = share_;
    const std::filesystem::path shareFile = paths_.shareFile();
    setBusy(true);
    const AppPaths paths = paths_;
    auto launch = launch_;
    const double limit = env_.unshareTimeout;
    auto alive = self_;
    env_.executor->detach<Lifecycle::UninstallResult>(
        [paths, launch, purge, limit, share, shareFile] {
            return Lifecycle::uninstall(paths, *launch, purge, limit,
                                        [share, shareFile](std::stop_token stop) { return share->unshare(shareFile, stop); });
        },
        [alive](Lifecycle::UninstallResult result) {
            AppModel* model = *alive;
            if (!model) return;
            const auto status = model->loginItem_->status();
            const bool wasOn =
                status == ports::LoginItemStatus::enabled || status == ports::LoginItemStatus::requiresApproval;
            const ports::LoginOutcome outcome = model->switchLoginItem(false);
            // Said to be switched off only when switching it off worked.
            const bool switchedOff = wasOn && outcome.kind == ports::LoginOutcome::Kind::unregistered;
            model->setBusy(false);
            model->setNotice(Lifecycle::uninstallNotice(result, switchedOff));
            model->refresh();
            model->finishUninstall(model->notice_.value_or(""));
        });
}

void AppModel::finishUninstall(const std::string& notice) {
    env_.shell->activate();
    const ports::Alert alert{"Harrowvellin is uninstalled",
                             notice + " Harrowvellin quits now. You can also move the app itself to the Trash.",
                             {"Quit", "Move to Trash and Quit"}};
    std::optional<std::int64_t> testAnswer;
    if (options_.finishAnswer) testAnswer = *options_.finishAnswer == "trash" ? 1 : 0;
    const int response = ask(alert, testAnswer, "uninstalled");
    auto shell = env_.shell;
    if (response == ports::firstButton + 1) {
        shell->moveToTrash(env_.bundle.bundlePath, [shell](bool) { shell->terminate(); });
        return;
    }
    shell->terminate();
}

int AppModel::ask(const ports::Alert& alert, std::optional<std::int64_t> testAnswer, const std::string& name) {
    if (!sandbox() || !testAnswer) return env_.alerts->runModal(alert);
    if (options_.snapshotAlerts) {
        const std::filesystem::path folder(*options_.snapshotAlerts);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        env_.alerts->savePicture(alert, folder / ("alert-" + name + ".png"));  // a failure is ignored
    }
    const std::int64_t index = *testAnswer;
    const bool hasButton = index >= 0 && index < static_cast<std::int64_t>(alert.buttons.size());
    env_.diagnostics->line("alert '" + alert.message + "' answered: " +
                           (hasButton ? alert.buttons[static_cast<std::size_t>(index)] : std::string("?")));
    // 1000 + the index, kept within the range of the answer.
    if (index > INT_MAX - ports::firstButton) return INT_MAX;
    if (index < INT_MIN + ports::firstButton) return INT_MIN;
    return ports::firstButton + static_cast<int>(index);
}

}  // namespace hvl
