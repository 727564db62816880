#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include "design/views/OpenPanel.h"

namespace dravik::test {

// Keeps each request; the test answers the latest with a path or a cancel.
class ScriptedOpenPanel final : public OpenPanel {
public:
    void choose(QWidget*, const Request& request, std::function<void(std::optional<QString>)> chosen) override {
        requests.push_back(request);
        m_pending = std::move(chosen);
    }
    void answer(std::optional<QString> path) {
        if (!m_pending) throw std::logic_error("no open panel shows");
        auto chosen = std::move(m_pending);
        m_pending = nullptr;
        chosen(std::move(path));
    }
    bool isOpen() const { return static_cast<bool>(m_pending); }

    std::vector<Request> requests;

private:
    std::function<void(std::optional<QString>)> m_pending;
};

}  // namespace dravik::test
