#pragma once

// Stream decoders (json::StreamReader) of the capacity readings and the
// Story's checkpoints: the same rules as their document decoders, read
// straight from the text without building a document.

#include "core/RecordStreams.h"

namespace dravik {

struct CapacitySample;
struct StorageDomainTotal;
struct StorageFolderSize;
struct StorageStoryCheckpoint;

void decodeStream(json::StreamReader& in, CapacitySample& sample);
void decodeStream(json::StreamReader& in, StorageFolderSize& folder);
void decodeStream(json::StreamReader& in, StorageStoryCheckpoint& checkpoint);
void decodeStream(json::StreamReader& in, StorageDomainTotal& total);

}  // namespace dravik
