/*
 * Handles the storage-map tree as a value: lookup by path, deep comparison, scaling, leaf
 * counting, sibling order and JSON in two forms. Most of it recurses from a node into its
 * children, so a deeper tree needs a deeper call stack. Both JSON forms use the same keys and
 * leave the candidate out when the node has none. An outline read still parses the whole subtree
 * but keeps only the node it started from.
 */
#include "diskmap/DiskMapNode.h"

#include "core/FinderOrder.h"
#include "core/PathRules.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

#include <limits>

namespace dravik {
namespace {

bool startsWithSlash(std::string_view s) { return !s.empty() && s.front() == '/'; }

// The target must already be standardised: node() does that once, while the path of each visited
// node is standardised here.
const DiskMapNode* find(const DiskMapNode& node, const std::string& target) {
    if (!startsWithSlash(node.path)) return nullptr;
    if (PathRules::standardize(node.path) == target) return &node;
    for (const auto& child : node.children)
        if (const DiskMapNode* found = find(child, target)) return found;
    return nullptr;
}

}  // namespace

// Callers pass factors in 0...1; the clamp keeps a size that rounds up to
// 2^63 as a double (or a stray factor) from overflowing the conversion.
std::int64_t scaledByteCount(std::int64_t bytes, double factor) {
    // A double holds 53 significant bits, so 2^53 + 1 would come back as 2^53 even when multiplied
    // by 1.
    if (factor == 1.0) return bytes;
    const double product = static_cast<double>(bytes) * factor;
    if (!(product == product)) return 0;  // NaN
    // The literal rounds to 2^63, one past the largest 64-bit value, so a product that passes this
    // test and the next converts without overflow.
    if (product >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (product <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(product);
}

bool DiskMapNode::operator==(const DiskMapNode& other) const {
    if (id != other.id || name != other.name || path != other.path || size != other.size) return false;
    if (static_cast<bool>(candidate) != static_cast<bool>(other.candidate)) return false;
    // Copies of a tree share the candidate pointer, so the contents are compared only when the two
    // candidates were made separately.
    if (candidate && candidate != other.candidate && !(*candidate == *other.candidate)) return false;
    return children == other.children;
}

const DiskMapNode* DiskMapNode::node(std::string_view atPath) const {
    if (!startsWithSlash(atPath)) return nullptr;
    return find(*this, PathRules::standardize(atPath));
}

std::int64_t DiskMapNode::leafCount() const {
    if (children.empty()) return 1;
    std::int64_t count = 0;
    for (const auto& child : children) count += child.leafCount();
    return count;
}

DiskMapNode DiskMapNode::scaled(double factor) const {
    DiskMapNode copy;
    copy.id = id;
    copy.name = name;
    copy.path = path;
    copy.candidate = candidate;
    // Each size is truncated by itself: at factor 0.5 a folder of 2 with two children of 1 becomes
    // 1 over 0 and 0.
    copy.size = scaledByteCount(size, factor);
    copy.children.reserve(children.size());
    for (const auto& child : children) copy.children.push_back(child.scaled(factor));
    return copy;
}

void DiskMapNode::scale(double factor) {
    size = scaledByteCount(size, factor);
    for (auto& child : children) child.scale(factor);
}

bool diskMapSiblingOrder(const DiskMapNode& a, const DiskMapNode& b) {
    if (a.size != b.size) return a.size > b.size;
    // Equal sizes with equally ranked names put neither node first, so their order is left to the
    // sort that uses this.
    return localizedStandardCompare(a.name, b.name) < 0;
}

void to_json(Json& j, const DiskMapNode& v) {
    json::ObjectWriter w(j);
    w.put("id", v.id).put("name", v.name).put("path", v.path).put("size", v.size);
    if (v.candidate) w.put("candidate", *v.candidate);
    w.put("children", v.children);
}

void from_json(const Json& j, DiskMapNode& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("name", v.name);
    r.required("path", v.path);
    r.required("size", v.size);
    std::optional<ScanCandidate> candidate;
    r.optional("candidate", candidate);
    v.candidate = candidate ? std::make_shared<const ScanCandidate>(std::move(*candidate)) : nullptr;
    r.required("children", v.children);
}

void encodeStream(json::StreamWriter& out, const DiskMapNode& v) {
    out.beginObject();
    out.put("id", v.id).put("name", v.name).put("path", v.path).put("size", v.size);
    if (v.candidate) out.putDocument("candidate", *v.candidate);
    out.put("children", v.children);
    out.endObject();
}

namespace {

// The children of a node read in outline mode: each is checked like any
// node, then dropped. One scratch node per level is reused, so the strings
// of a large tree cost no allocation each.
struct DroppedChildren {};

void decodeStream(json::StreamReader& in, DroppedChildren&) {
    // Nothing carries over from one element to the next: the four plain fields are required, the
    // children are cleared and the candidate is reassigned.
    DiskMapNode scratch;
    in.array([&](std::size_t) { decodeStream(in, scratch); });
}

}  // namespace

void decodeStream(json::StreamReader& in, DiskMapNode& v) {
    std::optional<ScanCandidate> candidate;
    DroppedChildren dropped;
    json::StreamFields fields;
    fields.required("id", v.id)
        .required("name", v.name)
        .required("path", v.path)
        .required("size", v.size)
        .optionalDocument("candidate", candidate);
    if (in.outline()) {
        v.children.clear();
        fields.required("children", dropped);
    } else {
        fields.required("children", v.children);
    }
    // Until this read the table only knows where each value goes, so the candidate can be moved
    // into shared storage only afterwards.
    fields.read(in);
    v.candidate = candidate ? std::make_shared<const ScanCandidate>(std::move(*candidate)) : nullptr;
}

}  // namespace dravik
