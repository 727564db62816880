/*
 * Typed readers over the virtual value() of a store: each fetches the key once and copies the
 * content out only when the variant holds the wanted type. A missing key and a value of another
 * type both give nothing, so a caller that must tell them apart has to ask value() itself. Text is
 * never parsed: a stored "1" is no number.
 */
#include "platform/UserDefaults.h"

namespace dravik {

std::optional<std::string> UserDefaults::data(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* d = std::get_if<DefaultsData>(&*v)) return d->bytes;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&*v)) return *s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* a = std::get_if<std::vector<std::string>>(&*v)) return *a;
    return std::nullopt;
}

std::optional<DefaultsDictionary> UserDefaults::dictionary(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* d = std::get_if<DefaultsDictionary>(&*v)) return *d;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* b = std::get_if<bool>(&*v)) return *b;
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    // Whole numbers widen to double, exact up to 2^53 and rounded beyond. A stored bool is its own
    // alternative and gives nothing.
    if (auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&*v)) return *d;
    return std::nullopt;
}

}  // namespace dravik
