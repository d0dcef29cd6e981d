/*
 * Brings the login item in line with the wish: a copy that needs a move is skipped before status
 * is read, and an enabled or pending item is left alone. A newly registered item's status is read
 * again, since registering can leave it awaiting approval.
 */
#include "core/lifecycle/LoginItem.hpp"

#include <exception>

namespace hvl::LoginItem {

Outcome reconcile(bool wanted, AppLocation location, LoginItemControl& control) {
    if (wanted && location.needsMove()) return Outcome::skipped("not registered from a disk image or Downloads");
    const LoginItemStatus s = control.status();
    if (wanted) {
        if (s == LoginItemStatus::enabled) return Outcome::unchanged();
        if (s == LoginItemStatus::requiresApproval) return Outcome::needsApproval();
        try {
            control.registerItem();
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
        return control.status() == LoginItemStatus::requiresApproval ? Outcome::needsApproval() : Outcome::registered();
    }
    // Removal is skipped when the item is not registered or not found.
    if (s == LoginItemStatus::notRegistered || s == LoginItemStatus::notFound) return Outcome::unchanged();
    try {
        control.unregisterItem();
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
    return Outcome::unregistered();
}

}  // namespace hvl::LoginItem
