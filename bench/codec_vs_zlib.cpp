// The Story archive's codec against zlib on a folder tree of about 4 MiB of
// JSON: encoding against level 1, decoding against inflate, and the size
// against level 1's. Prints the figures and the three ratios; exits 1 when
// a target is missed.
//   codec_vs_zlib [folder]   (default "/": the tree of the root file system)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FolderTreeJson.h"
#include "codec/Lzfse.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best time of repeated runs, in seconds: at least 5 runs and 1 second.
double bestOf(const std::function<void()>& run) {
    // Larger than any real run in seconds, so the first run replaces it.
    double best = 1e9;
    const auto start = Clock::now();
    // Goes on while either minimum is unmet: runs of 3 s stop after five, about 15 s in all, while
    // runs of 10 ms repeat about 100 times to fill the second.
    for (int i = 0; i < 5 || Clock::now() - start < std::chrono::seconds(1); ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Bytes to MiB, then per second: 4 MiB in 0.01 s gives 400.
double mibPerSecond(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / (1 << 20) / seconds; }

}  // namespace

// Returns 0 when all three targets are met, 1 when one is missed, and 2 when the input is too
// small or a round trip fails, so that no ratio is judged.
int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : "/";
    const std::string json = dravik::test::folderTreeJson(root, 4 << 20);
    if (json.size() < (4u << 20)) {
        std::fprintf(stderr, "the tree of %s gives only %zu bytes of JSON; name a larger folder\n", root.c_str(),
                     json.size());
        return 2;
    }
    // A view into json, not a copy, so json has to stay alive and unchanged through all the runs.
    const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());

    // Ours.
    std::vector<std::uint8_t> stream;
    // The stream of the last run stays behind; the decoder reads it below and its size enters the
    // size ratio.
    const double encode = bestOf([&] { stream = dravik::lzfse::encode(input).value(); });
    std::vector<std::uint8_t> decoded;
    const double decode = bestOf([&] { decoded = dravik::lzfse::decode(stream, input.size()).value(); });
    // The four-iterator form compares lengths too, so a decoded result that is merely a prefix of
    // the input fails.
    if (!std::equal(decoded.begin(), decoded.end(), input.begin(), input.end())) {
        std::fprintf(stderr, "the stream does not decode to the input\n");
        return 2;
    }

    // zlib level 1 and inflate.
    std::vector<Bytef> deflated(compressBound(static_cast<uLong>(input.size())));
    uLongf deflatedSize = 0;
    const double deflate = bestOf([&] {
        // compress2 reads this as the buffer's capacity and overwrites it with the compressed
        // size. Without the reset, the second run would be offered only as much room as the first
        // one's output took.
        deflatedSize = static_cast<uLongf>(deflated.size());
        compress2(deflated.data(), &deflatedSize, input.data(), static_cast<uLong>(input.size()), 1);
    });
    std::vector<Bytef> inflated(input.size());
    const double inflate = bestOf([&] {
        uLongf size = static_cast<uLongf>(inflated.size());
        uncompress(inflated.data(), &size, deflated.data(), deflatedSize);
    });
    if (!std::equal(inflated.begin(), inflated.end(), input.begin(), input.end())) {
        std::fprintf(stderr, "zlib did not round-trip\n");
        return 2;
    }

    // The input is the same for both, so dividing times gives the throughput ratio, with zlib's
    // time on top: 40 ms against 16 ms is 2.5x.
    const double encodeRatio = deflate / encode;
    const double decodeRatio = inflate / decode;
    // Here lower is better, unlike the two speed ratios, hence the opposite comparison below.
    const double sizeRatio = static_cast<double>(stream.size()) / static_cast<double>(deflatedSize);
    std::printf("input: %zu bytes of folder-tree JSON from %s\n", input.size(), root.c_str());
    std::printf("lzfse (LZVN blocks): encode %7.1f MiB/s, decode %7.1f MiB/s, %zu bytes\n",
                mibPerSecond(input.size(), encode), mibPerSecond(input.size(), decode), stream.size());
    std::printf("zlib level 1:        encode %7.1f MiB/s, inflate %6.1f MiB/s, %lu bytes\n",
                mibPerSecond(input.size(), deflate), mibPerSecond(input.size(), inflate),
                static_cast<unsigned long>(deflatedSize));
    // Judged on the unrounded values: a speed ratio of 1.996 prints as 2.00x and still counts as
    // missed.
    const bool encodeMet = encodeRatio >= 2.0, decodeMet = decodeRatio >= 2.0, sizeMet = sizeRatio <= 1.8;
    std::printf("encode throughput vs zlib level 1: %.2fx (target >= 2x) %s\n", encodeRatio, encodeMet ? "met" : "MISSED");
    std::printf("decode throughput vs inflate:      %.2fx (target >= 2x) %s\n", decodeRatio, decodeMet ? "met" : "MISSED");
    std::printf("size vs zlib level 1:              %.2fx (target <= 1.8x) %s\n", sizeRatio, sizeMet ? "met" : "MISSED");
    return encodeMet && decodeMet && sizeMet ? 0 : 1;
}
