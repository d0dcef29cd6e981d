/*
 * Adapts the platform layer to the model's port interfaces. Stored defaults become
 * ports::Settings, the location classifier and the app mover become ports::Installer, and a login
 * item control becomes ports::LoginItemSwitch, with enum values translated one to one in each
 * direction. fill() installs these into an AppEnvironment. Where the choice depends on a later
 * argument, such as the settings suite, the sandbox flag or the agent's paths, it installs a
 * factory instead of a finished object.
 */
#include "Harrowvellin/PlatformPorts.hpp"

#include "core/lifecycle/AppLocation.hpp"
#include "core/lifecycle/AppMover.hpp"
#include "core/lifecycle/LoginItem.hpp"
#include "platform/AgentLaunchControl.hpp"
#include "platform/AgentService.hpp"
#include "platform/SMLoginItem.hpp"
#include "platform/UserDefaults.hpp"

namespace hvl::platformports {
namespace {

// Typed access over UserDefaults; each getter yields a value only when the stored object holds
// exactly the type asked for.
class DefaultsSettings final : public ports::Settings {
 public:
  explicit DefaultsSettings(UserDefaults d) : d_(std::move(d)) {}

  template <class T>
  std::optional<T> get(const std::string& key) const {
    const auto v = d_.object(key);
    if (!v) return std::nullopt;
    // A type mismatch counts as absent: a key stored as an int64 reads as nullopt through getBool,
    // not as a converted value.
    if (const T* p = std::get_if<T>(&*v)) return *p;
    return std::nullopt;
  }
  std::optional<bool> getBool(const std::string& key) const override { return get<bool>(key); }
  std::optional<std::int64_t> getInt(const std::string& key) const override { return get<std::int64_t>(key); }
  std::optional<std::string> getBytes(const std::string& key) const override {
    const auto b = get<UserDefaults::Bytes>(key);
    if (!b) return std::nullopt;
    // The bytes are copied one for one into a std::string, and setBytes does the reverse.
    return std::string(b->begin(), b->end());
  }
  std::optional<double> getTime(const std::string& key) const override {
    const auto d = get<UserDefaults::Date>(key);
    if (!d) return std::nullopt;
    // Times are kept as seconds since 1970 in both directions.
    return d->secondsSince1970;
  }
  void setBool(const std::string& key, bool value) override { d_.set(key, value); }
  void setInt(const std::string& key, std::int64_t value) override { d_.set(key, value); }
  void setBytes(const std::string& key, const std::string& value) override {
    d_.set(key, UserDefaults::Bytes(value.begin(), value.end()));
  }
  void setTime(const std::string& key, double seconds) override { d_.set(key, UserDefaults::Date{seconds}); }
  void remove(const std::string& key) override { d_.remove(key); }

 private:
  UserDefaults d_;
};

ports::AppPlace placeOf(AppLocation l) {
  switch (l.kind) {
    case AppLocation::Kind::applications: return ports::AppPlace::applications;
    case AppLocation::Kind::translocated: return ports::AppPlace::translocated;
    case AppLocation::Kind::diskImage: return ports::AppPlace::diskImage;
    case AppLocation::Kind::downloads: return ports::AppPlace::downloads;
    case AppLocation::Kind::elsewhere: return ports::AppPlace::elsewhere;
  }
  // Reached only for a value outside the enum; such a value counts as elsewhere.
  return ports::AppPlace::elsewhere;
}

AppLocation locationOf(ports::AppPlace p) {
  switch (p) {
    case ports::AppPlace::applications: return AppLocation::Kind::applications;
    case ports::AppPlace::translocated: return AppLocation::Kind::translocated;
    case ports::AppPlace::diskImage: return AppLocation::Kind::diskImage;
    case ports::AppPlace::downloads: return AppLocation::Kind::downloads;
    case ports::AppPlace::elsewhere: return AppLocation::Kind::elsewhere;
  }
  // Same fallback in the other direction: an out-of-range place maps to elsewhere.
  return AppLocation::Kind::elsewhere;
}

class MoverInstaller final : public ports::Installer {
 public:
  ports::AppPlace classify(const std::filesystem::path& bundle, const std::filesystem::path& home) override {
    return placeOf(AppLocation::classify(bundle.string(), home.string()));
  }
  std::filesystem::path destination(const std::string& appName) override {
    return AppMover::destination(appName, fm_);
  }
  bool install(const std::filesystem::path& from, const std::filesystem::path& to, bool move) override {
    // True only when the mover reports an actual move. A copy, whether it was asked for or done
    // instead of a move, gives false.
    return AppMover::install(from, to, fm_, move ? MoveMethod::move : MoveMethod::copy).method == MoveMethod::move;
  }

