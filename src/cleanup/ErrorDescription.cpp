/*
 * Turns an exception into one sentence for a failure row, trying the product's own error type
 * first, then a failed system call, then plain what().
 */
#include "cleanup/ErrorDescription.h"

#include <system_error>

#include "core/TessikError.h"
#include "platform/FileSystem.h"

namespace dravik {

std::string localizedDescription(const std::exception& error) {
    if (const auto* tessik = dynamic_cast<const TessikError*>(&error)) return tessik->errorDescription();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return "The operation couldn\u2019t be completed. " + errnoText(system->code().value()) + ".";
    return error.what();
}

std::string currentExceptionDescription() {
    try {
        // Rethrown only to learn its type; with no exception being handled, this throw would end
        // the process through std::terminate.
        throw;
    } catch (const std::exception& error) {
        return localizedDescription(error);
    } catch (...) {
        return kUnknownFailureDescription;
    }
}

}  // namespace dravik
