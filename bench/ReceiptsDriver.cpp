// Driver for bench/receipts_vs_python.sh:
//   dravik_receipts_driver generate <file> <megabytes>   writes a receipts file
//   dravik_receipts_driver decode <file> [runs]          prints the best time
//                                                        of reading and decoding it
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "ReceiptFixture.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"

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
            // Read as the receipts store reads it: one read(2) pass, bounded.
            auto text = AtomicFile::read(argv[2], std::size_t{1} << 30);
            if (!text) {
                std::cerr << argv[2] << ": no such file\n";
                return 1;
            }
            auto receipts = json::decodeText<std::vector<CleanupRecord>>(*text);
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
