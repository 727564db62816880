#include "core/SharedFormatters.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_map>

namespace dravik {
namespace {

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

struct LocalFields {
    int year, month, day;
    long secondOfDay;
};

LocalFields localFields(Date date) {
    double unix = std::floor(date.timeIntervalSince1970());
    unix = std::clamp(unix, -62135596800.0, 253402300799.0);
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec};
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

namespace {

// The locale's way of writing whole numbers (its digits, minus sign and
// digit grouping), taken from its ICU formatter and used only where it
// writes every probe exactly as ICU does: writing digits and separators
// costs a small part of asking ICU.
class WholeNumbers {
public:
    // None where ICU's formatter is not a plain decimal one or the rules
    // miss any probe; ICU then writes every number.
    static std::optional<WholeNumbers> of(icu::NumberFormat& formatter) {
        auto* decimal = dynamic_cast<icu::DecimalFormat*>(&formatter);
        if (!decimal) return std::nullopt;
        const auto icuText = [&formatter](std::int64_t value) {
            icu::UnicodeString out;
            formatter.format(static_cast<int64_t>(value), out);
            return toUtf8(out);
        };
        WholeNumbers rules;
        for (int d = 0; d < 10; ++d) rules.m_digits[static_cast<std::size_t>(d)] = icuText(d);
        const std::string minusOne = icuText(-1);
        const std::string& one = rules.m_digits[1];
        if (minusOne.size() <= one.size() || minusOne.compare(minusOne.size() - one.size(), one.size(), one) != 0)
            return std::nullopt;
        rules.m_minus = minusOne.substr(0, minusOne.size() - one.size());
        if (decimal->isGroupingUsed()) {
            rules.m_primary = decimal->getGroupingSize();
            const std::int32_t secondary = decimal->getSecondaryGroupingSize();
            rules.m_secondary = secondary > 0 ? secondary : rules.m_primary;
            rules.m_fewestToGroup = std::max<std::int32_t>(1, decimal->getMinimumGroupingDigits());
            rules.m_separator = toUtf8(
                decimal->getDecimalFormatSymbols()->getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
        }
        if (rules.m_primary < 0 || rules.m_primary > 19 || rules.m_secondary < 1) return std::nullopt;
        // 19 digits, 18 separators at most and the minus sign fit the buffer.
        const auto longest = [](const auto& parts) {
            std::size_t most = 0;
            for (const std::string& part : parts) most = std::max(most, part.size());
            return most;
        };
        if (rules.m_minus.size() + 19 * longest(rules.m_digits) + 18 * rules.m_separator.size() > kLongest)
            return std::nullopt;
        // Every length from 1 to 19 digits, both signs, and the ends.
        std::int64_t probe = 0;
        for (int length = 1; length <= 19; ++length) {
            probe = probe * 10 + (length % 10);
            for (std::int64_t value : {probe, -probe, probe / 10 * 10})
                if (rules.write(value) != icuText(value)) return std::nullopt;
        }
        for (std::int64_t value : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
            if (rules.write(value) != icuText(value)) return std::nullopt;
        return rules;
    }

    std::string write(std::int64_t value) const {
        // The magnitude's digits, lowest first; INT64_MIN has no positive
        // counterpart in int64.
        std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        unsigned char reversed[20];
        int length = 0;
        do {
            reversed[length++] = static_cast<unsigned char>(magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        const bool grouped = m_primary > 0 && length - m_primary >= m_fewestToGroup;
        // Written into a buffer first, so that the text is made once.
        char text[kLongest];
        std::size_t size = 0;
        const auto put = [&text, &size](const std::string& part) {
            std::memcpy(text + size, part.data(), part.size());
            size += part.size();
        };
        if (value < 0) put(m_minus);
        for (int position = length - 1; position >= 0; --position) {
            put(m_digits[reversed[position]]);
            if (grouped && position >= m_primary && (position - m_primary) % m_secondary == 0) put(m_separator);
        }
        return std::string(text, size);
    }

private:
    static constexpr std::size_t kLongest = 256;
    std::array<std::string, 10> m_digits;
    std::string m_minus;
    std::string m_separator;
    std::int32_t m_primary = 0;  // 0: no grouping
    std::int32_t m_secondary = 1;
    std::int32_t m_fewestToGroup = 1;  // digits left of the first separator
};

}  // namespace

// What a text was asked for: the kind of text, its fraction digits and the
// value's bits.
struct Asked {
    enum Kind : std::uint8_t { count, compact, fixed, bytes } kind;
    std::uint8_t digits;
    std::uint64_t bits;
    bool operator==(const Asked&) const = default;
};

struct AskedHash {
    std::size_t operator()(const Asked& a) const noexcept {
        return std::hash<std::uint64_t>()(a.bits) ^ (static_cast<std::size_t>(a.kind) << 56) ^
               (static_cast<std::size_t>(a.digits) << 48);
    }
};

// The most texts kept; more start the list again.
constexpr std::size_t kMostTexts = 4'096;

struct SharedFormatters::Impl {
    icu::Locale locale = icu::Locale::getDefault();
    // The texts written so far in this locale: a page presented again finds
    // its numbers without ICU writing them again.
    std::unordered_map<Asked, std::string, AskedHash> texts;

    template <class Write>
    std::string remembered(Asked asked, Write&& write) {
        const auto found = texts.find(asked);
        if (found != texts.end()) return found->second;
        if (texts.size() >= kMostTexts) texts.clear();
        return texts.emplace(asked, write()).first->second;
    }

    // One decimal formatter per number of fraction digits (0 to 2): changing
    // a formatter's digits makes ICU build its pipeline again on every call.
    std::array<std::unique_ptr<icu::NumberFormat>, 3> decimals;
    std::unique_ptr<icu::RelativeDateTimeFormatter> relative;
    icu::number::LocalizedNumberFormatter compact;
    // Counts written without ICU; none where the locale's rules need ICU.
    std::optional<WholeNumbers> wholeNumbers;
    // Made on first use, one per number of fraction digits (0 to 6).
    std::array<std::optional<icu::number::LocalizedNumberFormatter>, 7> fixed;

    Impl() {
        for (std::size_t digits = 0; digits < decimals.size(); ++digits) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::NumberFormat> decimal(icu::NumberFormat::createInstance(locale, status));
            if (U_FAILURE(status)) {
                status = U_ZERO_ERROR;
                decimal.reset(icu::NumberFormat::createInstance(icu::Locale::getUS(), status));
            }
            decimal->setMinimumFractionDigits(0);
            decimal->setMaximumFractionDigits(static_cast<std::int32_t>(digits));
            decimals[digits] = std::move(decimal);
        }
        UErrorCode status = U_ZERO_ERROR;
        relative = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                    UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) relative.reset();
        compact = icu::number::NumberFormatter::withLocale(locale).notation(icu::number::Notation::compactShort());
        wholeNumbers = WholeNumbers::of(*decimals[0]);
    }

    icu::number::LocalizedNumberFormatter& fixedFraction(int digits) {
        auto& slot = fixed[static_cast<std::size_t>(std::clamp(digits, 0, 6))];
        if (!slot)
            slot = icu::number::NumberFormatter::withLocale(locale).precision(
                icu::number::Precision::fixedFraction(std::clamp(digits, 0, 6)));
        return *slot;
    }

    icu::NumberFormat& decimal(int maxFractionDigits) {
        return *decimals[static_cast<std::size_t>(std::clamp(maxFractionDigits, 0, 2))];
    }

    std::string number(double value, int maxFractionDigits) {
        icu::UnicodeString out;
        decimal(maxFractionDigits).format(value, out);
        return toUtf8(out);
    }
};

SharedFormatters::SharedFormatters() : m_impl(std::make_unique<Impl>()) {}
SharedFormatters::~SharedFormatters() = default;

SharedFormatters& SharedFormatters::shared() {
    static SharedFormatters instance;
    return instance;
}

SharedFormatters::Impl& SharedFormatters::current() {
    if (m_impl->locale != icu::Locale::getDefault()) m_impl = std::make_unique<Impl>();
    return *m_impl;
}

std::string SharedFormatters::bytes(std::int64_t count) {
    if (count == 0) return "Zero KB";
    std::lock_guard lock(m_lock);
    Impl& impl = current();
    return impl.remembered({Asked::bytes, 0, static_cast<std::uint64_t>(count)}, [&impl, count] {
        const bool negative = count < 0;
        // The magnitude as a double; INT64_MIN has no positive counterpart.
        double magnitude = negative ? -static_cast<double>(count) : static_cast<double>(count);
        struct Unit {
            const char* name;
            double size;
            int digits;
        };
        static constexpr Unit kUnits[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}};
        std::size_t u = 0;
        while (u + 1 < std::size(kUnits)) {
            // Move up when the value, as it would be rounded and shown, reaches 1,000 of this unit.
            double scale = std::pow(10.0, kUnits[u].digits);
            if (std::round(magnitude / kUnits[u].size * scale) / scale < 1000.0) break;
            ++u;
        }
        double value = magnitude / kUnits[u].size;
        if (u == 0 && value < 1.0) value = 1.0;  // anything that exists shows as at least 1 KB
        std::string text = impl.number(value, kUnits[u].digits);
        return (negative ? "-" : "") + text + " " + kUnits[u].name;
    });
}

std::string SharedFormatters::count(std::int64_t value) {
    std::lock_guard lock(m_lock);
    Impl& impl = current();
    if (impl.wholeNumbers) return impl.wholeNumbers->write(value);
    return impl.remembered({Asked::count, 0, static_cast<std::uint64_t>(value)}, [&impl, value] {
        icu::UnicodeString out;
        impl.decimal(0).format(static_cast<int64_t>(value), out);
        return toUtf8(out);
    });
}

std::string SharedFormatters::compactCount(std::int64_t value) {
    std::lock_guard lock(m_lock);
    Impl& impl = current();
    return impl.remembered({Asked::compact, 0, static_cast<std::uint64_t>(value)}, [&impl, value] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString out = impl.compact.formatInt(value, status).toString(status);
        return U_SUCCESS(status) ? toUtf8(out) : std::to_string(value);
    });
}

std::string SharedFormatters::number(double value, int fractionDigits) {
    std::lock_guard lock(m_lock);
    Impl& impl = current();
    const int digits = std::clamp(fractionDigits, 0, 6);
    return impl.remembered(
        {Asked::fixed, static_cast<std::uint8_t>(digits), std::bit_cast<std::uint64_t>(value)}, [&impl, value, digits] {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString out = impl.fixedFraction(digits).formatDouble(value, status).toString(status);
            return U_SUCCESS(status) ? toUtf8(out) : std::string();
        });
}

std::string SharedFormatters::relative(Date date, Date now) {
    // The largest calendar unit in which the two dates differ, as the
    // platform's relative formatter picks it.
    bool future = date > now;
    LocalFields a = localFields(future ? now : date);
    LocalFields b = localFields(future ? date : now);
    long years = b.year - a.year, months = b.month - a.month, days = b.day - a.day;
    long seconds = b.secondOfDay - a.secondOfDay;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    if (days < 0) {
        int prevMonth = b.month == 1 ? 12 : b.month - 1;
        int prevYear = b.month == 1 ? b.year - 1 : b.year;
        days += daysInMonth(prevYear, prevMonth);
        --months;
    }
    if (months < 0) {
        months += 12;
        --years;
    }
    long weeks = days / 7;
    days %= 7;
    struct Choice {
        long amount;
        URelativeDateTimeUnit unit;
    };
    const Choice choices[] = {{years, UDAT_REL_UNIT_YEAR},     {months, UDAT_REL_UNIT_MONTH},
                              {weeks, UDAT_REL_UNIT_WEEK},     {days, UDAT_REL_UNIT_DAY},
                              {seconds / 3600, UDAT_REL_UNIT_HOUR}, {seconds / 60 % 60, UDAT_REL_UNIT_MINUTE},
                              {seconds % 60, UDAT_REL_UNIT_SECOND}};
    Choice pick{0, UDAT_REL_UNIT_SECOND};
    for (const auto& c : choices) {
        if (c.amount != 0) {
            pick = c;
            break;
        }
    }
    std::lock_guard lock(m_lock);
    Impl& impl = current();
    if (!impl.relative) return "";
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    double offset = static_cast<double>(future ? pick.amount : -pick.amount);
    impl.relative->formatNumeric(offset, pick.unit, out, status);
    if (U_FAILURE(status)) return "";
    return toUtf8(out);
}

std::string relativeTessikDate(Date date, Date now) {
    if (std::fabs(date - now) < 60.0) return "just now";
    return SharedFormatters::shared().relative(date, now);
}

}  // namespace dravik
