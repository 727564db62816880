// Makes the folder trees the storage-scan benchmarks read, the same for a
// given seed on every run:
//   a  10,100 folders of 20 files each, plus 2,000 hard links across folders
//   d  the folders of a, with 8 files each that all have 2 or 3 links, the
//      other links in random folders (about as many entries as a)
//   b  one folder of 100,000 entries
//   c  a chain of 200 nested folders with a file at each level
//   e  one folder of 1,000,000 entries
// A finished tree is marked and left alone on later runs.
//
//   make_test_tree --seed 7 [--trees a,b,c,d,e] OUTPUT_FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "make_test_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die("mkdir " + path);
}

// A file whose blocks are allocated without writing data.
void makeFile(const std::string& path, std::int64_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("create " + path);
    if (bytes > 0 && ::posix_fallocate(fd, 0, bytes) != 0) {
        // File systems without fallocate get real bytes.
        std::vector<char> zeros(static_cast<std::size_t>(bytes), 'x');
        if (::write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size())) die("write " + path);
    }
    ::close(fd);
}

bool isDone(const std::string& tree) { return ::access((tree + "/.complete").c_str(), F_OK) == 0; }
void markDone(const std::string& tree) { makeFile(tree + "/.complete", 0); }

// The engine's raw numbers only: distributions differ between libraries.
struct Random {
    explicit Random(std::uint64_t seed) : engine(seed) {}
    std::uint64_t below(std::uint64_t n) { return engine() % n; }
    std::mt19937_64 engine;
};

std::string numbered(const char* prefix, unsigned n, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%0*u", prefix, width, n);
    return buf;
}

// 100 top folders of 100 subfolders each: the folders, tops first.
std::vector<std::string> hundredByHundred(const std::string& root) {
    makeDir(root);
    std::vector<std::string> folders;
    for (unsigned t = 0; t < 100; ++t) {
        const std::string top = root + "/" + numbered("t", t, 3);
        makeDir(top);
        folders.push_back(top);
        for (unsigned s = 0; s < 100; ++s) {
            const std::string sub = top + "/" + numbered("s", s, 3);
            makeDir(sub);
            folders.push_back(sub);
        }
    }
    return folders;
}

void treeA(const std::string& root, Random& random) {
    std::vector<std::string> files;
    const std::vector<std::string> folders = hundredByHundred(root);
    for (const auto& folder : folders) {
        for (unsigned f = 0; f < 20; ++f) {
            const std::string file = folder + "/" + numbered("file", f, 2) + ".dat";
            // Mostly small files, a few larger ones.
            const std::int64_t bytes = random.below(10) == 0 ? static_cast<std::int64_t>(random.below(65536))
                                                              : static_cast<std::int64_t>(random.below(8192));
            makeFile(file, bytes);
            files.push_back(file);
        }
    }
    for (unsigned i = 0; i < 2000; ++i) {
        const std::string& target = files[random.below(files.size())];
        const std::string link = folders[random.below(folders.size())] + "/" + numbered("link", i, 4);
        if (::link(target.c_str(), link.c_str()) != 0 && errno != EEXIST) die("link " + link);
    }
}

void treeD(const std::string& root, Random& random) {
    const std::vector<std::string> folders = hundredByHundred(root);
    unsigned linkNumber = 0;
    for (const auto& folder : folders) {
        for (unsigned f = 0; f < 8; ++f) {
            const std::string file = folder + "/" + numbered("file", f, 2) + ".dat";
            makeFile(file, static_cast<std::int64_t>(random.below(8192)));
            const unsigned extra = 1 + static_cast<unsigned>(random.below(2));
            for (unsigned l = 0; l < extra; ++l) {
                const std::string link =
                    folders[random.below(folders.size())] + "/" + numbered("link", linkNumber++, 6);
                if (::link(file.c_str(), link.c_str()) != 0 && errno != EEXIST) die("link " + link);
            }
        }
    }
}

void flatFolder(const std::string& root, unsigned entries, Random& random) {
    makeDir(root);
    for (unsigned i = 0; i < entries; ++i) {
        const std::string path = root + "/" + numbered("entry-", i, 7);
        if (random.below(50) == 0) {
            makeDir(path);
        } else {
            makeFile(path, random.below(2) == 0 ? 0 : 4096);
        }
    }
}

void chain(const std::string& root, unsigned levels) {
    std::string path = root;
    makeDir(path);
    for (unsigned i = 0; i < levels; ++i) {
        makeFile(path + "/level.dat", 4096);
        path += "/" + numbered("d", i, 3);
        makeDir(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 0;
    bool seeded = false;
    std::string trees = "a,b,c,e";
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
            seeded = true;
        } else if (arg == "--trees" && i + 1 < argc) {
            trees = argv[++i];
        } else if (!arg.empty() && arg[0] != '-') {
            output = arg;
        } else {
            output.clear();
            break;
        }
    }
    if (!seeded || output.empty()) {
        std::fprintf(stderr, "usage: make_test_tree --seed N [--trees a,b,c,d,e] OUTPUT_FOLDER\n");
        return 2;
    }
    makeDir(output);
    for (char name : trees) {
        if (name == ',') continue;
        const std::string root = output + "/" + name;
        if (isDone(root)) {
            std::printf("%s: already made\n", root.c_str());
            continue;
        }
        // Each tree draws from its own stream, so choosing trees changes none of them.
        Random random(seed * 1000003ULL + static_cast<unsigned char>(name));
        switch (name) {
            case 'a': treeA(root, random); break;
            case 'b': flatFolder(root, 100000, random); break;
            case 'c': chain(root, 200); break;
            case 'd': treeD(root, random); break;
            case 'e': flatFolder(root, 1000000, random); break;
            default: std::fprintf(stderr, "make_test_tree: no tree '%c'\n", name); return 2;
        }
        markDone(root);
        std::printf("%s: made\n", root.c_str());
    }
    return 0;
}
