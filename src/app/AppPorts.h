#pragma once

// What the application shell asks of the services around the central model.
// Each port is small so that a service that is not built yet can be stood in
// for and a test can record what was asked. Every call
// is made on the main thread.

#include <functional>
#include <memory>

namespace dravik {

class TessikModel;

// Running work that a quit waits for. whenFinished() hands `done` to the
// main thread once the work has ended (posted at once when it already has);
// it never ends or cancels the work.
class WorkCompletion {
public:
    virtual ~WorkCompletion() = default;
    virtual void whenFinished(std::function<void()> done) = 0;
};

// The partitioning model's say on a quit: it asks the person only while a
// format conversion runs. `answer` (true: the quit may go on) is called
// once on the main thread: at once, or once the person has chosen.
class QuitConfirming {
public:
    virtual ~QuitConfirming() = default;
    virtual void confirmQuit(std::function<void(bool)> answer) = 0;
};

// The container model: the work that ends a running container cleanup or
// machine removal within `upToSeconds`; none when neither runs.
class FinishingWork {
public:
    virtual ~FinishingWork() = default;
    virtual std::shared_ptr<WorkCompletion> finishingWork(double upToSeconds) = 0;
};

// The central model's stop before quitting: the running cleanup, told to
// stop before its next item, or else the running Empty Trash; none when
// neither runs.
class CleanupQuitting {
public:
    virtual ~CleanupQuitting() = default;
    virtual std::shared_ptr<WorkCompletion> stopCleanupBeforeQuitting(TessikModel& model) = 0;
};

// The agent bridge: serves agent requests against the model. A second
// attach while a model is attached does nothing. Before the application
// ends it withdraws its presence from the agent mailbox.
class AgentBridging {
public:
    virtual ~AgentBridging() = default;
    virtual void attach(const std::shared_ptr<TessikModel>& model) = 0;
    virtual void applicationWillTerminate() = 0;
};

// The drive-health monitor's loop; a second start does nothing.
class DriveHealthMonitoring {
public:
    virtual ~DriveHealthMonitoring() = default;
    virtual void start() = 0;
};

// The idle Storage Story maps of the model; a second start does nothing.
class StoryMapStarting {
public:
    virtual ~StoryMapStarting() = default;
    virtual void startIdleStoryMaps(const std::shared_ptr<TessikModel>& model) = 0;
};

}  // namespace dravik
