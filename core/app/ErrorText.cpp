/*
 * Turns a captured exception into display text: describe rethrows it so the most specific handler
 * chooses the text, and sentence adds closing punctuation on top.
 */
#include "core/app/ErrorText.hpp"

#include <filesystem>
#include <system_error>

namespace hvl::ErrorText {

std::string describe(const std::exception_ptr& error) {
    std::string text;
    try {
        // An empty pointer throws nothing, so the text stays empty and becomes "unknown error".
        if (error) std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error& e) {
        text = e.code().message();
        if (!e.path1().empty()) text += " (" + e.path1().string() + ")";
    } catch (const std::system_error& e) {
        text = e.code().message();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    // This also covers an exception whose what() or code message is empty.
    return text.empty() ? std::string("unknown error") : text;
}

std::string withFullStop(std::string text) {
    if (text.empty() || (text.back() != '.' && text.back() != '!' && text.back() != '?')) text += '.';
    return text;
}

std::string sentence(const std::exception_ptr& error) { return withFullStop(describe(error)); }

}  // namespace hvl::ErrorText
