#pragma once

#include "platform/DirectorySource.h"

namespace dravik {

// Batches are getdents64 records (through DirectoryHandle) read into the
// caller's buffer; decoding a record runs one statx of the entry relative
// to the folder, without following it or triggering an automount. The
// statx answer is the entry's full status, so sizes are final.
class GetdentsDirectorySource final : public DirectorySource {
public:
    std::unique_ptr<Directory> open(const std::string& path, int* error) const override;
    std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const override;
    bool bulkSizesAreFinal() const override { return true; }
    // openat2 from `base`'s descriptor (see openDirectoryBeneath).
    std::unique_ptr<Directory> openBeneath(const Directory& base, std::string_view relative,
                                           const std::string& fullPath, int* error) const override;
    // getdents64 alone: the type from each record's d_type.
    int listTypedNames(const std::string& path, std::vector<char>& buffer, const TypedNameBody& body) const override;
};

}  // namespace dravik
