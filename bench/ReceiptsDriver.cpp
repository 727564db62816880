// Driver for bench/receipts_vs_python.sh:
//   dravik_receipts_driver generate <file> <megabytes>   writes a receipts file
//   dravik_receipts_driver decode <file> [runs]          prints the best time
//                                                        of reading and decoding it
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ReceiptFixture.h"
#include "core/json/JsonCoding.h"

namespace {

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dravik;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 4) {
        std::size_t megabytes = std::strtoul(argv[3], nullptr, 10);
        std::ofstream(argv[2], std::ios::binary) << json::encodeTessik(bench::makeReceipts(megabytes << 20));
        return 0;
    }
    if (command == "decode" && (argc == 3 || argc == 4)) {
        int runs = argc == 4 ? std::atoi(argv[3]) : 5;
        double best = 1e9;
        std::size_t count = 0;
        for (int i = 0; i < runs; ++i) {
            auto start = std::chrono::steady_clock::now();
            auto receipts = json::decodeText<std::vector<CleanupRecord>>(readAll(argv[2]));
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            count = receipts.size();
            if (seconds < best) best = seconds;
        }
        std::printf("%.4f %zu\n", best, count);
        return 0;
    }
    std::cerr << "usage: " << argv[0] << " generate <file> <megabytes> | decode <file> [runs]\n";
    return 2;
}
