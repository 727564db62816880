#pragma once

// A generated folder tree for the inspection benchmarks: `files` small files
// spread over three levels of folders, with one file in a hundred hard-linked
// into another folder (so the tally's link rule does real work). The tree is
// made once per parameters and kept; a marker file names what it holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
}

inline std::string ensureBenchTree(const std::string& root, int files, unsigned seed) {
    const std::string marker = root + "/.bench-tree";
    const std::string wanted = std::to_string(files) + " " + std::to_string(seed);
    {
        std::ifstream in(marker);
        std::string have;
        if (in && std::getline(in, have) && have == wanted) return root + "/tree";
    }
    if (::access((root + "/tree").c_str(), F_OK) == 0)
        throw std::runtime_error(root + "/tree exists with other parameters; remove it first");
    makeFolder(root);
    makeFolder(root + "/tree");
    std::mt19937 random(seed);
    const int perFolder = 20;
    const int leafFolders = (files + perFolder - 1) / perFolder;
    const int fanout = 25;  // leaf folders per middle folder, middle folders per top folder
    std::vector<std::string> leaves;
    for (int leaf = 0; leaf < leafFolders; ++leaf) {
        const int middle = leaf / fanout, top = middle / fanout;
        const std::string topPath = root + "/tree/top" + std::to_string(top);
        const std::string middlePath = topPath + "/mid" + std::to_string(middle);
        if (leaf % (fanout * fanout) == 0) makeFolder(topPath);
        if (leaf % fanout == 0) makeFolder(middlePath);
        leaves.push_back(middlePath + "/leaf" + std::to_string(leaf));
        makeFolder(leaves.back());
    }
    std::string data(16384, 'x');
    for (int i = 0; i < files; ++i) {
        const std::string path = leaves[i / perFolder] + "/file" + std::to_string(i);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("open " + path);
        const std::size_t bytes = 1 + random() % data.size();
        if (::write(fd, data.data(), bytes) != static_cast<ssize_t>(bytes)) throw std::runtime_error("write " + path);
        ::close(fd);
        if (i % 100 == 0) {
            const std::string link = leaves[random() % leaves.size()] + "/link" + std::to_string(i);
            if (::link(path.c_str(), link.c_str()) != 0) throw std::runtime_error("link " + link);
        }
    }
    std::ofstream(marker) << wanted << "\n";
    return root + "/tree";
}

}  // namespace bench
