#include "core/DateStyles.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace dravik::DateStyles {
namespace {

// A pattern skeleton, or one of the locale's own date and time styles.
struct Style {
    std::string skeleton;
    icu::DateFormat::EStyle date = icu::DateFormat::kNone;
    icu::DateFormat::EStyle time = icu::DateFormat::kNone;
};

std::optional<UDate> toUDate(Date date) {
    const double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds)) return std::nullopt;
    return static_cast<UDate>(seconds * 1000.0);
}

std::string formatted(icu::DateFormat& formatter, UDate when) {
    icu::UnicodeString text;
    formatter.format(when, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The zone a batch read when it was made; `serial` tells batches apart.
struct BatchZone {
    std::unique_ptr<icu::TimeZone> zone{icu::TimeZone::detectHostTimeZone()};
    std::uint64_t serial = next();

    static std::uint64_t next() {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
};

constexpr const char* kMonthAndDay = "MMMd";
constexpr const char* kMonthAndYear = "yMMM";

// One formatter per locale and style, made on first use; the lock covers
// the formatters, which are not thread-safe.
class Formatters {
public:
    static Formatters& shared() {
        static Formatters instance;
        return instance;
    }

    // In the zone read now, or with `batch` in the zone of that batch: a
    // formatter is given a zone only when it holds another, as giving one
    // costs more than the text.
    std::string format(Date date, const Style& style, std::string_view locale, const BatchZone* batch = nullptr);

    bool sameYear(Date a, Date b, std::string_view locale) {
        const std::optional<UDate> first = toUDate(a), second = toUDate(b);
        if (!first || !second) return false;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), localeFor(std::string(locale)), status));
        if (U_FAILURE(status) || !calendar) return false;
        auto yearOf = [&](UDate when) {
            calendar->setTime(when, status);
            return std::pair{calendar->get(UCAL_ERA, status), calendar->get(UCAL_YEAR, status)};
        };
        const auto x = yearOf(*first);
        const auto y = yearOf(*second);
        return U_SUCCESS(status) && x == y;
    }

private:
    static icu::Locale localeFor(const std::string& name) {
        return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
    }

    struct Entry {
        std::unique_ptr<icu::DateFormat> formatter;
        std::uint64_t zoneOfBatch = 0;  // the batch whose zone it holds; 0: none
    };

    Entry* formatterFor(const Style& style, const std::string& locale) {
        const std::string key = locale + "|" + style.skeleton + "|" + std::to_string(style.date) + "|" +
                                std::to_string(style.time);
        auto found = m_formatters.find(key);
        if (found != m_formatters.end()) return &found->second;
        const icu::Locale where = localeFor(locale);
        std::unique_ptr<icu::DateFormat> formatter;
        if (style.skeleton.empty()) {
            formatter.reset(icu::DateFormat::createDateTimeInstance(style.date, style.time, where));
        } else {
            icu::DateTimePatternGenerator* generator = generatorFor(locale, where);
            if (!generator) return nullptr;
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString pattern =
                generator->getBestPattern(icu::UnicodeString::fromUTF8(style.skeleton), status);
            if (U_FAILURE(status)) return nullptr;
            formatter = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
            if (U_FAILURE(status)) return nullptr;
        }
        if (!formatter) return nullptr;
        return &m_formatters.emplace(key, Entry{std::move(formatter)}).first->second;
    }

    icu::DateTimePatternGenerator* generatorFor(const std::string& locale, const icu::Locale& where) {
        auto found = m_generators.find(locale);
        if (found != m_generators.end()) return found->second.get();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(where, status));
        if (U_FAILURE(status)) generator.reset();
        return m_generators.emplace(locale, std::move(generator)).first->second.get();
    }

    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> m_generators;
    std::map<std::string, Entry> m_formatters;
};

std::string Formatters::format(Date date, const Style& style, std::string_view locale, const BatchZone* batch) {
    const std::optional<UDate> when = toUDate(date);
    if (!when || (batch && !batch->zone)) return {};
    std::lock_guard lock(m_mutex);
    Entry* entry = formatterFor(style, std::string(locale));
    if (!entry) return {};
    if (!batch) {
        entry->formatter->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
        entry->zoneOfBatch = 0;
    } else if (entry->zoneOfBatch != batch->serial) {
        entry->formatter->setTimeZone(*batch->zone);
        entry->zoneOfBatch = batch->serial;
    }
    return formatted(*entry->formatter, *when);
}

std::string skeleton(Date date, const char* pattern, std::string_view locale = {}) {
    return Formatters::shared().format(date, Style{pattern}, locale);
}

}  // namespace

std::string monthAndDay(Date date) { return skeleton(date, kMonthAndDay); }
std::string monthName(Date date) { return skeleton(date, "MMMM"); }
std::string monthAndYear(Date date) { return skeleton(date, kMonthAndYear); }
std::string abbreviatedDate(Date date) { return skeleton(date, "yMMMd"); }
std::string longDate(Date date) {
    return Formatters::shared().format(date, Style{{}, icu::DateFormat::kLong, icu::DateFormat::kNone}, {});
}
std::string shortTime(Date date) { return skeleton(date, "jmm"); }
std::string abbreviatedDateAndShortTime(Date date) { return skeleton(date, "yMMMdjmm"); }

std::string monthAndDay(Date date, std::string_view locale) { return skeleton(date, kMonthAndDay, locale); }
std::string abbreviatedDate(Date date, std::string_view locale) { return skeleton(date, "yMMMd", locale); }
std::string abbreviatedDateAndShortTime(Date date, std::string_view locale) {
    return skeleton(date, "yMMMdjmm", locale);
}
std::string longDateAndShortTime(Date date, std::string_view locale) {
    return Formatters::shared().format(date, Style{{}, icu::DateFormat::kLong, icu::DateFormat::kShort}, locale);
}
bool isSameYear(Date date, Date other, std::string_view locale) {
    return Formatters::shared().sameYear(date, other, locale);
}

struct Batch::Impl {
    std::string locale;
    BatchZone zone;
};

Batch::Batch(std::string_view locale) : m_impl(std::make_unique<Impl>()) { m_impl->locale = std::string(locale); }
Batch::~Batch() = default;

std::string Batch::monthAndDay(Date date) {
    return Formatters::shared().format(date, Style{kMonthAndDay}, m_impl->locale, &m_impl->zone);
}
std::string Batch::monthAndYear(Date date) {
    return Formatters::shared().format(date, Style{kMonthAndYear}, m_impl->locale, &m_impl->zone);
}

}  // namespace dravik::DateStyles
