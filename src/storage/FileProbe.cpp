/*
 * Answers path queries with one file system status call, through a single stateless probe shared
 * by all callers.
 */
#include "storage/FileProbe.h"

#include <filesystem>
#include <system_error>

namespace dravik {
namespace {

class SystemFileProbe final : public FileProbe {
public:
    std::optional<bool> isDirectory(const std::string& path) const override {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status)) return std::nullopt;
        return std::filesystem::is_directory(status);
    }
};

}  // namespace

const FileProbe& FileProbe::system() {
    // Built on first use; the language makes that initialisation thread-safe.
    static const SystemFileProbe probe;
    return probe;
}

}  // namespace dravik
