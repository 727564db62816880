// User defaults as one JSON file per suite:
//   {"key": {"data": "<base64>"}, "other": {"string": "..."}, "list": {"array": ["..."]},
//    "map": {"dictionary": {"<name>": {"integer": 1}, ...}}, ...}
// Each value names its type, so data and text never read as each other.
// Every change re-reads the file under an exclusive lock (another process
// may share the suite) and rewrites it atomically at mode 0600. A file that
// cannot be read is set aside under a new name before the next write, so the
// keys it held are kept for a person to recover instead of being lost; a
// file with one damaged value (one this store, or the value's reader, could
// not decode) is copied aside under such a name before that value is
// written over.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

using Json = nlohmann::json;
constexpr std::size_t kMaxSuiteBytes = 64u << 20;
// A suite nests two levels ({"key": {"type": value}}); a damaged file that
// nests far deeper is refused before anything walks it recursively.
constexpr int kMaxSuiteDepth = 64;

Json encodeScalar(const DefaultsScalar& v) {
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) return Json{{"bool", x}};
            if constexpr (std::is_same_v<T, std::int64_t>) return Json{{"integer", x}};
            if constexpr (std::is_same_v<T, double>) return Json{{"real", x}};
            if constexpr (std::is_same_v<T, std::string>) return Json{{"string", x}};
            if constexpr (std::is_same_v<T, DefaultsData>) return Json{{"data", base64Encode(x.bytes)}};
        },
        v);
}

std::optional<Json> encodeValue(const DefaultsValue& v) {
    return std::visit(
        [](const auto& x) -> std::optional<Json> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                return Json{{"array", Json(x)}};
            } else if constexpr (std::is_same_v<T, DefaultsDictionary>) {
                Json entries = Json::object();
                for (const auto& [name, value] : x.entries) entries[name] = encodeScalar(value);
                return Json{{"dictionary", std::move(entries)}};
            } else {
                return encodeScalar(DefaultsScalar(x));
            }
        },
        v);
}

std::optional<DefaultsScalar> decodeScalar(const std::string& type, const Json& v) {
    if (type == "bool" && v.is_boolean()) return DefaultsScalar(v.get<bool>());
    if (type == "integer" && v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return DefaultsScalar(v.get<std::int64_t>());
    }
    if (type == "real" && v.is_number()) return DefaultsScalar(v.get<double>());
    if (type == "string" && v.is_string()) return DefaultsScalar(v.get<std::string>());
    if (type == "data" && v.is_string()) {
        if (auto bytes = base64Decode(v.get_ref<const std::string&>())) return DefaultsScalar(DefaultsData{*bytes});
    }
    return std::nullopt;
}

std::optional<DefaultsScalar> decodeScalar(const Json& j) {
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    const auto entry = j.begin();
    return decodeScalar(entry.key(), entry.value());
}

std::optional<DefaultsValue> decodeValue(const Json& j) {
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    // Not items(): its proxy is a temporary, and a binding to what it yields
    // would outlive it.
    const auto entry = j.begin();
    const std::string& type = entry.key();
    const Json& v = entry.value();
    if (auto scalar = decodeScalar(type, v))
        return std::visit([](auto&& x) { return DefaultsValue(std::move(x)); }, std::move(*scalar));
    if (type == "array" && v.is_array()) {
        std::vector<std::string> strings;
        for (const Json& item : v) {
            if (!item.is_string()) return std::nullopt;  // an array of anything else is no string array
            strings.push_back(item.get<std::string>());
        }
        return DefaultsValue(std::move(strings));
    }
    if (type == "dictionary" && v.is_object()) {
        DefaultsDictionary dictionary;
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto scalar = decodeScalar(it.value());
            if (!scalar) return std::nullopt;  // one damaged entry makes the whole value unreadable
            dictionary.entries.emplace(it.key(), std::move(*scalar));
        }
        return DefaultsValue(std::move(dictionary));
    }
    return std::nullopt;
}

