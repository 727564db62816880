#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DirectorySource.h"

namespace dravik {

// Passes everything to the system source and counts the folders opened, so
// a test or benchmark can show which folders a scan read. Header-only: the
// benchmarks use it without the test support library.
class CountingDirectorySource final : public DirectorySource {
public:
    std::unique_ptr<Directory> open(const std::string& path, int* error) const override {
        note(path);
        return DirectorySource::system().open(path, error);
    }
    std::unique_ptr<Directory> openBeneath(const Directory& base, std::string_view relative,
                                           const std::string& fullPath, int* error) const override {
        note(fullPath);
        return DirectorySource::system().openBeneath(base, relative, fullPath, error);
    }
    std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const override {
        return DirectorySource::system().listNames(path, error);
    }
    bool bulkSizesAreFinal() const override { return DirectorySource::system().bulkSizesAreFinal(); }
    std::optional<FileStatus> statPath(const std::string& path, int* error) const override {
        return DirectorySource::system().statPath(path, error);
    }

    // The folders opened since the last call, each as often as it was opened.
    std::multiset<std::string> takeOpened() {
        std::lock_guard guard(m_mutex);
        return std::exchange(m_opened, {});
    }

private:
    void note(const std::string& path) const {
        std::lock_guard guard(m_mutex);
        m_opened.insert(path);
    }
    mutable std::mutex m_mutex;
    mutable std::multiset<std::string> m_opened;
};

}  // namespace dravik
