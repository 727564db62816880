#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/UserDefaults.h"

namespace dravik::test {

// Another defaults store with a hook called after each value is set, on
// the thread that set it: for a test to look at, or end the process at,
// the moment something was stored.
class HookedDefaults final : public UserDefaults {
public:
    explicit HookedDefaults(std::shared_ptr<UserDefaults> inner) : m_inner(std::move(inner)) {}

    std::function<void(const std::string& key)> afterSet;

    std::optional<DefaultsValue> value(const std::string& key) const override { return m_inner->value(key); }
    void set(const std::string& key, const DefaultsValue& value) override {
        m_inner->set(key, value);
        if (afterSet) afterSet(key);
    }
    void remove(const std::string& key) override { m_inner->remove(key); }

private:
    std::shared_ptr<UserDefaults> m_inner;
};

}  // namespace dravik::test
