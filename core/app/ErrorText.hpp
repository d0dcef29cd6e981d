#pragma once
// The one rule that turns an error into the text the app's sentences interpolate.
//
// describe: the error's own text. A filesystem or system error gives the system's reason, with
// the path in parentheses when there is one ("Permission denied (/home/a/intent.json)"); every
// other exception its what(); a non-exception (or an empty what()) "unknown error".
// sentence: the same text ending in a full stop, for the places that show the error's
// description as a sentence of its own ("Could not make the report: <sentence>").
#include <exception>
#include <string>

namespace hvl::ErrorText {

std::string describe(const std::exception_ptr& error);
std::string sentence(const std::exception_ptr& error);

// The text with a full stop added unless it already ends in ".", "!" or "?".
std::string withFullStop(std::string text);

}  // namespace hvl::ErrorText
