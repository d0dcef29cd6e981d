#pragma once
// The app's login item: its status, the control over it, and bringing it in line with the user's wish.
#include <string>

#include "core/lifecycle/AppLocation.hpp"

namespace hvl {

enum class LoginItemStatus { enabled, requiresApproval, notRegistered, notFound };

class LoginItemControl {
public:
    virtual ~LoginItemControl() = default;
    virtual LoginItemStatus status() const = 0;
    // Both throw a std::exception whose what() is the failure's description.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

// The login item of sandbox mode: never registered, and registering or removing it does nothing.
class NoLoginItem final : public LoginItemControl {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    void registerItem() override {}
    void unregisterItem() override {}
};

namespace LoginItem {

struct Outcome {
    enum class Kind { skipped, failed, unchanged, registered, unregistered, needsApproval };

    Kind kind = Kind::unchanged;
    std::string text;  // why it was skipped, or the failure's description

    static Outcome skipped(std::string why) { return {Kind::skipped, std::move(why)}; }
    static Outcome failed(std::string description) { return {Kind::failed, std::move(description)}; }
    static Outcome unchanged() { return {Kind::unchanged, {}}; }
    static Outcome registered() { return {Kind::registered, {}}; }
    static Outcome unregistered() { return {Kind::unregistered, {}}; }
    static Outcome needsApproval() { return {Kind::needsApproval, {}}; }

    friend bool operator==(const Outcome& a, const Outcome& b) { return a.kind == b.kind && a.text == b.text; }
};

// Registers or removes the login item so that it matches `wanted`. A copy that needs a move is
// never registered (the control is not even asked), but an existing item is still removed from
// it. Failures come back as `failed`, never thrown.
Outcome reconcile(bool wanted, AppLocation location, LoginItemControl& control);

}  // namespace LoginItem

}  // namespace hvl
