#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dravik {

// Raw bytes stored under a defaults key; a type of its own so that a text
// and a data value never read as each other.
struct DefaultsData {
    std::string bytes;
    bool operator==(const DefaultsData&) const = default;
};

// One value inside a dictionary.
using DefaultsScalar = std::variant<bool, std::int64_t, double, std::string, DefaultsData>;

// A dictionary from text to scalars stored under one key.
struct DefaultsDictionary {
    std::map<std::string, DefaultsScalar> entries;
    bool operator==(const DefaultsDictionary&) const = default;
};

using DefaultsValue =
    std::variant<bool, std::int64_t, double, std::string, DefaultsData, std::vector<std::string>, DefaultsDictionary>;

// A user-defaults database: small values under fixed keys. Implementations
// are safe to call from any thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, const DefaultsValue& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // For the reader of a value it could not decode: the value goes, and a
    // store that keeps a file first keeps that file, as it stands, beside it
    // ("<suite>.unreadable-<seconds>.json"), as it does before writing over
    // a value it cannot read itself. Nothing is kept when the key is gone.
    virtual void setAsideDamaged(const std::string& key) { remove(key); }

    // The value when it is stored as data; nothing for a missing key or any other type.
    std::optional<std::string> data(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;  // integer or real
    // The value when it is stored as an array of strings.
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    // The value when it is stored as a dictionary.
    std::optional<DefaultsDictionary> dictionary(const std::string& key) const;
    void setData(const std::string& key, std::string bytes) { set(key, DefaultsData{std::move(bytes)}); }
    void setStringArray(const std::string& key, std::vector<std::string> strings) { set(key, std::move(strings)); }

    // The application's own suite and named suites, as JSON files in
    // Paths::defaultsDirectory() (one "<suite>.json" per suite).
    static constexpr const char* kStandardSuite = "lk.norvane.dravik";
    static std::unique_ptr<UserDefaults> openSuite(const std::string& suiteName);
};

}  // namespace dravik
