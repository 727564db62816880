#pragma once

// Property lists as a plain tree of our own: the eight value types of a
// property list, read from XML or binary form and written as XML. The
// parser's own nodes never leave the platform layer.
//
// Threads: values are plain data; parse() and xml() may run on any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Date.h"

namespace dravik {

class PlistValue {
public:
    enum class Type { boolean, integer, real, date, data, string, array, dictionary };

    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue, std::less<>>;
    // Raw bytes, kept apart from text.
    struct Data {
        std::string bytes;
        bool operator==(const Data&) const = default;
    };

    // Larger input is refused before it is parsed.
    static constexpr std::size_t kMaxBytes = 64u << 20;
    // Containers nested deeper than this are refused (the top level is level 1).
    static constexpr int kMaxDepth = 64;

    PlistValue() : m_value(Dictionary{}) {}  // an empty dictionary
    PlistValue(bool value) : m_value(value) {}
    PlistValue(std::int64_t value) : m_value(value) {}
    PlistValue(int value) : m_value(static_cast<std::int64_t>(value)) {}
    PlistValue(double value) : m_value(value) {}
    PlistValue(Date value) : m_value(value) {}
    PlistValue(Data value) : m_value(std::move(value)) {}
    PlistValue(std::string value) : m_value(std::move(value)) {}
    PlistValue(const char* value) : m_value(std::string(value)) {}
    PlistValue(Array value) : m_value(std::move(value)) {}
    PlistValue(Dictionary value) : m_value(std::move(value)) {}

    Type type() const { return static_cast<Type>(m_value.index()); }

    // The value when it has that type; nothing (or nullptr) otherwise.
    std::optional<bool> boolean() const { return get<bool>(); }
    // Integers are signed 64-bit, as the binary form stores them. An
    // integer written above the largest of them is read as one but has no
    // value here: it must not pass for the negative number of its bits.
    std::optional<std::int64_t> integer() const {
        return m_aboveInt64 ? std::nullopt : get<std::int64_t>();
    }
    std::optional<double> real() const { return get<double>(); }
    std::optional<Date> date() const { return get<Date>(); }
    const Data* data() const { return std::get_if<Data>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
    Array* array() { return std::get_if<Array>(&m_value); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_value); }

    // The value under `key` of a dictionary; nullptr when this is no
    // dictionary or has no such key.
    const PlistValue* find(std::string_view key) const;

    // Parses an XML or binary property list. Nothing when the bytes are not
    // one, are larger than kMaxBytes, nest deeper than kMaxDepth or hold a
    // value of another type (a keyed-archive UID).
    static std::optional<PlistValue> parse(std::string_view bytes);
    // The value as an XML property list. Dates keep whole seconds.
    std::string xml() const;

    bool operator==(const PlistValue&) const = default;

private:
    template <class T>
    std::optional<T> get() const {
        if (const T* value = std::get_if<T>(&m_value)) return *value;
        return std::nullopt;
    }

    friend struct PlistReading;

    // In the order of Type.
    std::variant<bool, std::int64_t, double, Date, Data, std::string, Array, Dictionary> m_value;
    // An integer above INT64_MAX, whose bits m_value keeps.
    bool m_aboveInt64 = false;
};

}  // namespace dravik
