/*
 * Answers volume questions from two separate maps keyed by the exact path string, one for root
 * state and used bytes, the other for type names. Filling one leaves the other without an entry
 * for that path. Nothing is locked, so a test sets its values before other threads ask.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/VolumeInfo.h"

namespace dravik::test {

// Volume facts by path, as a test sets them.
class FakeVolumeInfo final : public VolumeInfo {
public:
    struct Volume {
        bool isRoot = true;
        std::optional<std::int64_t> used;
    };

    void set(const std::string& path, Volume volume) { m_volumes[path] = volume; }
    void setTypeName(const std::string& path, std::string name) { m_typeNames[path] = std::move(name); }

    bool isVolumeRoot(const std::string& path) const override {
        auto it = m_volumes.find(path);
        return it != m_volumes.end() && it->second.isRoot;
    }
    std::optional<std::int64_t> usedBytes(const std::string& path) const override {
        auto it = m_volumes.find(path);
        // An unknown path and a known one without a figure both give nullopt.
        return it == m_volumes.end() ? std::nullopt : it->second.used;
    }
    std::optional<std::string> fileSystemTypeName(const std::string& path) const override {
        auto it = m_typeNames.find(path);
        if (it == m_typeNames.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, Volume> m_volumes;
    std::map<std::string, std::string> m_typeNames;
};

}  // namespace dravik::test
