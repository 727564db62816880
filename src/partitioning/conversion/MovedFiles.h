#pragma once

// The durable list of original files a conversion has deleted from its
// source after their copies were checked: each entry reaches stable storage
// before the original it names is deleted. Used by one conversion run at a
// time, on its worker thread; no lock.
//
// The file is a run of records "<inode> <relative path>\0" (the inode in
// plain decimal, the path as UTF-8 beginning with "/"), with no header.
// Appended records keep their order; a rewritten file has the map's order.
// A path may occur more than once: the last record counts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Uuid.h"

namespace dravik {

struct MovedFile {
    std::string path;  // relative to the top of the source volume
    std::uint64_t inode = 0;
};

class MovedFiles {
public:
    using Map = std::map<std::string, std::uint64_t>;

    explicit MovedFiles(std::string url) : m_url(std::move(url)) {}
    // "moved-" + the job's id in upper case, in the snapshots folder.
    static MovedFiles forJob(const Uuid& job, const std::string& snapshotsFolder);

    const std::string& url() const { return m_url; }

    // The map in the file; empty when it is missing or can't be read. A
    // last record cut short (no final NUL) still counts when it holds its
    // space. Never fails.
    Map load() const;

    // Appends one record per entry, in order, then flushes the file and its
    // folder. An empty list creates nothing. The file is made 0600 (it
    // names the person's files). Throws GrowError
    // "Couldn’t save which files moved: <reason>" when opening or writing
    // fails, GrowError "Couldn’t save <path>: <reason>" when a flush does,
    // and the file system's error when the folder can't be made. A failed
    // write may leave part of a record at the end.
    void add(const std::vector<MovedFile>& entries) const;

    // Replaces the whole file atomically by the records of `moved` (an empty
    // map gives an empty file), then flushes it and its folder.
    void save(const Map& moved) const;

    // Deletes the file; every failure, a missing file too, is ignored.
    void remove() const;

    // The bytes of the entries' records, in order.
    static std::string records(const std::vector<MovedFile>& entries);

private:
    std::string m_url;
};

}  // namespace dravik
