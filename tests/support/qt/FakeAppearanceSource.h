#pragma once

#include <functional>

#include "design/AppearanceSource.h"

namespace dravik::test {

// An appearance source a test sets by hand; `set` notifies like a desktop
// change would.
class FakeAppearanceSource : public AppearanceSource {
public:
    explicit FakeAppearanceSource(AppearanceDescription description = {}) : m_description(description) {}
    AppearanceDescription systemAppearance() const override { return m_description; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void set(AppearanceDescription description) {
        m_description = description;
        if (m_handler) m_handler();
    }

private:
    AppearanceDescription m_description;
    std::function<void()> m_handler;
};

}  // namespace dravik::test
