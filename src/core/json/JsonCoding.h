#pragma once

// The stored-record conventions of every store, in one place:
// - keys are the field names; an optional that holds nothing is left out,
//   and a null reads as absent; unknown keys are ignored;
// - reading is strict: a missing required key, a wrong type, a number out of
//   range or an unknown enumeration value fails the whole record with a
//   DecodeError naming the key path;
// - enumerations are stored as their raw value texts;
// - dates follow the strategy of the coder in use (ISO-8601 text for files,
//   or seconds since 2001 where a store says so).
// Values are never converted with nlohmann's own get<T>(), which truncates
// silently.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik::json {

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& message) : std::runtime_error(message), m_message(message) {}
    // Adds the key (or index) under which the failing value sat.
    DecodeError within(const std::string& component) const;
    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_message; }

private:
    DecodeError(std::string path, std::string message);
    std::string m_path;
    std::string m_message;
};

// How dates are written and read by the coder in use on this thread.
enum class DateStrategy { iso8601, secondsSinceReferenceDate };
DateStrategy currentDateStrategy();

class DateStrategyScope {
public:
    explicit DateStrategyScope(DateStrategy strategy);
    ~DateStrategyScope();
    DateStrategyScope(const DateStrategyScope&) = delete;
    DateStrategyScope& operator=(const DateStrategyScope&) = delete;

private:
    DateStrategy m_previous;
};

template <class T, class = void>
struct HasEnumTraits : std::false_type {};
template <class T>
struct HasEnumTraits<T, std::void_t<decltype(EnumTraits<T>::cases)>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

Json encodeDate(Date date);
Date decodeDate(const Json& j);
std::string_view typeName(const Json& j);
[[noreturn]] void typeMismatch(const char* expected, const Json& j);
// The value as JSON text for an error message: never throws on invalid
// UTF-8, and cut short so a hostile value cannot bloat the message.
std::string shownValue(const Json& j);

template <class T>
Json encode(const T& value);

template <class T>
void decode(const Json& j, T& out);

template <class T>
Json encode(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return Json(value);
    } else if constexpr (HasEnumTraits<T>::value) {
        return Json(std::string(rawValue(value)));
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>)
            return Json(static_cast<std::int64_t>(value));
        else
            return Json(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Json(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeDate(value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return Json(value.string());
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(encode(element));
        return array;
    } else if constexpr (IsStringMap<T>::value) {
        Json object = Json::object();
        for (const auto& [k, v] : value) object[k] = encode(v);
        return object;
    } else {
        Json j;
        to_json(j, value);  // a record's own encoder, found by ADL
        return j;
    }
}

template <class T>
void decode(const Json& j, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) typeMismatch("a boolean", j);
        out = j.get<bool>();
    } else if constexpr (HasEnumTraits<T>::value) {
        if (!j.is_string()) typeMismatch("a text", j);
        const auto& raw = j.get_ref<const std::string&>();
        auto value = enumFromRaw<T>(raw);
        if (!value) throw DecodeError("unknown value " + shownValue(j));
        out = *value;
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_unsigned()) {
            auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw DecodeError("number out of range: " + shownValue(j));
            out = static_cast<T>(v);
        } else if (j.is_number_integer()) {
            auto v = j.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0) throw DecodeError("number out of range: " + shownValue(j));
                if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    throw DecodeError("number out of range: " + shownValue(j));
            } else {
                if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    throw DecodeError("number out of range: " + shownValue(j));
            }
            out = static_cast<T>(v);
        } else {
            typeMismatch("a whole number", j);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) typeMismatch("a number", j);
        out = static_cast<T>(j.get<double>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) typeMismatch("a text", j);
        out = j.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, Date>) {
        out = decodeDate(j);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        if (!j.is_string()) typeMismatch("a UUID text", j);
        auto u = Uuid::parse(j.get_ref<const std::string&>());
        if (!u) throw DecodeError("not a UUID: " + shownValue(j));
        out = *u;
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        if (!j.is_array()) typeMismatch("an array", j);
        T result;
        if constexpr (IsVector<T>::value) result.reserve(j.size());
        std::size_t index = 0;
        for (const auto& element : j) {
            typename T::value_type v{};
            try {
                decode(element, v);
            } catch (const DecodeError& e) {
                throw e.within("[" + std::to_string(index) + "]");
            }
            if constexpr (IsVector<T>::value)
                result.push_back(std::move(v));
            else
                result.insert(std::move(v));
            ++index;
        }
        out = std::move(result);
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object()) typeMismatch("an object", j);
        T result;
        for (const auto& [k, element] : j.items()) {
            typename T::mapped_type v{};
            try {
                decode(element, v);
            } catch (const DecodeError& e) {
                throw e.within(k);
            }
            result.emplace(k, std::move(v));
        }
        out = std::move(result);
    } else {
        if (!j.is_object()) typeMismatch("an object", j);
        from_json(j, out);  // a record's own decoder, found by ADL
    }
}

// Reads the keys of one stored object.
class ObjectReader {
public:
    explicit ObjectReader(const Json& j);

