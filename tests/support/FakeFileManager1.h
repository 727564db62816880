#pragma once

#include <memory>
#include <string>
#include <vector>

namespace dravik::test {

// A file manager on the session bus, for tests that run under
// rerunUnderSessionBus: it owns org.freedesktop.FileManager1 on a
// connection and thread of its own and records the addresses of every
// ShowItems and ShowFolders call. Recorded calls may be read from any thread.
class FakeFileManager1 {
public:
    FakeFileManager1();
    ~FakeFileManager1();

    // Whether it reached the bus and owns the name.
    bool serving() const;
    // The addresses of each ShowItems call, in order.
    std::vector<std::vector<std::string>> shown() const;
    // The addresses of each ShowFolders call, in order.
    std::vector<std::vector<std::string>> foldersShown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::test
