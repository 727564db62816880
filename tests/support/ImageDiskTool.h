#pragma once

// The disk utility over one GPT disk image file, for tests that run the
// resizer in one process without a block device. "list" and "info" are
// answered from the image's current table each time (the whole disk is
// "img0", the partition in entry i is "img0p<i + 1>"; a partition's
// FilesystemType comes from its boot sector), "unmountDisk", "mount" and
// "mountDisk" are only recorded and succeed, and "verifyVolume" runs the real
// `fsck.exfat -n` (`fsck.vfat -n` for FAT32) on a copy of the partition cut
// out of the image, with its status and output passed through. Any verb can
// be given a scripted answer instead. Every call is recorded; other verbs
// and other programs get status 1.
//
// Threads: every member may be called from any thread.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DiskTool.h"

namespace dravik::test {

class ImageDiskTool final : public DiskTool {
public:
    // `image` holds a GUID partition table of `sectorSize`-byte sectors.
    explicit ImageDiskTool(std::string image, int sectorSize = 512, std::string disk = "img0");

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;
    // Refuses: nothing here can be run by another runner.
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override;

    // Every later call whose first argument is `verb` gets `result` (a
    // "verifyVolume" status, an "unmountDisk" refusal, a failing "list"…).
    void answer(const std::string& verb, DiskToolResult result);
    // Back to the image's own answer for `verb`.
    void clearAnswer(const std::string& verb);
    // Called with each call's arguments before it is answered, on the
    // calling thread (to look at the disk at the moment of a mount, say).
    void observe(std::function<void(const std::vector<std::string>& arguments)> observer);

    // The argument vectors of all calls so far, in order.
    std::vector<std::vector<std::string>> calls() const;
    // Only those whose first argument is `verb`.
    std::vector<std::vector<std::string>> calls(const std::string& verb) const;
    void clearCalls();

    const std::string& image() const { return m_image; }
    const std::string& disk() const { return m_disk; }

private:
    DiskToolResult answerFromImage(const std::vector<std::string>& arguments) const;
    DiskToolResult verify(const std::string& identifier) const;

    std::string m_image;
    int m_sectorSize;
    std::string m_disk;
    mutable std::mutex m_mutex;
    std::map<std::string, DiskToolResult> m_answers;
    std::function<void(const std::vector<std::string>&)> m_observer;
    std::vector<std::vector<std::string>> m_calls;
};

}  // namespace dravik::test
