#pragma once

// A stored record's keys, listed once. Each field names its stored key and
// the member that holds it; the table writes and reads the record in both
// coders, on the conventions of JsonCoding.h and JsonStream.h:
//
//   inline constexpr auto kRecoveryItemFields = json::fields(
//       json::key("id", &RecoveryItem::id),                      // required
//       json::optionalKey("mergesInto", &RecoveryItem::mergesInto),  // left out when empty
//       json::keyOr("origin", &CleanupRecord::origin, CleanupOrigin::manual));  // a default when absent
//
//   void to_json(Json& j, const RecoveryItem& v) { kRecoveryItemFields.write(j, v); }
//   void from_json(const Json& j, RecoveryItem& v) { kRecoveryItemFields.read(j, v); }
//
// A null reads as absent; unknown keys are ignored; a missing key that must
// be there, a wrong type or a value out of range fails with a DecodeError
// naming the key path. The stream coder writes the keys in the table's
// order. A default may be a value or a function of the record read so far,
// applied once every key has been read, in the table's order (for keys
// derived from others in older files). A record whose reading is more than this keeps a small
// hand-written hook beside its table.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik::json {

namespace fieldkind {

// How the stream coder carries a value: by its own stream coder, or
// through its document form (a value that has no stream coder).
enum class Stream { plain, document };

// A key that must be present (and not null).
template <class R, class M>
struct Key {
    using Record = R;
    std::string_view name;  // a literal: null-terminated
    M R::*member;

    bool readDocument(const ObjectReader& in, R& r) const {
        in.required(name.data(), r.*member);
        return true;
    }
    void readStream(StreamReader& in, R& r) const { in.read(r.*member); }
    void whenAbsent(R&) const { throw DecodeError("missing required key").within(std::string(name)); }
    void beforeReading(R&) const {}
    void write(ObjectWriter& out, const R& r) const { out.put(name.data(), r.*member); }
    void writeStream(StreamWriter& out, const R& r) const { out.put(name, r.*member); }
};

// A std::optional member: left out when empty, empty when absent.
template <class R, class T, Stream stream = Stream::plain>
struct OptionalKey {
    using Record = R;
    std::string_view name;
    std::optional<T> R::*member;

    bool readDocument(const ObjectReader& in, R& r) const {
        in.optional(name.data(), r.*member);
        return true;
    }
    void readStream(StreamReader& in, R& r) const {
        T value{};
        if constexpr (stream == Stream::document)
            in.readDocument(value);
        else
            in.read(value);
        r.*member = std::move(value);
    }
    void whenAbsent(R& r) const { (r.*member).reset(); }
    void beforeReading(R& r) const { (r.*member).reset(); }
    void write(ObjectWriter& out, const R& r) const { out.put(name.data(), r.*member); }
    void writeStream(StreamWriter& out, const R& r) const {
        if (!(r.*member)) return;
        if constexpr (stream == Stream::document)
            out.putDocument(name, *(r.*member));
        else
            out.put(name, *(r.*member));
    }
};

// The default of keyOr without one: what the record's own initializers give.
struct RecordDefault {};

// Always written; when absent (or null) on reading, the default: a value,
// or a function of the record read so far.
template <class R, class M, class Default, bool forgiving = false>
struct KeyOr {
    using Record = R;
    std::string_view name;
    M R::*member;
    Default fallback;

    bool readDocument(const ObjectReader& in, R& r) const {
        if constexpr (forgiving) {
            try {
                return in.ifPresent(name.data(), r.*member);
            } catch (const DecodeError&) {
                return false;
            }
        } else {
            return in.ifPresent(name.data(), r.*member);
        }
    }
    // Unreadable values are forgiven by the document coder only.
    void readStream(StreamReader& in, R& r) const { in.read(r.*member); }
    void whenAbsent(R& r) const {
        if constexpr (std::is_same_v<Default, RecordDefault>)
            r.*member = R{}.*member;
        else if constexpr (std::is_invocable_v<const Default&, const R&>)
            r.*member = fallback(static_cast<const R&>(r));
        else
            r.*member = fallback;
    }
    void beforeReading(R&) const {}
    void write(ObjectWriter& out, const R& r) const { out.put(name.data(), r.*member); }
    void writeStream(StreamWriter& out, const R& r) const { out.put(name, r.*member); }
};

// A list of thousands of large records, read by the stream coder into room
// for about as many as the text left holds (see readLongList).
template <std::size_t TypicalBytes, class R, class T>
struct LongListKey {
    using Record = R;
    std::string_view name;
    std::vector<T> R::*member;

