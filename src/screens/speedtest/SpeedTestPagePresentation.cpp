/*
 * Decides what the Speed Test page shows from one snapshot of inputs. Whether the selected volume
 * is the one under test settles the panel, the ladder and the tested date; whether it is connected
 * settles the notes or the empty state. The alert depends on neither.
 */
#include "screens/speedtest/SpeedTestPagePresentation.h"

#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {

SpeedTestPagePresentation presentSpeedTestPage(const SpeedTestPageInputs& in) {
    SpeedTestPagePresentation p;
    // A name with line breaks must not break the one-line texts it is part of.
    const std::string name = oneLine(in.selected.name);
    const bool connected = in.selected.isConnected;
    p.title = "Speed Test";
    p.subtitle = "How fast " + name + " reads and writes";
    p.isTesting = in.testing && in.testing->id == in.selected.id;
    p.isConnected = connected;

    if (p.isTesting) {
        p.panel = SpeedTestPanelState::testing(in.progress);
    } else {
        // A test of another disk replaces the volume's own blocker. If A is under test while B is
        // selected, B keeps its stored result but its button is blocked.
        std::optional<std::string> blocker =
            in.testing ? std::optional<std::string>("Another disk is being tested.") : in.blocker;
        p.panel = in.result ? SpeedTestPanelState::tested(*in.result, std::move(blocker))
                            : SpeedTestPanelState::ready(std::move(blocker));
    }
    if (!p.isTesting) p.ladderResult = in.result;
    if (connected && !p.isTesting && in.result) p.testedText = "Tested " + relativeTessikDate(in.result->date, in.now);

    if (connected) {
        if (!in.selected.isStartup && in.selected.connectsByCable) p.cableNote = SpeedTestPageNote{"cable.connector", "Speed also depends on the cable and port."};
        // The speed test itself does not count as busy, so the note can also show during a test,
        // when other work runs beside it.
        const bool busy = in.mapIsScanning || in.compressionPhase != CompressionPhase::idle || in.isScanning ||
                          in.cleanupActivity != CleanupActivity::idle || in.maintainIsWorking;
        if (busy)
            p.busyNote = SpeedTestPageNote{"info.circle", "Dravik is busy with another task, which can lower the result."};
    } else {
        p.emptyState = SpeedTestPageEmptyState{"externaldrive.badge.xmark", name + " isn\u2019t connected",
                                               "Connect it to test its speed."};
    }
    if (in.error) p.alert = SpeedTestPageAlert{"Dravik couldn\u2019t finish the test", *in.error, "OK"};
    return p;
}

}  // namespace dravik
