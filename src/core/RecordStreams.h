#pragma once

// Stream decoders (json::StreamReader) of the records kept in the receipts
// file: the same rules as their document decoders, read straight from the
// text without building a document, for files that grow large.

namespace dravik {

namespace json {
class StreamReader;
}

struct CleanupFailure;
struct CleanupRecord;
struct ContinuousClockReading;
struct FileSystemIdentity;
struct RecoveryItem;
struct StorageSnapshot;

void decodeStream(json::StreamReader& in, CleanupRecord& v);
void decodeStream(json::StreamReader& in, RecoveryItem& v);
void decodeStream(json::StreamReader& in, CleanupFailure& v);
void decodeStream(json::StreamReader& in, FileSystemIdentity& v);
void decodeStream(json::StreamReader& in, ContinuousClockReading& v);
void decodeStream(json::StreamReader& in, StorageSnapshot& v);

}  // namespace dravik
