#pragma once

// Stream decoders (json::StreamReader) of the records kept in the receipts
// file and the saved scans: the same rules as their document decoders, read straight from the
// text without building a document, for files that grow large.

namespace dravik {

namespace json {
class StreamReader;
}

struct CandidateEvidence;
struct CleanupFailure;
struct CleanupRecord;
struct ContinuousClockReading;
struct FileSystemIdentity;
struct RecoveryItem;
struct ScanCandidate;
struct ScanIssue;
struct ScanSnapshot;
struct StorageSnapshot;

void decodeStream(json::StreamReader& in, CleanupRecord& v);
void decodeStream(json::StreamReader& in, RecoveryItem& v);
void decodeStream(json::StreamReader& in, CleanupFailure& v);
void decodeStream(json::StreamReader& in, FileSystemIdentity& v);
void decodeStream(json::StreamReader& in, ContinuousClockReading& v);
void decodeStream(json::StreamReader& in, StorageSnapshot& v);
void decodeStream(json::StreamReader& in, ScanSnapshot& v);
void decodeStream(json::StreamReader& in, ScanCandidate& v);
void decodeStream(json::StreamReader& in, CandidateEvidence& v);
void decodeStream(json::StreamReader& in, ScanIssue& v);

}  // namespace dravik