    bool readDocument(const ObjectReader& in, R& r) const {
        in.required(name.data(), r.*member);
        return true;
    }
    void readStream(StreamReader& in, R& r) const { readLongList<TypicalBytes>(in, r.*member); }
    void whenAbsent(R&) const { throw DecodeError("missing required key").within(std::string(name)); }
    void beforeReading(R&) const {}
    void write(ObjectWriter& out, const R& r) const { out.put(name.data(), r.*member); }
    void writeStream(StreamWriter& out, const R& r) const { out.put(name, r.*member); }
};

// A map keyed by an enumeration, stored as one array that alternates key
// and value (see encodeAlternating).
template <class R, class Map>
struct AlternatingKey {
    using Record = R;
    std::string_view name;
    Map R::*member;

    bool readDocument(const ObjectReader& in, R& r) const {
        const Json* value = in.find(name.data());
        if (!value) throw DecodeError("missing required key").within(std::string(name));
        try {
            decodeAlternating(*value, r.*member);
        } catch (const DecodeError& e) {
            throw e.within(std::string(name));
        }
        return true;
    }
    void readStream(StreamReader& in, R& r) const { decodeAlternating(parse(in.skip()), r.*member); }
    void whenAbsent(R&) const { throw DecodeError("missing required key").within(std::string(name)); }
    void beforeReading(R&) const {}
    void write(ObjectWriter& out, const R& r) const { out.putJson(name.data(), encodeAlternating(r.*member)); }
    void writeStream(StreamWriter& out, const R& r) const {
        out.key(name);
        out.raw(encodeCompact(encodeAlternating(r.*member)));
    }
};

}  // namespace fieldkind

template <class R, class M, std::size_t N>
constexpr fieldkind::Key<R, M> key(const char (&name)[N], M R::*member) {
    return {std::string_view(name, N - 1), member};
}

template <class R, class T, std::size_t N>
constexpr fieldkind::OptionalKey<R, T> optionalKey(const char (&name)[N], std::optional<T> R::*member) {
    return {std::string_view(name, N - 1), member};
}

template <class R, class Map, std::size_t N>
constexpr fieldkind::AlternatingKey<R, Map> alternatingKey(const char (&name)[N], Map R::*member) {
    return {std::string_view(name, N - 1), member};
}

// A value with no stream coder of its own travels in its document form.
struct ViaDocument {};
inline constexpr ViaDocument viaDocument{};

template <class R, class T, std::size_t N>
constexpr fieldkind::OptionalKey<R, T, fieldkind::Stream::document> optionalKey(const char (&name)[N],
                                                                               std::optional<T> R::*member,
                                                                               ViaDocument) {
    return {std::string_view(name, N - 1), member};
}

// Without a default given, an absent key reads as the record's own
// initializer sets the member.
template <class R, class M, std::size_t N>
constexpr auto keyOr(const char (&name)[N], M R::*member) {
    return fieldkind::KeyOr<R, M, fieldkind::RecordDefault>{std::string_view(name, N - 1), member, {}};
}

template <class R, class M, class Default, std::size_t N>
constexpr auto keyOr(const char (&name)[N], M R::*member, Default fallback) {
    if constexpr (std::is_invocable_v<const Default&, const R&>)
        return fieldkind::KeyOr<R, M, Default>{std::string_view(name, N - 1), member, fallback};
    else
        return fieldkind::KeyOr<R, M, M>{std::string_view(name, N - 1), member, static_cast<M>(fallback)};
}

// A value that cannot be read (an unknown enumeration value of a later
// version, a wrong type) reads as the default too, instead of failing the
// record. For settings, where one unreadable choice must not lose the rest.
struct UnreadableAsAbsent {};
inline constexpr UnreadableAsAbsent unreadableAsAbsent{};

template <class R, class M, class Default, std::size_t N>
constexpr auto keyOr(const char (&name)[N], M R::*member, Default fallback, UnreadableAsAbsent) {
    static_assert(!std::is_invocable_v<const Default&, const R&>, "a forgiven key's default is a value");
    return fieldkind::KeyOr<R, M, M, true>{std::string_view(name, N - 1), member, static_cast<M>(fallback)};
}

