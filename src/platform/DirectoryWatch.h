#pragma once

// Wakes its owner when a file arrives in a folder: renamed into it, or
// closed after writing there. It only hints; the owner still lists the
// folder, and keeps a regular poll for the events a watch can miss.
//
// Threads: made and destroyed on the owner's thread. The watch runs as a
// background task of its own (inotify, and an eventfd for the stop
// request, so it wakes only for them); `changed` is called on that task's thread and
// must only hand the news on (post to the main thread). Destroying the
// watch asks the task to stop and does not wait for it; the process-wide
// task runner joins it.

#include <functional>
#include <string>

#include "platform/BackgroundTask.h"

namespace dravik {

class DirectoryWatch {
public:
    // Watches `folder`; while it does not exist, watches its parent folder
    // and moves to `folder` once it appears (calling `changed` then, as
    // files may already wait in it). A parent that is missing too is looked
    // for again every half second; otherwise nothing runs until an event.
    DirectoryWatch(std::string folder, std::function<void()> changed);
    ~DirectoryWatch() = default;  // the slot cancels the task
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // True once the task has ended, which it only does when stopped.
    bool isRunning() const { return m_task.isRunning(); }

private:
    TaskGroup m_group;
    BackgroundTask m_task;
};

}  // namespace dravik
