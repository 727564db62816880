/*
 * Builds the texts that tell listed disks apart and the order of their tabs. Names are shortened
 * first and compared afterwards, so two long names that are cut to the same text count as alike
 * and go on to be told apart by size and then by device. The label of a single disk is picked from
 * the labels of the whole list, which keeps the two in agreement. The tab order starts from the
 * ids shown before and sorts just the newcomers, by device name.
 */
#include "screens/partitioning/DiskLabels.h"

#include <algorithm>
#include <cctype>

#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr std::size_t kHead = 20;  // characters kept before the ellipsis; the rest at the end

// One line, cut in the middle: the start and the extension of a long file
// name both stay.
std::string shortened(const std::string& name) {
    const std::string line = oneLine(name);
    const std::size_t count = characterCount(line);
    if (count == 0) return "Disk";
    if (count <= kLongestName) return line;
    // With a limit of 32 this leaves 32 - 20 - 1 = 11 characters, the 1 being the ellipsis: a name
    // of 40 characters keeps its first 20 and its last 11.
    const std::size_t tail = kLongestName - kHead - 1;
    // The tail starts at the byte length of the first count - tail characters, because substr
    // counts bytes while the limits count characters.
    return prefixCharacters(line, kHead) + "…" + line.substr(prefixCharacters(line, count - tail).size());
}

// The cast is needed because std::isdigit is undefined for negative values, which bytes of
// non-ASCII text have where char is signed.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string DiskLabel::text() const {
    std::string text = name;
    if (size) text += " · " + *size;
    if (device) text += " · " + *device;
    return text;
}

std::vector<DiskLabel> diskLabels(const std::vector<DiskLayout>& disks) {
    SharedFormatters& formatters = SharedFormatters::shared();
    std::vector<std::string> names, sizes;
    for (const DiskLayout& disk : disks) {
        names.push_back(shortened(disk.name));
        sizes.push_back(formatters.bytes(disk.size));
    }
    std::vector<DiskLabel> labels;
    for (std::size_t i = 0; i < disks.size(); ++i) {
        bool sameName = false, sameSize = false;
        for (std::size_t j = 0; j < disks.size(); ++j) {
            if (j == i || names[j] != names[i]) continue;
            sameName = true;
            // Sizes are compared as formatted text, so two disks that differ by a few bytes but
            // read the same still get their devices.
            sameSize = sameSize || sizes[j] == sizes[i];
        }
        DiskLabel label{names[i], std::nullopt, std::nullopt};
        if (sameName) label.size = sizes[i];
        if (sameSize) label.device = "/dev/" + disks[i].id;
        labels.push_back(std::move(label));
    }
    return labels;
}

DiskLabel diskLabel(const DiskLayout& disk, const std::vector<DiskLayout>& disks) {
    const auto at = std::find_if(disks.begin(), disks.end(), [&](const DiskLayout& d) { return d.id == disk.id; });
    // Matched by id, so the label is made from the listed entry's name and size, not from those in
    // `disk`.
    if (at != disks.end()) return diskLabels(disks)[static_cast<std::size_t>(at - disks.begin())];
    std::vector<DiskLayout> with = disks;
    // Added to a copy, so that the disk is compared with the listed ones and its label comes out
    // last.
    with.push_back(disk);
    return diskLabels(with).back();
}

bool deviceBefore(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Numbers compare by value: without their leading zeros, the shorter is the smaller.
            std::size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::string_view numberA(a.data() + startA, endA - startA), numberB(b.data() + startB, endB - startB);
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
            if (numberA != numberB) return numberA < numberB;
            // The numbers are equal in value though perhaps not in length, as in "01" and "1", so
            // each side skips its own run.
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out: the shorter remainder goes first, "sda" before "sda1". With nothing
    // left on either side neither is before the other, as std::sort requires of equal names.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> stableDiskOrder(const std::vector<std::string>& shown, const std::vector<DiskLayout>& disks) {
    const auto listed = [&](const std::string& id) {
        return std::any_of(disks.begin(), disks.end(), [&](const DiskLayout& disk) { return disk.id == id; });
    };
    std::vector<std::string> order;
    // An id that is no longer listed loses its place, and if it is missing from `shown` when the
    // disk returns, it counts as new.
    for (const std::string& id : shown)
        if (listed(id) && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    std::vector<std::string> added;
    for (const DiskLayout& disk : disks)
        if (std::find(order.begin(), order.end(), disk.id) == order.end() &&
            std::find(added.begin(), added.end(), disk.id) == added.end())
            added.push_back(disk.id);
    // Sorted apart from the kept ids: "sdb", "sda" shown before, with "loop10" and "loop2" new,
    // gives "sdb", "sda", "loop2", "loop10".
    std::sort(added.begin(), added.end(), deviceBefore);
    order.insert(order.end(), added.begin(), added.end());
    return order;
}

}  // namespace dravik
