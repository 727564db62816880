#pragma once

// Puts a folder's access and modification dates back after a run's own
// changes inside it (working copies created, swapped, kept and removed),
// unless somebody else changed the folder meanwhile. Every change the run
// makes in the folder goes through change(), which notes the date the
// change leaves, so a date that differs from the last one noted was set by
// someone else.
//
// Threads: one per folder being processed, owned by the worker processing
// it; never shared.

#include <cerrno>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/CompressedFileStore.h"
#include "platform/FileSystem.h"

namespace dravik {

class FolderDate {
public:
    // Notes the folder's status now (lstat, through `store`, which must
    // outlive this); a folder whose status cannot be read is never touched.
    explicit FolderDate(std::string path, const CompressedFileStore& store = CompressedFileStore::system());

    // Runs `body`, one change of the folder's contents, and answers its
    // result. errno is as `body` left it, whatever the checks around it do.
    template <class Body>
    decltype(auto) change(Body&& body) {
        before();
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            after();
        } else {
            decltype(auto) result = std::forward<Body>(body)();
            after();
            return result;
        }
    }

    // Sets the folder's dates back to those noted at the start, once its
    // last change is done, unless another process changed it or it is
    // already as it was. The result is not checked: a date left as the run
    // made it loses nothing.
    void restore();

    const std::string& path() const { return m_path; }
    bool changedByOthers() const { return m_changedByOthers; }

private:
    void before();
    void after();

    std::string m_path;
    const CompressedFileStore& m_store;
    std::optional<FileStatus> m_original;
    std::optional<UnixTimestamp> m_expected;
    bool m_changedByOthers = false;
};

}  // namespace dravik
