#include "core/DateStyles.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace dravik::DateStyles {
namespace {

// One formatter per pattern skeleton, made on first use for the locale of
// the process; the lock covers the formatters, which are not thread-safe.
class Formatters {
public:
    static Formatters& shared() {
        static Formatters instance;
        return instance;
    }

    std::string format(Date date, const char* skeleton) {
        const double seconds = date.timeIntervalSince1970();
        if (!std::isfinite(seconds)) return {};
        std::lock_guard lock(m_mutex);
        icu::SimpleDateFormat* formatter = formatterFor(skeleton);
        if (!formatter) return {};
        formatter->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString text;
        formatter->format(static_cast<UDate>(seconds * 1000.0), text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    Formatters() {
        UErrorCode status = U_ZERO_ERROR;
        m_generator.reset(icu::DateTimePatternGenerator::createInstance(m_locale, status));
        if (U_FAILURE(status)) m_generator.reset();
    }

    icu::SimpleDateFormat* formatterFor(const char* skeleton) {
        auto found = m_formatters.find(skeleton);
        if (found != m_formatters.end()) return found->second.get();
        if (!m_generator) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString pattern = m_generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status)) return nullptr;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, m_locale, status);
        if (U_FAILURE(status)) return nullptr;
        return m_formatters.emplace(skeleton, std::move(formatter)).first->second.get();
    }

    std::mutex m_mutex;
    icu::Locale m_locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateTimePatternGenerator> m_generator;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> m_formatters;
};

}  // namespace

std::string monthAndDay(Date date) { return Formatters::shared().format(date, "MMMd"); }
std::string monthName(Date date) { return Formatters::shared().format(date, "MMMM"); }
std::string abbreviatedDate(Date date) { return Formatters::shared().format(date, "yMMMd"); }
std::string shortTime(Date date) { return Formatters::shared().format(date, "jmm"); }
std::string abbreviatedDateAndShortTime(Date date) { return Formatters::shared().format(date, "yMMMdjmm"); }

}  // namespace dravik::DateStyles
