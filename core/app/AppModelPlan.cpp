// Plan-ahead actions: prepare a question session in the background, close it, save the answers.
#include <memory>
#include <variant>

#include "core/app/AppModel.hpp"
#include "core/app/ErrorText.hpp"
#include "core/app/PlanSession.hpp"
#include "core/engine/IntentFile.hpp"
#include "core/plan/Detectors.hpp"
#include "core/plan/QContext.hpp"
#include "core/report/ReportService.hpp"

namespace hvl {

namespace {

// The preparation's result, carried back to the GUI thread.
struct PlanBox {
    // Built on the background thread and moved into a PlanSession on the GUI thread.
    std::unique_ptr<Configurator> configurator;
    SpecData spec;
};

using Prepared = std::variant<PlanBox, std::string>;  // a session, or the error's description

// Returned as the error text whenever the evaluation gives nothing to plan against.
const char* const noVerdict =
    "There is no verdict yet, so there is nothing to plan against. Let it measure a little longer.";

// Runs on the executor; every exception becomes its description, so the callback always gets
// either a box or a text. It returns noVerdict when there is no verdict, the verdict has no parsed
// machine, or the catalog has no spec.
Prepared preparePlan(const AppResources& resources, const std::string& dir) {
    try {
        const Catalog catalog = resources.loadCatalog();
        const ReportService::Evaluation evaluation = ReportService::evaluate(dir, "", catalog);
        const auto* found = evaluation.verdict();
        if (!found || !found->parse.machine || !catalog.spec) return std::string(noVerdict);
        const SpecData& spec = *catalog.spec;
        // The base intent, the detections from the captures and installed RAM, and the saved
        // answers all come from the snapshot folder's data, so the configurator starts from
        // earlier answers.
        Intent intent = IntentFile::loadBase(dir, spec);
        auto detections = Detectors::detect(found->parse.captures, found->verdict.ramInstalledGB, spec);
        auto ctx = std::make_shared<QContext>(found->parse.captures, *found->parse.machine, std::move(intent),
                                              std::move(detections), "app");
        const auto answers = IntentFile::readAnswers(dir, spec);
        auto configurator = std::make_unique<Configurator>(ctx, spec, answers);
        return PlanBox{std::move(configurator), spec};
    } catch (...) {
        return ErrorText::describe(std::current_exception());
    }
}

}  // namespace

// Without resources, the phase fails at once and no background work starts.
void AppModel::beginPlan() {
    if (!resources_) {
        setPlanPhase({PlanPhase::Kind::failed, nullptr, "The app is missing its report files. Reinstall Harrowvellin."});
        return;
    }
    setPlanPhase({PlanPhase::Kind::loading, nullptr, {}});
    // Results arrive whenever they are ready, also after the window closed; only one overtaken by
    // a newer preparation is dropped, so an older session never replaces a newer one.
    const std::uint64_t generation = ++planGeneration_;
    // Copies are taken so the background work never reads the model.
    const AppResources resources = *resources_;
    const std::string dir = paths_.snapshotDir().string();
    // The callback reads *alive, which is null once the model is gone, so a late result is
    // dropped.
    auto alive = self_;
    env_.executor->detach<Prepared>([resources, dir] { return preparePlan(resources, dir); },
                                    [alive, generation](Prepared result) {
                                        AppModel* model = *alive;
                                        if (!model || generation != model->planGeneration_) return;
                                        if (auto* box = std::get_if<PlanBox>(&result)) {
                                            auto session = std::make_shared<PlanSession>(std::move(box->configurator),
                                                                                         std::move(box->spec));
                                            model->setPlanPhase({PlanPhase::Kind::ready, std::move(session), {}});
                                        } else {
                                            model->setPlanPhase(
                                                {PlanPhase::Kind::failed, nullptr, std::get<std::string>(result)});
                                        }
                                    });
}

// planGeneration_ is left unchanged, so a preparation still running sets its phase when it
// arrives.
void AppModel::closePlan() {
    setPlanPhase({PlanPhase::Kind::idle, nullptr, {}});
    env_.shell->closeWindowsTitled("Plan ahead");
}

// If writing fails, the plan stays open with a notice and the report is not opened; on success the
// plan closes and then the report opens.
void AppModel::finishPlan(const std::map<std::string, std::string>& answers) {
    try {
        IntentFile::writeAnswers(paths_.snapshotDir().string(), answers);
    } catch (...) {
        setNotice("Could not save your answers: " + ErrorText::sentence(std::current_exception()));
        return;
    }
    closePlan();
    openReport();
}

}  // namespace hvl
