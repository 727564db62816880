#pragma once

// What the Speed Test page shows, from plain copies of the central model's
// and the speed-test model's values: the header, the speed panel's state,
// the use ladder's result, the cable and busy notes, the empty state of a
// disconnected volume and the alert of a failed test. Pure.

#include <optional>
#include <string>

#include "cleanup/StorageVolume.h"
#include "compression/CompressionRecords.h"
#include "screens/speedtest/SpeedTestPanelPresentation.h"
#include "health/SpeedTestProgress.h"
#include "health/SpeedTestResult.h"
#include "model/CleanupActivity.h"
#include "platform/Date.h"

namespace dravik {

struct SpeedTestPageInputs {
    StorageVolume selected;
    // The speed-test model's values.
    std::optional<StorageVolume> testing;  // the volume under test, any
    SpeedTestProgress progress;
    std::optional<SpeedTestResult> result;  // the selected volume's stored one
    std::optional<std::string> blocker;     // why the selected volume cannot be tested
    std::optional<std::string> error;
    // The other disk work that may lower a result.
    bool mapIsScanning = false;
    CompressionPhase compressionPhase = CompressionPhase::idle;
    bool isScanning = false;
    CleanupActivity cleanupActivity = CleanupActivity::idle;
    bool maintainIsWorking = false;
    Date now;
    bool operator==(const SpeedTestPageInputs&) const = default;
};

// A one-line note under the ladder: a symbol and a text.
struct SpeedTestPageNote {
    std::string symbol;
    std::string text;
    bool operator==(const SpeedTestPageNote&) const = default;
};

struct SpeedTestPageEmptyState {
    std::string symbol;
    std::string title;
    std::string message;
    bool operator==(const SpeedTestPageEmptyState&) const = default;
};

// The alert of a failed test (or of a blocker met at a start); its one
// button has the cancel role and clears the error, as Escape does.
struct SpeedTestPageAlert {
    std::string title;
    std::string message;
    std::string button;
    bool operator==(const SpeedTestPageAlert&) const = default;
};

struct SpeedTestPagePresentation {
    std::string title;
    std::string subtitle;
    // "Tested <when>" at the header's end: only for a connected volume with
    // a result that is not being tested.
    std::optional<std::string> testedText;
    bool isTesting = false;  // the selected volume is under test
    // A connected volume shows the panel, the ladder and the notes; a
    // disconnected one the empty state instead.
    bool isConnected = true;
    SpeedTestPanelState panel;
    std::optional<SpeedTestResult> ladderResult;  // none while the selected volume is tested
    std::optional<SpeedTestPageNote> cableNote;
    std::optional<SpeedTestPageNote> busyNote;
    std::optional<SpeedTestPageEmptyState> emptyState;
    std::optional<SpeedTestPageAlert> alert;
    bool operator==(const SpeedTestPagePresentation&) const = default;
};

SpeedTestPagePresentation presentSpeedTestPage(const SpeedTestPageInputs& inputs);

}  // namespace dravik
