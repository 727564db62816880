#pragma once

// What a long diskutil run is doing, read from what it has printed so far,
// and the buffer that gathers its output.
//
// Threads: DiskutilStage is a plain value. An OutputCollector may be appended
// to and read from different threads at once; its lock is held only to
// append or to copy the bytes.

#include <mutex>
#include <string>
#include <string_view>

namespace dravik {

enum class DiskutilStage { starting, checking, moving, formatting };

// "Starting", "Checking the Mac section for errors", …
std::string_view diskutilStageTitle(DiskutilStage stage);

// The stage of the phrase whose last occurrence begins furthest into
// `output`; `starting` when no phrase occurs.
DiskutilStage diskutilStage(std::string_view output);

class OutputCollector {
public:
    void append(std::string_view bytes);
    // Everything so far as UTF-8, each invalid sequence replaced.
    std::string text() const;
    // The stage of everything so far, kept up to date as bytes arrive (only
    // the new bytes are searched): the phrases are ASCII, which no repair
    // moves past another, so this is the stage of text() without reading
    // megabytes again every tick.
    DiskutilStage stage() const;

private:
    mutable std::mutex m_mutex;
    std::string m_data;  // guarded by m_mutex
    DiskutilStage m_stage = DiskutilStage::starting;  // guarded by m_mutex
    std::size_t m_stageAt = 0;  // where its phrase begins; guarded by m_mutex
    bool m_phraseFound = false;  // guarded by m_mutex
};

}  // namespace dravik
