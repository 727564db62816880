/*
 * Turns JSON text into a value tree and back, and supplies the date, error-text and key-lookup
 * helpers that the decoding templates build on. Parsing checks the nesting first, then hands the
 * text to nlohmann and turns its exceptions into DecodeError. Dates follow a per-thread strategy,
 * so a DateStrategyScope must be alive while encodeDate or decodeDate runs. A failure gains its
 * key path from the inside out, one DecodeError::within call per level.
 */
#include "core/json/JsonCoding.h"

#include <cmath>

namespace dravik::json {
namespace {
// Kept per thread, so a scope opened on one thread does not change the dates coded on another.
thread_local DateStrategy t_dateStrategy = DateStrategy::iso8601;

// Depth check before parsing: nlohmann's parser itself copes with deep input,
// but what is built from it is walked recursively later.
void checkDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With kMaxDepth at 512, the 512th open level still passes and the 513th throws.
            // Brackets inside strings never get here.
            if (++depth > kMaxDepth) throw DecodeError("nested more than " + std::to_string(kMaxDepth) + " levels");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}
}  // namespace

// The base class is built first, so it reads both texts before the members move them away.
DecodeError::DecodeError(std::string path, std::string message)
    : std::runtime_error(path.empty() ? message : path + ": " + message), m_path(std::move(path)),
      m_message(std::move(message)) {}

// An index joins without a dot: "[3]" within "items" gives "items[3]", while "name" within "[3]"
// gives "[3].name".
DecodeError DecodeError::within(const std::string& component) const {
    std::string p = component;
    if (!m_path.empty()) {
        if (m_path.front() != '[') p += '.';
        p += m_path;
    }
    return DecodeError(std::move(p), m_message);
}

DateStrategy currentDateStrategy() { return t_dateStrategy; }

DateStrategyScope::DateStrategyScope(DateStrategy strategy) : m_previous(t_dateStrategy) {
    t_dateStrategy = strategy;
}
DateStrategyScope::~DateStrategyScope() { t_dateStrategy = m_previous; }

Json encodeDate(Date date) {
    if (t_dateStrategy == DateStrategy::secondsSinceReferenceDate) return Json(date.timeIntervalSinceReferenceDate());
    return Json(date.iso8601());
}

Date decodeDate(const Json& j) {
    if (t_dateStrategy == DateStrategy::secondsSinceReferenceDate) {
        if (!j.is_number()) typeMismatch("a number of seconds", j);
        double v = j.get<double>();
        if (!std::isfinite(v)) throw DecodeError("date out of range");
        return Date::sinceReferenceDate(v);
    }
    if (!j.is_string()) typeMismatch("an ISO-8601 date text", j);
    auto d = Date::parseISO8601(j.get_ref<const std::string&>());
    if (!d) throw DecodeError("not an ISO-8601 date: " + shownValue(j));
    return *d;
}

std::string_view typeName(const Json& j) {
    // is_number is also true for fractional numbers, so this test has to come first.
    if (j.is_number_float()) return "a fractional number";
    if (j.is_number()) return "a whole number";
    return j.type_name();
}

std::string shownValue(const Json& j) {
    constexpr std::size_t kLongest = 80;
    std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kLongest) {
        // text[cut] is the first byte dropped. If a three-byte character starts at byte 79, byte
        // 80 is a continuation byte, so the cut moves back to 79.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
        text = text.substr(0, cut) + "\u2026";
    }
    return text;
}

void typeMismatch(const char* expected, const Json& j) {
    throw DecodeError(std::string("expected ") + expected + ", found " + std::string(typeName(j)));
}

// Keeps a reference, so the value must outlive the reader.
ObjectReader::ObjectReader(const Json& j) : m_object(j) {
    if (!j.is_object()) typeMismatch("an object", j);
}

const Json* ObjectReader::find(const char* key) const {
    auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null()) return nullptr;
    return &*it;
}

Json parse(std::string_view text) {
    checkDepth(text);
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw DecodeError(std::string("not valid JSON: ") + e.what());
    }
}

std::string encodeTessik(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string encodeCompact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace dravik::json
