/*
 * Builds the failure sentences that carry a count or a folder name; counts go through the shared
 * formatter and names are inserted as given.
 */
#include "cleanup/CleanupMessages.h"

#include "core/SharedFormatters.h"

namespace dravik::CleanupMessages {

std::string copiesMoveNotConfirmed(std::string_view carrierName) {
    return "The system did not confirm the move to Trash. The old copies may be in Trash in a folder named " +
           std::string(carrierName) + ".";
}

std::string someCopiesStayed(std::int64_t count) {
    return SharedFormatters::shared().count(count) +
           " of the listed copies stayed, because Cargo built in this folder since the review.";
}

std::string copiesStayedInCarrier(std::int64_t stayed, std::string_view carrierName) {
    // Only exactly 1 takes the singular: 1 gives "1 old copy", while 0 and 2 give "old copies".
    // The escapes are curly quotation marks around the folder name.
    return SharedFormatters::shared().count(stayed) + " old cop" + (stayed == 1 ? "y" : "ies") + " stayed in \u201c" +
           std::string(carrierName) +
           "\u201d inside the build folder, because Cargo has built new ones in their places.";
}

}  // namespace dravik::CleanupMessages
