#pragma once

#include <functional>

#include "design/AccessibilitySettings.h"

namespace dravik::test {

// Accessibility options a test sets by hand; reduce motion on makes every
// design animation happen at once.
class FakeAccessibilitySettings : public AccessibilitySettings {
public:
    explicit FakeAccessibilitySettings(AccessibilityOptions options = {}) : m_options(options) {}
    AccessibilityOptions current() const override { return m_options; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void set(AccessibilityOptions options) {
        m_options = options;
        if (m_handler) m_handler();
    }

private:
    AccessibilityOptions m_options;
    std::function<void()> m_handler;
};

}  // namespace dravik::test
