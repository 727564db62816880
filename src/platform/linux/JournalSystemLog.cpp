// The system log on Linux: journald through sd_journal_send, falling back
// to standard error where no journal runs (containers, CI).
#include <systemd/sd-journal.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/SystemLog.h"

namespace dravik {
namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

class JournalSystemLog final : public SystemLog {
public:
    void log(std::string_view category, std::string_view message) override { write(LOG_ERR, category, message); }
    void notice(std::string_view category, std::string_view message) override {
        write(LOG_NOTICE, category, message);
    }

private:
    void write(int priority, std::string_view category, std::string_view message) {
        const std::string text(message);
        const std::string field(category);
        // sd_journal_send reports success when no journal listens, so its
        // socket is looked for first.
        const int sent = ::access(kJournalSocket, W_OK) != 0 ? -1 : sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", priority,
                                         "SYSLOG_IDENTIFIER=%s", std::string(kSubsystem).c_str(), "CATEGORY=%s",
                                         field.c_str(), nullptr);
        if (sent >= 0) return;
        std::lock_guard lock(m_mutex);  // one whole line at a time
        std::fprintf(stderr, "%.*s[%s]: %s\n", static_cast<int>(kSubsystem.size()), kSubsystem.data(),
                     field.c_str(), text.c_str());
    }

    std::mutex m_mutex;
};

}  // namespace

SystemLog& SystemLog::system() {
    static JournalSystemLog log;
    return log;
}

}  // namespace dravik
