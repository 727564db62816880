#pragma once

#include <functional>
#include <optional>

#include "settings/UpdateEngine.h"

namespace dravik::test {

// An update engine that counts what the checker asks of it and sends the
// events a test gives. Main thread only.
class ScriptedUpdateEngine final : public UpdateEngine {
public:
    void setOnEvent(std::function<void(const UpdateEvent&)> onEvent) override { m_onEvent = std::move(onEvent); }
    bool automaticChecks() const override { return automatic; }
    void setAutomaticChecks(bool enabled) override {
        automatic = enabled;
        ++automaticWrites;
    }
    bool canCheckNow() const override { return canCheck; }
    std::optional<Date> lastCheckDate() const override { return lastCheck; }
    void start() override { ++starts; }
    void checkNow() override { ++checks; }

    void send(const UpdateEvent& event) {
        if (m_onEvent) m_onEvent(event);
    }

    bool automatic = true;
    bool canCheck = true;
    std::optional<Date> lastCheck;
    int automaticWrites = 0;
    int starts = 0;
    int checks = 0;

private:
    std::function<void(const UpdateEvent&)> m_onEvent;
};

}  // namespace dravik::test
