#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik::test {

// A fresh temporary folder for one test, removed with everything in it when
// the object goes away. Helpers make real files with real allocated sizes,
// dates and links.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return m_root; }
    // root + "/" + relative
    std::string path(std::string_view relative) const;

    // Creates the folder and its parents.
    std::string makeDir(std::string_view relative) const;
    // Creates a file with the given contents (parents made as needed).
    std::string writeFile(std::string_view relative, std::string_view contents) const;
    // Creates a file whose allocated size is at least `bytes` (fallocate:
    // blocks are really allocated, so sizes count as they would for data).
    std::string makeAllocatedFile(std::string_view relative, std::int64_t bytes) const;
    // A file of `bytes` logical size with no blocks allocated.
    std::string makeSparseFile(std::string_view relative, std::int64_t bytes) const;
    std::string hardLink(std::string_view existing, std::string_view link) const;
    std::string symlink(std::string_view target, std::string_view link) const;
    std::string makeFifo(std::string_view relative) const;
    // Sets access and modification times (seconds since 1970, fractions kept)
    // without following a final link.
    void setModified(std::string_view relative, double secondsSince1970) const;

private:
    std::string m_root;
};

// Removes a tree without following links; used by TempTree and by tests.
void removeTree(const std::string& path);

}  // namespace dravik::test