template <std::size_t TypicalBytes, class R, class T, std::size_t N>
constexpr fieldkind::LongListKey<TypicalBytes, R, T> longListKey(const char (&name)[N], std::vector<T> R::*member) {
    return {std::string_view(name, N - 1), member};
}

template <class R, class... Fields>
class FieldTable {
public:
    static constexpr std::size_t kCount = sizeof...(Fields);

    constexpr explicit FieldTable(Fields... fields) : m_fields(fields...), m_names{fields.name...} {}

    void write(Json& j, const R& r) const {
        ObjectWriter out(j);
        std::apply([&](const auto&... f) { (f.write(out, r), ...); }, m_fields);
    }

    void read(const Json& j, R& r) const {
        ObjectReader in(j);
        std::array<bool, kCount> seen{};
        readDocumentFields(in, r, seen, std::index_sequence_for<Fields...>{});
        settleAbsent(r, seen, std::index_sequence_for<Fields...>{});
    }

    // The record as one object, its keys in the table's order.
    void writeStream(StreamWriter& out, const R& r) const {
        writeStreamWith(out, r, [](StreamWriter&, std::string_view) { return false; });
    }

    // The same, but `instead(out, name)` may write a key and its value
    // itself, in the key's place: true when it did.
    template <class Instead>
    void writeStreamWith(StreamWriter& out, const R& r, Instead&& instead) const {
        out.beginObject();
        std::apply([&](const auto&... f) { ((instead(out, f.name) ? void() : f.writeStream(out, r)), ...); },
                   m_fields);
        out.endObject();
    }

    void readStream(StreamReader& in, R& r) const {
        std::apply([&](const auto&... f) { (f.beforeReading(r), ...); }, m_fields);
        std::array<bool, kCount> seen{};
        // Keys mostly come in the order they were written, which is the
        // table's: the look-up starts after the last key found.
        std::size_t next = 0;
        in.object([&](std::string_view name) {
            std::size_t found = kCount;
            for (std::size_t n = 0; n < kCount; ++n) {
                const std::size_t i = next + n < kCount ? next + n : next + n - kCount;
                if (m_names[i] == name) {
                    found = i;
                    next = i + 1 == kCount ? 0 : i + 1;
                    break;
                }
            }
            if (found == kCount) {
                in.skip();
                return;
            }
            // A null stands for a missing key (the last occurrence of a key wins).
            if (in.consumeNull()) {
                seen[found] = false;
                return;
            }
            readStreamField(found, in, r, std::index_sequence_for<Fields...>{});
            seen[found] = true;
        });
        settleAbsent(r, seen, std::index_sequence_for<Fields...>{});
    }

    // The stored keys in the table's order.
    constexpr const std::array<std::string_view, kCount>& names() const { return m_names; }

private:
    template <std::size_t... I>
    void readDocumentFields(const ObjectReader& in, R& r, std::array<bool, kCount>& seen,
                            std::index_sequence<I...>) const {
        ((seen[I] = std::get<I>(m_fields).readDocument(in, r)), ...);
    }

    template <std::size_t... I>
    void readStreamField(std::size_t index, StreamReader& in, R& r, std::index_sequence<I...>) const {
        ((index == I ? (std::get<I>(m_fields).readStream(in, r), true) : false) || ...);
    }

    template <std::size_t... I>
    void settleAbsent(R& r, const std::array<bool, kCount>& seen, std::index_sequence<I...>) const {
        ((seen[I] ? void() : std::get<I>(m_fields).whenAbsent(r)), ...);
    }

    std::tuple<Fields...> m_fields;
    std::array<std::string_view, kCount> m_names;
};

// The record is the one its fields' members belong to; name it where some
// of them belong to a base of it: json::fields<Derived>(...).
template <class R = void, class First, class... Rest>
constexpr auto fields(First first, Rest... rest) {
    using Record = std::conditional_t<std::is_void_v<R>, typename First::Record, R>;
    static_assert(std::is_base_of_v<typename First::Record, Record> &&
                      (std::is_base_of_v<typename Rest::Record, Record> && ...),
                  "every field belongs to the record or a base of it");
    return FieldTable<Record, First, Rest...>(first, rest...);
}

}  // namespace dravik::json
