/*
 * Puts libzstd, LZVN and LZFSE behind one interface and turns each one's way of reporting failure
 * into the answer 0. Calls branch on the algorithm, with LZFSE as what remains after the other
 * two. LZVN and zstd write straight into the caller's buffer, while LZFSE returns a buffer of its
 * own that is then copied. The codec object has no state; zstd encodes use a context held by the
 * calling thread.
 */
#include "compression/CompressionCodec.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <span>

#include "codec/Lzfse.h"
#include "codec/Lzvn.h"

namespace dravik {
namespace {

// Btrfs's default zstd level.
constexpr int kZstdLevel = 3;

// One context per thread, made on its first encode and freed when the
// thread ends: contexts are reused, never shared.
ZSTD_CCtx* zstdContext() {
    struct Free {
        void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    };
    thread_local const std::unique_ptr<ZSTD_CCtx, Free> context(ZSTD_createCCtx());
    return context.get();
}

class StandardCodec final : public CompressionCodec {
public:
    std::size_t encodeScratchSize(CompressionAlgorithm algorithm) const override {
        // The other two algorithms ignore the scratch; 1 keeps to the promised minimum.
        return algorithm == CompressionAlgorithm::lzvn ? std::max<std::size_t>(lzvn::scratchSize(), 1) : 1;
    }

    std::size_t encode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source, std::size_t size,
                       void* scratch, CompressionAlgorithm algorithm) const override {
        if (algorithm == CompressionAlgorithm::zstd) {
            ZSTD_CCtx* context = zstdContext();
            if (!context) return 0;
            const std::size_t n = ZSTD_compressCCtx(context, destination, capacity, source, size, kZstdLevel);
            // libzstd reports an error, such as output that does not fit, as a very large size,
            // which a caller would take for a length.
            return ZSTD_isError(n) ? 0 : n;
        }
        if (algorithm == CompressionAlgorithm::lzvn) return lzvn::encode(source, size, destination, capacity, scratch);
        // The stream writer builds its own blocks; it is only the fallback
        // where LZVN fails its round trip.
        auto stream = lzfse::encode(std::span(source, size));
        // The stream is built without knowing the capacity, so its size is checked before the copy
        // into the caller's buffer.
        if (!stream || stream.value().size() > capacity) return 0;
        std::copy(stream.value().begin(), stream.value().end(), destination);
        return stream.value().size();
    }

    std::size_t decode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source, std::size_t size,
                       CompressionAlgorithm algorithm) const override {
        if (algorithm == CompressionAlgorithm::zstd) {
            const std::size_t n = ZSTD_decompress(destination, capacity, source, size);
            return ZSTD_isError(n) ? 0 : n;
        }
        if (algorithm == CompressionAlgorithm::lzvn) {
            auto decoded = lzvn::decode(source, size, destination, capacity);
            return decoded ? decoded.value() : 0;
        }
        auto decoded = lzfse::decode(std::span(source, size), capacity);
        if (!decoded) return 0;
        std::copy(decoded.value().begin(), decoded.value().end(), destination);
        return decoded.value().size();
    }
};

}  // namespace

const CompressionCodec& CompressionCodec::standard() {
    static const StandardCodec codec;
    return codec;
}

}  // namespace dravik
