// Reading with caching off must leave the page cache as it found it: pages
// another program had cached stay, pages brought in for the read go again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CompressedFileStore.h"
#include "TempTree.h"

namespace dravik {
namespace {

using test::TempTree;

constexpr std::size_t kSize = 1 << 20;

// Resident pages of the file, or -1 when the system cannot say.
long residentPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    void* map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> pages((kSize + page - 1) / page);
    long resident = -1;
    if (::mincore(map, kSize, pages.data()) == 0) {
        resident = 0;
        for (unsigned char p : pages) resident += p & 1;
    }
    ::munmap(map, kSize);
    return resident;
}

// Written, flushed and dropped, so that nothing of it is cached.
std::string uncachedFile(const TempTree& tree) {
    const std::string path = tree.path("sample.bin");
    tree.writeFile("sample.bin", std::string(kSize, 'x'));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return path;
}

void readAllUncached(const std::string& path) {
    int error = 0;
    auto file = CompressedFileStore::system().openForReading(path, &error);
    ASSERT_TRUE(file) << error;
    file->noCache();
    std::vector<char> buffer(64 << 10);
    std::size_t total = 0;
    for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(kSize); offset += buffer.size()) {
        const long n = file->read(buffer.data(), buffer.size(), offset, &error);
        ASSERT_EQ(n, static_cast<long>(buffer.size())) << error;
        total += static_cast<std::size_t>(n);
        ASSERT_EQ(std::string(buffer.data(), 4), "xxxx");
    }
    EXPECT_EQ(total, kSize);
}

TEST(CompressedFileStoreCache, KeepsPagesOthersCachedAndDropsWhatItBroughtIn) {
    TempTree tree;
    const std::string path = uncachedFile(tree);
    if (residentPages(path) != 0) GTEST_SKIP() << "this file system keeps its pages cached";

    readAllUncached(path);
    EXPECT_EQ(residentPages(path), 0) << "the read left its pages in the cache";

    // Another program reads the file: its pages are now someone's working set.
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> all(kSize);
        ASSERT_EQ(::pread(fd, all.data(), all.size(), 0), static_cast<ssize_t>(kSize));
        ::close(fd);
    }
    const long cached = residentPages(path);
    ASSERT_GT(cached, 0);
    readAllUncached(path);
    EXPECT_EQ(residentPages(path), cached) << "the read evicted pages it had not brought in";
}

}  // namespace
}  // namespace dravik
