#include "core/DateStyles.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/Calendar.h"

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

    // In the zone read now.
    std::string format(Date date, const Style& style, std::string_view locale);
    struct Entry {
        std::unique_ptr<icu::DateFormat> formatter;
        std::unordered_map<std::int64_t, std::string> days;  // formatDay's, in GMT
    };

    // The formatter of days in `style` and `locale`; lives as long as the
    // process (entries are never removed). Nothing when ICU has none.
    Entry* dayFormatter(const Style& style, std::string_view locale) {
        std::lock_guard lock(m_mutex);
        return formatterFor(style, locale, true);
    }

    // The text of the local calendar day `day` (days since 1970-01-01),
    // kept per formatter: a day's words depend on nothing but the locale and
    // style, and writing them costs far more than finding them again.
    std::string formatDay(Entry& entry, std::int64_t day);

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

    // The most day texts one formatter keeps; more start the list again.
    static constexpr std::size_t kMostDays = 4'096;

    // `locale` empty is the default locale of now, by its name, so that a
    // change of default locale finds other formatters.
    Entry* formatterFor(const Style& style, std::string_view requested, bool forDays = false) {
        const std::string locale = requested.empty() ? icu::Locale::getDefault().getName() : std::string(requested);
        const std::string key = locale + "|" + style.skeleton + "|" + std::to_string(style.date) + "|" +
                                std::to_string(style.time) + (forDays ? "|days" : "");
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
        if (forDays) formatter->setTimeZone(*icu::TimeZone::getGMT());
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

std::string Formatters::format(Date date, const Style& style, std::string_view locale) {
    const std::optional<UDate> when = toUDate(date);
    if (!when) return {};
    std::lock_guard lock(m_mutex);
    Entry* entry = formatterFor(style, locale);
    if (!entry) return {};
    entry->formatter->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    return formatted(*entry->formatter, *when);
}

std::string Formatters::formatDay(Entry& entry, std::int64_t day) {
    std::lock_guard lock(m_mutex);
    const auto found = entry.days.find(day);
    if (found != entry.days.end()) return found->second;
    if (entry.days.size() >= kMostDays) entry.days.clear();
    // Noon in GMT of that day has its date in every calendar's GMT.
    const UDate noon = (static_cast<double>(day) * 86'400.0 + 43'200.0) * 1000.0;
    return entry.days.emplace(day, formatted(*entry.formatter, noon)).first->second;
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
    // Found on first use.
    std::optional<Formatters::Entry*> monthAndDay, monthAndYear;

    // The day's text by its place in the zone the batch read; a moment the
    // local calendar cannot place is written in the zone of now.
    std::string dayText(Date date, const char* pattern, std::optional<Formatters::Entry*>& entry) {
        const std::optional<std::int64_t> day = Calendar::localDayNumber(date);
        if (!day) return Formatters::shared().format(date, Style{pattern}, locale);
        return dayText(*day, pattern, entry);
    }

    std::string dayText(std::int64_t day, const char* pattern, std::optional<Formatters::Entry*>& entry) {
        if (!entry) entry = Formatters::shared().dayFormatter(Style{pattern}, locale);
        return *entry ? Formatters::shared().formatDay(**entry, day) : std::string();
    }
};

Batch::Batch(std::string_view locale) : m_impl(std::make_unique<Impl>()) {
    m_impl->locale = std::string(locale);
    Calendar::refreshTimeZone();
}
Batch::~Batch() = default;

std::string Batch::monthAndDay(Date date) { return m_impl->dayText(date, kMonthAndDay, m_impl->monthAndDay); }
std::string Batch::monthAndYear(Date date) { return m_impl->dayText(date, kMonthAndYear, m_impl->monthAndYear); }
std::string Batch::monthAndDayOfDay(std::int64_t day) { return m_impl->dayText(day, kMonthAndDay, m_impl->monthAndDay); }
std::string Batch::monthAndYearOfDay(std::int64_t day) {
    return m_impl->dayText(day, kMonthAndYear, m_impl->monthAndYear);
}

}  // namespace dravik::DateStyles
