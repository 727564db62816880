#pragma once

#include <cstddef>
#include <optional>

#include "compression/CompressionCodec.h"
#include "platform/CompressedFileStore.h"

namespace dravik {

// What compression's walks read files through and encode with: the
// running system's by default; tests and an emulating store put their own
// in. Everything named here must outlive the walk it is given to and be
// safe to use from several threads at once.
struct CompressionEnvironment {
    const CompressedFileStore* store = &CompressedFileStore::system();
    const CompressionCodec* codec = &CompressionCodec::standard();
    // CompressionEstimator::algorithm() when absent.
    std::optional<CompressionAlgorithm> algorithm;
    // Worker threads of a walk; compressionWorkerCount() when 0.
    std::size_t workers = 0;

    CompressionAlgorithm chosenAlgorithm() const;
    std::size_t workerCount() const;
};

}  // namespace dravik
