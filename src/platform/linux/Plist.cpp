// Property lists through libplist: parsed into its nodes, copied out into
// our own tree at once, and freed; written by building its nodes from ours.
#include "platform/Plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

namespace dravik {

struct PlistReading {
    static PlistValue aboveInt64(std::uint64_t bits) {
        PlistValue value(static_cast<std::int64_t>(bits));
        value.m_aboveInt64 = true;
        return value;
    }
};

namespace {

struct NodeFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

bool isContainer(plist_t node) {
    const plist_type type = plist_get_node_type(node);
    return type == PLIST_ARRAY || type == PLIST_DICT;
}

// libplist 2.2 tells an integer above INT64_MAX from a negative one only
// inside: it writes the former with the 16-byte integer marker of the
// binary form, so that is where we look.
bool isUnsignedAboveInt64(plist_t node) {
    Node copy(plist_copy(node));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    if (!bytes) return false;
    // "bplist00", then the only object: its marker byte.
    constexpr uint32_t kFirstObject = 8;
    const bool unsignedMarker = length > kFirstObject && static_cast<unsigned char>(bytes[kFirstObject]) == 0x14;
    plist_to_bin_free(bytes);
    return unsignedMarker;
}

// One scalar node; nothing for a type a property list value cannot hold.
std::optional<PlistValue> scalarOf(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PlistValue(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // The binary form stores signed 64-bit integers; a negative number
            // in XML arrives in the same two's-complement bits.
            if (value > static_cast<uint64_t>(INT64_MAX) && isUnsignedAboveInt64(node))
                return PlistReading::aboveInt64(value);
            return PlistValue(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PlistValue(value);
        }
        case PLIST_DATE: {
            int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return PlistValue(Date::sinceReferenceDate(seconds + microseconds / 1e6));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return PlistValue(PlistValue::Data{std::string(bytes ? bytes : "", bytes ? length : 0)});
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return PlistValue(std::string(text ? text : "", text ? length : 0));
        }
        default:
            return std::nullopt;
    }
}

// Copies libplist's tree into ours without recursion, refusing a tree
// nested deeper than kMaxDepth.
std::optional<PlistValue> copyOut(plist_t root) {
    struct Pending {
        plist_t node;
        PlistValue* out;
        int depth;
    };
    PlistValue result;
    std::vector<Pending> pending{{root, &result, 1}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        if (!isContainer(item.node)) {
            auto scalar = scalarOf(item.node);
            if (!scalar) return std::nullopt;
            *item.out = std::move(*scalar);
            continue;
        }
        if (item.depth > PlistValue::kMaxDepth) return std::nullopt;
        if (plist_get_node_type(item.node) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(item.node);
            *item.out = PlistValue::Array(count);
            // The elements are sized once above, so the pointers stay valid.
            auto& elements = *item.out->array();
            for (uint32_t i = 0; i < count; ++i)
                pending.push_back({plist_array_get_item(item.node, i), &elements[i], item.depth + 1});
        } else {
            *item.out = PlistValue::Dictionary{};
            auto& entries = *item.out->dictionary();
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(item.node, &iterator);
            if (!iterator) return std::nullopt;
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(item.node, iterator, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                std::string name = key ? key : "";
                std::free(key);
                // Map nodes never move, so the pointer stays valid.
                auto [slot, inserted] = entries.try_emplace(std::move(name));
                if (inserted) pending.push_back({value, &slot->second, item.depth + 1});
            }
            std::free(iterator);
        }
    }
    return result;
}

plist_t scalarNode(const PlistValue& value) {
    switch (value.type()) {
        case PlistValue::Type::boolean:
            return plist_new_bool(*value.boolean() ? 1 : 0);
        case PlistValue::Type::integer:
            return plist_new_uint(static_cast<uint64_t>(*value.integer()));
        case PlistValue::Type::real:
            return plist_new_real(*value.real());
        case PlistValue::Type::date: {
            const double since = value.date()->timeIntervalSinceReferenceDate();
            const double whole = std::floor(since);
            const double limit = std::numeric_limits<int32_t>::max();
            const double clamped = std::fmax(-limit, std::fmin(limit, whole));
            const auto microseconds = static_cast<int32_t>(std::fmin(999999.0, (since - whole) * 1e6));
            return plist_new_date(static_cast<int32_t>(clamped), clamped == whole ? microseconds : 0);
        }
        case PlistValue::Type::data:
            return plist_new_data(value.data()->bytes.data(), value.data()->bytes.size());
        case PlistValue::Type::string:
            return plist_new_string(value.string()->c_str());
        case PlistValue::Type::array:
            return plist_new_array();
        case PlistValue::Type::dictionary:
            return plist_new_dict();
    }
    return nullptr;
}

// Builds libplist's tree from ours without recursion.
Node buildNode(const PlistValue& root) {
    Node top(scalarNode(root));
    std::vector<std::pair<const PlistValue*, plist_t>> pending{{&root, top.get()}};
    while (!pending.empty()) {
        auto [value, node] = pending.back();
        pending.pop_back();
        if (const auto* elements = value->array()) {
            for (const auto& element : *elements) {
                plist_t child = scalarNode(element);
                plist_array_append_item(node, child);
                pending.emplace_back(&element, child);
            }
        } else if (const auto* entries = value->dictionary()) {
            for (const auto& [key, element] : *entries) {
                plist_t child = scalarNode(element);
                plist_dict_set_item(node, key.c_str(), child);
                pending.emplace_back(&element, child);
            }
        }
    }
    return top;
}

}  // namespace

const PlistValue* PlistValue::find(std::string_view key) const {
    const Dictionary* entries = dictionary();
    if (!entries) return nullptr;
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<PlistValue> PlistValue::parse(std::string_view bytes) {
    // The parser takes a 32-bit length; the limit keeps far below it.
    if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    if (!parsed) return std::nullopt;
    Node root(parsed);
    return copyOut(root.get());
}

std::string PlistValue::xml() const {
    Node root = buildNode(*this);
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &text, &length);
    if (!text) throw std::bad_alloc();
    std::string result(text, length);
    plist_to_xml_free(text);
    return result;
}

}  // namespace dravik
