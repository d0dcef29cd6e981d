// Share and statistics actions: prepare what would be sent, send it on confirmation, delete the
// share link.
#include <optional>
#include <variant>

#include "core/app/AppModel.hpp"
#include "core/app/ErrorText.hpp"
#include "core/share/PublicStats.hpp"
#include "core/share/ShareClient.hpp"

namespace hvl {

namespace {

// Both parts are prepared in one run, and each holds either its value or its own error text.
struct SharePrepared {
    std::variant<SharePayload, std::string> payload;  // or the error's description
    std::variant<StatsMessage, std::string> stats;
};

// A catalog failure puts the same error into both parts. Otherwise each part's failure is caught
// separately, so a failed payload still allows the statistics, and the reverse.
SharePrepared prepareShareWork(const AppResources& resources, const std::filesystem::path& dir, std::int64_t retention) {
    Catalog catalog;
    try {
        catalog = resources.loadCatalog();
    } catch (...) {
        const std::string error = ErrorText::describe(std::current_exception());
        return {error, error};
    }
    // Placeholders, each replaced by a value or an error below.
    SharePrepared out{std::string(), std::string()};
    try {
        out.payload = ShareClient::prepare(dir, catalog, retention);
    } catch (...) {
        out.payload = ErrorText::describe(std::current_exception());
    }
    try {
        out.stats = PublicStats::prepare(dir, catalog);
    } catch (...) {
        out.stats = ErrorText::describe(std::current_exception());
    }
    return out;
}

}  // namespace

// The old payload, tick and outcome are cleared before preparing, so nothing from an earlier round
// shows while the new one loads.
void AppModel::beginShare() {
    setSharePhase(SharePhase::of(SharePhase::Kind::preparing));
    sharePayload_.reset();
    publish(Field::sharePayload);
    setStatsTicked(false);
    statsOutcome_.reset();
    publish(Field::statsOutcome);
    prepareShare();
}

// The retention is read at call time; the snapshot folder and a copy of the resources go to the
// background work.
void AppModel::prepareShare() {
    if (!resources_) {
        setSharePhase(SharePhase::failed("The app is missing its report files."));
        return;
    }
    const std::filesystem::path dir = paths_.snapshotDir();
    const std::int64_t retention = shareRetention_;
    setSharePhase(SharePhase::of(SharePhase::Kind::preparing));
    // Each preparation is tagged: one made for an earlier retention that answers late is dropped,
    // so the payload always matches the retention on screen.
    const std::uint64_t generation = ++shareGeneration_;
    const AppResources resources = *resources_;
    auto alive = self_;
    env_.executor->detach<SharePrepared>(
        [resources, dir, retention] { return prepareShareWork(resources, dir, retention); },
        [alive, generation](SharePrepared result) {
            AppModel* model = *alive;
            // A result is dropped when the model is gone or a later prepareShare has started.
            if (!model || generation != model->shareGeneration_) return;
            // Both statistics fields are published on either branch; a failure reads, for example,
            // "Public statistics cannot be offered: <description>.".
            if (auto* message = std::get_if<StatsMessage>(&result.stats)) {
                model->statsMessage_ = std::move(*message);
                model->statsUnavailable_.reset();
            } else {
                model->statsMessage_.reset();
                model->statsUnavailable_ =
                    "Public statistics cannot be offered: " + std::get<std::string>(result.stats) + ".";
            }
            model->publish(Field::statsMessage);
            model->publish(Field::statsUnavailable);
            // The phase becomes ready only with a payload; without one, the old payload is cleared
            // and the phase fails.
            if (auto* payload = std::get_if<SharePayload>(&result.payload)) {
                model->sharePayload_ = std::move(*payload);
                model->publish(Field::sharePayload);
                model->setSharePhase(SharePhase::of(SharePhase::Kind::ready));
            } else {
                model->sharePayload_.reset();
                model->publish(Field::sharePayload);
                model->setSharePhase(
                    SharePhase::failed("Nothing to share: " + std::get<std::string>(result.payload) + "."));
            }
        });
}

void AppModel::confirmShare() {
    // A click outside ready, including a second one while sending, does nothing, because the phase
    // leaves ready first.
    if (!sharePayload_ || sharePhase_.kind != SharePhase::Kind::ready) return;
    setSharePhase(SharePhase::of(SharePhase::Kind::sending));
    struct Sent {
        ShareOutcome report;
        std::optional<StatsOutcome> statistics;
    };
    // The payload, statistics and tick are captured as they are at confirmation; later changes on
    // screen do not affect this send.
    auto share = share_;
    const SharePayload payload = *sharePayload_;
    const std::optional<StatsMessage> stats = statsMessage_;
    const bool ticked = statsTicked_;
    auto alive = self_;
    env_.executor->detach<Sent>(
        [share, payload, stats, ticked] {
            Sent sent{share->share(payload), std::nullopt};
            // The ticked contribution goes out whatever became of the share.
            if (ticked && stats) sent.statistics = share->contribute(*stats);
            return sent;
        },
        [alive](Sent sent) {
            AppModel* model = *alive;
            if (!model) return;
            // Without a ticked contribution this is nullopt, which clears any earlier outcome.
            model->statsOutcome_ = sent.statistics;
            model->publish(Field::statsOutcome);
            switch (sent.report.kind) {
                case ShareOutcome::Kind::shared:
                    // A save failure only adds a notice; the phase still becomes done with the
                    // record.
                    try {
                        ShareClient::save(sent.report.record, model->paths_.shareFile());
                    } catch (...) {
                        model->setNotice("Shared, but the delete link could not be saved: " +
                                         ErrorText::sentence(std::current_exception()));
                    }
                    model->setSharePhase(SharePhase::done(sent.report.record));
                    break;
                case ShareOutcome::Kind::failed:
                    model->setSharePhase(
                        SharePhase::failed("Not shared: " + sent.report.message + ". Nothing was stored."));
                    break;
                case ShareOutcome::Kind::notEnabled:
                    model->setSharePhase(SharePhase::of(SharePhase::Kind::notEnabled));
                    break;
            }
            model->refresh();
        });
}

// A default stop_token can never be stopped, so the unshare runs to its end. A null result means
// success; otherwise its message becomes the notice.
void AppModel::deleteSharedLink() {
    auto share = share_;
    const std::filesystem::path file = paths_.shareFile();
    auto alive = self_;
    env_.executor->detach<std::optional<std::string>>(
        [share, file] { return share->unshare(file, std::stop_token()); },
        [alive](std::optional<std::string> message) {
            AppModel* model = *alive;
            if (!model) return;
            model->setNotice(message ? *message : std::string("Deleted. The link no longer works."));
            model->refresh();
        });
}

// The outcome is cleared first; without resources the phase fails at once. Otherwise only the
// statistics message is prepared, with no share payload.
void AppModel::beginContribute() {
    setContributePhase(ContributePhase::of(ContributePhase::Kind::preparing));
    statsOutcome_.reset();
    publish(Field::statsOutcome);
    if (!resources_) {
        setContributePhase(ContributePhase::failed("The app is missing its report files."));
        return;
    }
    const std::filesystem::path dir = paths_.snapshotDir();
    const AppResources resources = *resources_;
    using Result = std::variant<StatsMessage, std::string>;
    auto alive = self_;
    env_.executor->detach<Result>(
        [resources, dir]() -> Result {
            try {
                return PublicStats::prepare(dir, resources.loadCatalog());
            } catch (...) {
                return ErrorText::describe(std::current_exception());
            }
        },
        [alive](Result result) {
            AppModel* model = *alive;
            if (!model) return;
            if (auto* message = std::get_if<StatsMessage>(&result)) {
                model->statsMessage_ = std::move(*message);
                model->publish(Field::statsMessage);
                model->setContributePhase(ContributePhase::of(ContributePhase::Kind::ready));
            } else {
                model->statsMessage_.reset();
                model->publish(Field::statsMessage);
                model->setContributePhase(
                    ContributePhase::failed("Nothing to contribute: " + std::get<std::string>(result) + "."));
            }
        });
}

// Same guard as confirmShare: it acts only when ready and a message exists.
void AppModel::confirmContribute() {
    if (!statsMessage_ || contributePhase_.kind != ContributePhase::Kind::ready) return;
    setContributePhase(ContributePhase::of(ContributePhase::Kind::sending));
    auto share = share_;
    const StatsMessage message = *statsMessage_;
    auto alive = self_;
    env_.executor->detach<StatsOutcome>([share, message] { return share->contribute(message); },
                                        [alive](StatsOutcome outcome) {
                                            AppModel* model = *alive;
                                            if (!model) return;
                                            // The outcome is kept both in statsOutcome_ and inside
                                            // the done phase.
                                            model->statsOutcome_ = outcome;
                                            model->publish(Field::statsOutcome);
                                            model->setContributePhase(ContributePhase::done(outcome));
                                        });
}

}  // namespace hvl