 private:
  FileOps fm_;
};

class LoginSwitch final : public ports::LoginItemSwitch {
 public:
  explicit LoginSwitch(std::unique_ptr<LoginItemControl> control) : control_(std::move(control)) {}
  ports::LoginItemStatus status() override {
    switch (control_->status()) {
      case LoginItemStatus::enabled: return ports::LoginItemStatus::enabled;
      case LoginItemStatus::requiresApproval: return ports::LoginItemStatus::requiresApproval;
      case LoginItemStatus::notRegistered: return ports::LoginItemStatus::notRegistered;
      case LoginItemStatus::notFound: return ports::LoginItemStatus::notFound;
    }
    // Reached only for a status outside the enum, which is reported as not found.
    return ports::LoginItemStatus::notFound;
  }
  ports::LoginOutcome reconcile(bool wanted, ports::AppPlace place) override {
    const LoginItem::Outcome o = LoginItem::reconcile(wanted, locationOf(place), *control_);
    using K = ports::LoginOutcome::Kind;
    // Starts as unchanged, which is also the result for an outcome kind outside the switch. The
    // outcome's text passes through as it is.
    K kind = K::unchanged;
    switch (o.kind) {
      case LoginItem::Outcome::Kind::skipped: kind = K::skipped; break;
      case LoginItem::Outcome::Kind::failed: kind = K::failed; break;
      case LoginItem::Outcome::Kind::unchanged: kind = K::unchanged; break;
      case LoginItem::Outcome::Kind::registered: kind = K::registered; break;
      case LoginItem::Outcome::Kind::unregistered: kind = K::unregistered; break;
      case LoginItem::Outcome::Kind::needsApproval: kind = K::needsApproval; break;
    }
    return ports::LoginOutcome{kind, o.text};
  }

 private:
  std::unique_ptr<LoginItemControl> control_;
};

}  // namespace

void fill(AppEnvironment& env) {
  env.openSettings = [](const std::optional<std::string>& suite) -> std::shared_ptr<ports::Settings> {
    // No suite name opens the standard defaults. A named suite that cannot be opened gives a null
    // Settings, with no fallback.
    if (!suite) return std::make_shared<DefaultsSettings>(UserDefaults());
    auto d = UserDefaults::suite(*suite);
    if (!d) return nullptr;
    return std::make_shared<DefaultsSettings>(std::move(*d));
  };
  env.installer = std::make_shared<MoverInstaller>();
  const std::filesystem::path bundle = env.bundle.bundlePath;
  // The login item registers the executable inside the bundle: for bundle /opt/Harrowvellin and
  // executable Harrowvellin this is /opt/Harrowvellin/Contents/MacOS/Harrowvellin.
  const std::filesystem::path exe = bundle / "Contents" / "MacOS" / env.bundle.executableName;
  env.loginItem = [exe](bool sandbox) -> std::shared_ptr<ports::LoginItemSwitch> {
    // In the sandbox the switch wraps a NoLoginItem instead of an SMLoginItem, so status and
    // reconcile still go through the same mapping.
    if (sandbox) return std::make_shared<LoginSwitch>(std::make_unique<NoLoginItem>());
    return std::make_shared<LoginSwitch>(std::make_unique<SMLoginItem>(exe));
  };
  env.agentLaunchControl = [bundle](const AppPaths& paths, const std::optional<std::filesystem::path>& script,
                                    std::shared_ptr<LaunchControl>) -> std::shared_ptr<LaunchControl> {
    // Each call builds a new AgentLaunchControl for the given paths and script. Its service is
    // bound to the bundle path captured when fill ran.
    return std::make_shared<AgentLaunchControl>(paths, script, std::make_shared<platform::SystemdAgentService>(bundle));
  };
}

}  // namespace hvl::platformports