class JsonFileUserDefaults final : public UserDefaults {
public:
    JsonFileUserDefaults(std::string folder, std::string suite)
        : m_folder(std::move(folder)), m_path(m_folder + "/" + suite + ".json"),
          m_lockPath(m_folder + "/." + suite + ".lock"), m_suite(std::move(suite)) {}

    std::optional<DefaultsValue> value(const std::string& key) const override {
        std::lock_guard guard(m_mutex);
        auto contents = readContents();
        if (!contents.readable) return std::nullopt;
        auto it = contents.object.find(key);
        if (it == contents.object.end()) return std::nullopt;
        return decodeValue(*it);
    }

    void set(const std::string& key, const DefaultsValue& value) override {
        change(key, false, [&](Json& object) { object[key] = *encodeValue(value); });
    }

    void remove(const std::string& key) override {
        change(key, false, [&](Json& object) { object.erase(key); });
    }

    void setAsideDamaged(const std::string& key) override {
        change(key, true, [&](Json& object) { object.erase(key); });
    }

private:
    struct Contents {
        bool readable = true;  // false: the file exists but is damaged
        Json object = Json::object();
        std::string text;      // the file as it was read
    };

    Contents readContents() const {
        Contents c;
        try {
            auto text = AtomicFile::read(m_path, kMaxSuiteBytes);
            if (!text) return c;
            c.text = std::move(*text);
            c.object = Json::parse(c.text, [](int depth, Json::parse_event_t, Json&) {
                if (depth > kMaxSuiteDepth) throw std::runtime_error("nested too deeply");
                return true;
            });
            if (!c.object.is_object()) throw std::runtime_error("not an object");
        } catch (const std::exception&) {
            c.readable = false;
            c.object = Json::object();
        }
        return c;
    }

    // Changes `key`; `damaged`: its reader could not decode what it holds.
    template <class Edit>
    void change(const std::string& key, bool damaged, Edit edit) {
        std::lock_guard guard(m_mutex);
        try {
            createDirectories(m_folder, 0700);
            Fd lock(::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (lock) ::flock(lock.get(), LOCK_EX);
            Contents contents = readContents();
            const auto present = contents.object.find(key);
            if (damaged && present == contents.object.end()) return;  // gone meanwhile: nothing to keep
            // Never overwrite keys, or a value, we could not read.
            if (!contents.readable) {
                if (!setAside([&](const std::string& target) { renameExclusive(m_path, target); })) return;
            } else if (damaged || (present != contents.object.end() && !decodeValue(*present))) {
                if (!setAside([&](const std::string& target) { AtomicFile::create(target, contents.text); })) return;
            }
            edit(contents.object);
            AtomicFile::write(m_path, contents.object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
        } catch (const std::exception&) {
            // Like the platform's defaults, a failed write is not reported;
            // the previous value stays.
        }
    }

    // Puts the file as it stands at the first free "<suite>.unreadable-<seconds>[-n].json"
    // through `place`, which fails with EEXIST when a name is taken; false when it cannot.
    template <class Place>
    bool setAside(Place place) {
        const std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
        for (int n = 0; n < 100; ++n) {
            std::string target = m_folder + "/" + m_suite + ".unreadable-" + stamp + (n ? "-" + std::to_string(n) : "") + ".json";
            try {
                place(target);
                return true;
            } catch (const std::system_error& e) {
                if (e.code().value() != EEXIST) return false;
            }
        }
        return false;
    }

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::string m_path;
    std::string m_lockPath;
    std::string m_suite;
};

}  // namespace

std::unique_ptr<UserDefaults> UserDefaults::openSuite(const std::string& suiteName) {
    if (suiteName.empty() || suiteName.find('/') != std::string::npos || suiteName[0] == '.') return nullptr;
    return std::make_unique<JsonFileUserDefaults>(Paths::defaultsDirectory(), suiteName);
}

}  // namespace dravik
