#pragma once

#include <exception>
#include <string>

namespace dravik {

// The sentence a failure row shows for an error that ended one item: the
// description of the product's own errors, and for a failed system call
// the system's text for its errno as a whole sentence.
std::string localizedDescription(const std::exception& error);

// The reason of a failure that carries no description at all.
inline constexpr const char* kUnknownFailureDescription = "The operation couldn\u2019t be completed.";

// The sentence for the exception being handled: its description, or the
// unknown-failure sentence when it is no std::exception. Call it only
// inside a catch block.
std::string currentExceptionDescription();

}  // namespace dravik