    // Present and not null.
    const Json* find(const char* key) const;
    bool has(const char* key) const { return find(key) != nullptr; }

    template <class T>
    void required(const char* key, T& out) const {
        const Json* v = find(key);
        if (!v) throw DecodeError("missing required key").within(key);
        decodeAt(key, *v, out);
    }

    template <class T>
    void optional(const char* key, std::optional<T>& out) const {
        const Json* v = find(key);
        if (!v) {
            out.reset();
            return;
        }
        T value{};
        decodeAt(key, *v, value);
        out = std::move(value);
    }

    // Keeps `out` (its default) when the key is missing or null.
    template <class T>
    bool ifPresent(const char* key, T& out) const {
        const Json* v = find(key);
        if (!v) return false;
        decodeAt(key, *v, out);
        return true;
    }

    template <class T>
    T get(const char* key) const {
        T value{};
        required(key, value);
        return value;
    }

private:
    template <class T>
    static void decodeAt(const char* key, const Json& v, T& out) {
        try {
            decode(v, out);
        } catch (const DecodeError& e) {
            throw e.within(key);
        }
    }

    const Json& m_object;
};

// Writes the keys of one stored object.
class ObjectWriter {
public:
    explicit ObjectWriter(Json& j) : m_object(j) {
        if (!m_object.is_object()) m_object = Json::object();
    }

    template <class T>
    ObjectWriter& put(const char* key, const T& value) {
        m_object[key] = encode(value);
        return *this;
    }

    template <class T>
    ObjectWriter& put(const char* key, const std::optional<T>& value) {
        if (value) m_object[key] = encode(*value);
        return *this;
    }

    // A value already in its stored form.
    ObjectWriter& putJson(const char* key, Json value) {
        m_object[key] = std::move(value);
        return *this;
    }

private:
    Json& m_object;
};

// Parses JSON text; malformed text, invalid UTF-8, numbers beyond a double
// and nesting deeper than kMaxDepth fail with a DecodeError.
inline constexpr int kMaxDepth = 512;
Json parse(std::string_view text);

// The shared encoder of the stores: keys sorted, pretty printed (two-space
// indent), dates as ISO-8601. Invalid UTF-8 in a text is replaced, never thrown.
std::string encodeTessik(const Json& j);
// The plain encoder: no whitespace.
std::string encodeCompact(const Json& j);

template <class T>
std::string encodeTessik(const T& value) {
    DateStrategyScope iso(DateStrategy::iso8601);
    return encodeTessik(encode(value));
}

template <class T>
std::string encodeCompact(const T& value) {
    DateStrategyScope iso(DateStrategy::iso8601);
    return encodeCompact(encode(value));
}

// Parses and decodes one value of type T with ISO-8601 dates.
template <class T>
T decodeText(std::string_view text) {
    DateStrategyScope iso(DateStrategy::iso8601);
    Json j = parse(text);
    T value{};
    decode(j, value);
    return value;
}

// The defaults of the platform's own JSON coder, which some user-defaults
// values are stored with: compact, dates as seconds since 2001, UUIDs in
// upper case, absent optionals left out.
template <class T>
std::string encodeStandard(const T& value) {
    DateStrategyScope seconds(DateStrategy::secondsSinceReferenceDate);
    return encodeCompact(encode(value));
}

// Nothing when the text is not JSON or does not decode as a whole.
template <class T>
std::optional<T> decodeStandard(std::string_view text) {
    try {
        DateStrategyScope seconds(DateStrategy::secondsSinceReferenceDate);
        T value{};
        decode(parse(text), value);
        return value;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// A map keyed by an enumeration, stored as one array that alternates key
// (its raw value) and value: ["a", 1, "b", 2]. Written in the
// enumeration's declaration order. Read strictly: an even length and a
// known raw value at every even position; a key given twice keeps the
// later value.
template <class Map>
Json encodeAlternating(const Map& map) {
    using Key = typename Map::key_type;
    static_assert(HasEnumTraits<Key>::value, "the keys must be an enumeration with raw values");
    Json array = Json::array();
    for (const Key key : allCases<Key>()) {
        const auto found = map.find(key);
        if (found == map.end()) continue;
        array.push_back(encode(key));
        array.push_back(encode(found->second));
    }
    return array;
}

template <class Map>
void decodeAlternating(const Json& j, Map& out) {
    using Key = typename Map::key_type;
    static_assert(HasEnumTraits<Key>::value, "the keys must be an enumeration with raw values");
    if (!j.is_array()) typeMismatch("an array", j);
    if (j.size() % 2 != 0) throw DecodeError("expected alternating keys and values, found an odd count");
    Map result;
    for (std::size_t i = 0; i < j.size(); i += 2) {
        Key key{};
        typename Map::mapped_type value{};
        try {
            decode(j[i], key);
        } catch (const DecodeError& e) {
            throw e.within("[" + std::to_string(i) + "]");
        }
        try {
            decode(j[i + 1], value);
        } catch (const DecodeError& e) {
            throw e.within("[" + std::to_string(i + 1) + "]");
        }
        result.insert_or_assign(key, std::move(value));
    }
    out = std::move(result);
}

}  // namespace dravik::json
