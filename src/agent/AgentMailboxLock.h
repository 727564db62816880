#pragma once

#include <string>

namespace dravik {

// The exclusive lock on "mailbox.lock": the application instance that holds
// it is the one that serves agents. The lock belongs to the open file and
// goes when the object does, or when the process ends however it ends; the
// file is opened close-on-exec, so no program the instance starts keeps it.
//
// Threads: one thread at a time.
class AgentMailboxLock {
public:
    explicit AgentMailboxLock(std::string url);
    ~AgentMailboxLock();
    AgentMailboxLock(const AgentMailboxLock&) = delete;
    AgentMailboxLock& operator=(const AgentMailboxLock&) = delete;

    // True when the lock is held after the call. Creates the folder (0700)
    // and the file (0644) when missing; false, to be tried again later, when
    // the file cannot be opened or another process holds the lock.
    bool acquire();

    const std::string& url() const { return m_url; }
    int descriptor() const { return m_descriptor; }

private:
    std::string m_url;
    int m_descriptor = -1;
};

}  // namespace dravik
