/*
 * Finds the stage of a diskutil run by searching its output for known phrases; the phrase that
 * begins furthest into the text decides. diskutilStage searches a whole text at once, while
 * OutputCollector keeps the same answer up to date as pieces arrive, remembering where the
 * deciding phrase began.
 */
#include "partitioning/conversion/DiskutilStage.h"

#include <array>
#include <utility>

#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr std::array<std::pair<std::string_view, DiskutilStage>, 7> kPhrases{{
    {"Verifying", DiskutilStage::checking},
    {"fsck", DiskutilStage::checking},
    {"Resizing", DiskutilStage::moving},
    {"Shrinking", DiskutilStage::moving},
    {"Initialized", DiskutilStage::formatting},
    {"Bitmap file size", DiskutilStage::formatting},
    {"Mounting", DiskutilStage::formatting},
}};

// Must be at least the length of the longest phrase in kPhrases, or append could miss one split
// between two pieces.
constexpr std::size_t kLongestPhrase = 16;  // "Bitmap file size"

}  // namespace

std::string_view diskutilStageTitle(DiskutilStage stage) {
    switch (stage) {
        case DiskutilStage::starting: return "Starting";
        case DiskutilStage::checking: return "Checking the Mac-format section for errors";
        case DiskutilStage::moving: return "Moving files to make room";
        case DiskutilStage::formatting: return "Making the exFAT section";
    }
    return "Starting";
}

DiskutilStage diskutilStage(std::string_view output) {
    DiskutilStage stage = DiskutilStage::starting;
    std::size_t furthest = 0;
    bool found = false;
    for (const auto& [phrase, phraseStage] : kPhrases) {
        const std::size_t at = output.rfind(phrase);
        if (at == std::string_view::npos) continue;
        // On a tie (one phrase inside another at the same place) the earlier
        // phrase of the table keeps it.
        if (!found || at > furthest) {
            found = true;
            furthest = at;
            stage = phraseStage;
        }
    }
    return stage;
}

void OutputCollector::append(std::string_view bytes) {
    std::lock_guard lock(m_mutex);
    // A phrase may begin in the bytes before these: search from a phrase's
    // length before them.
    const std::size_t from = m_data.size() > kLongestPhrase ? m_data.size() - kLongestPhrase : 0;
    m_data.append(bytes);
    const std::string_view fresh = std::string_view(m_data).substr(from);
    for (const auto& [phrase, phraseStage] : kPhrases) {
        const std::size_t at = fresh.rfind(phrase);
        if (at == std::string_view::npos) continue;
        // Positions are compared in the whole output: with 100 bytes held before, the search
        // starts at 84, so a phrase found at 10 began at 94. A phrase met again in the overlap has
        // the same position and changes nothing.
        if (!m_phraseFound || from + at > m_stageAt) {
            m_phraseFound = true;
            m_stageAt = from + at;
            m_stage = phraseStage;
        }
    }
}

DiskutilStage OutputCollector::stage() const {
    std::lock_guard lock(m_mutex);
    return m_stage;
}

std::string OutputCollector::text() const {
    std::string copy;
    {
        std::lock_guard lock(m_mutex);
        copy = m_data;
    }
    // The repair works on the copy after the lock is released, so a long output doesn't hold up
    // append.
    return repairedUTF8(copy);
}

}  // namespace dravik
