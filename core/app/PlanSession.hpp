#pragma once
// What one plan-ahead window works on while it is open: the question session and the spec data,
// and what the window draws besides the question (the live ladder, the summary's headline and
// reason, a counter raised on every refresh). Observable: observers hear of every published change.
// Used on the GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/plan/Configurator.hpp"
#include "core/report/LadderData.hpp"
#include "core/spec/SpecData.hpp"

namespace hvl {

class PlanSession {
public:
    enum class Field { revision, ladder, headline, why };

    // Stores both, then refreshes once (so revision is 1 afterwards).
    PlanSession(std::unique_ptr<Configurator> configurator, SpecData spec);
    PlanSession(const PlanSession&) = delete;
    PlanSession& operator=(const PlanSession&) = delete;

    // The session the window moves through (select, next, skip, back, edit); refresh after a move.
    Configurator& configurator() { return *configurator_; }
    const SpecData& spec() const { return spec_; }
    std::int64_t revision() const { return revision_; }
    const std::optional<LadderData>& ladder() const { return ladder_; }
    const std::string& headline() const { return headline_; }
    const std::string& why() const { return why_; }

    // The ladder of the live verdict (none when it fails); on the summary the headline and reason
    // (kept as they were when that fails); then revision + 1.
    void refresh();

    using Observer = std::function<void(Field)>;
    int observe(Observer observer);
    void unobserve(int token);

private:
    void publish(Field field);

    std::unique_ptr<Configurator> configurator_;
    SpecData spec_;
    std::int64_t revision_ = 0;
    std::optional<LadderData> ladder_;
    std::string headline_;
    std::string why_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 0;
};

}  // namespace hvl
