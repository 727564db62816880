#pragma once

// A conversion's two volumes as two folders of one temporary tree, with the
// copier between them, which records its progress reports. Header-only.
//
// Threads: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TempTree.h"
#include "partitioning/conversion/CopyChecks.h"
#include "partitioning/conversion/TreeCopier.h"
#include "platform/FileSystem.h"

namespace dravik::test {

struct CopyVolumes {
    TempTree tree;
    std::string source = tree.makeDir("source");
    std::string target = tree.makeDir("target");
    std::shared_ptr<ConversionCancellation> cancellation = ConversionCancellation::make();
    std::vector<ConversionProgress> reports;

    TreeCopier copier(MovedFiles::Map moved = {}, std::int64_t total = 1000, Clock& clock = Clock::system()) {
        return TreeCopier(source, target, total, std::move(moved), cancellation,
                          [this](const ConversionProgress& p) { reports.push_back(p); }, clock);
    }
    // Copies `paths` ("/a/b", below both folders) as a round does.
    void copy(const std::vector<std::string>& paths) { copier().copyFiles(paths); }
    // The source file's stamp as it is now.
    FileStamp stamp(const std::string& relative) const { return FileStamp::of(*statNoFollow(source + relative)); }
};

}  // namespace dravik::test
