#include "platform/ChangeJournal.h"

namespace dravik {
namespace {

class NoHistoryChangeJournal final : public ChangeJournal {
public:
    std::uint64_t currentEventID() const override { return 0; }
    bool replay(std::uint64_t, const std::string&, double, const Sink&) const override { return false; }
};

}  // namespace

const ChangeJournal& ChangeJournal::system() {
    static const NoHistoryChangeJournal journal;
    return journal;
}

}  // namespace dravik
