// Decoding and encoding the receipts file, the largest file the application
// reads at start.
#include <benchmark/benchmark.h>

#include "ReceiptFixture.h"
#include "core/json/JsonCoding.h"

namespace dravik::bench {
namespace {

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so the text of each size is built once and kept. The reference stays valid when another
// size is added, as std::map does not move its elements.
const std::string& receiptsText(std::size_t bytes) {
    static std::map<std::size_t, std::string> texts;
    auto& text = texts[bytes];
    if (text.empty()) text = json::encodeTessik(makeReceipts(bytes));
    return text;
}

void DecodeReceipts(benchmark::State& state) {
    const std::string& text = receiptsText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto receipts = json::decodeText<std::vector<CleanupRecord>>(text);
        benchmark::DoNotOptimize(receipts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeReceipts)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

void EncodeReceipts(benchmark::State& state) {
    // Built ahead of the loop, so making the receipts is not timed.
    auto receipts = makeReceipts(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json::encodeTessik(receipts);
        // The size is known only after encoding; each pass encodes the same receipts.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(EncodeReceipts)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik::bench
