// The system log on Linux: journald through sd_journal_send, falling back
// to standard error where no journal runs (containers, CI).
#include <systemd/sd-journal.h>
#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/SystemLog.h"

namespace dravik {
namespace {

class JournalSystemLog final : public SystemLog {
public:
    void log(std::string_view category, std::string_view message) override {
        const std::string text(message);
        const std::string field(category);
        const int sent = sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", LOG_ERR,
                                         "SYSLOG_IDENTIFIER=%s", std::string(kSubsystem).c_str(), "CATEGORY=%s",
                                         field.c_str(), nullptr);
        if (sent >= 0) return;
        std::lock_guard lock(m_mutex);  // one whole line at a time
        std::fprintf(stderr, "%.*s[%s]: %s\n", static_cast<int>(kSubsystem.size()), kSubsystem.data(),
                     field.c_str(), text.c_str());
    }

private:
    std::mutex m_mutex;
};

}  // namespace

SystemLog& SystemLog::system() {
    static JournalSystemLog log;
    return log;
}

}  // namespace dravik
