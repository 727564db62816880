/*
 * Formats a speed as a number and a unit, with the number written by ICU in the default locale.
 */
#include "core/SpeedParts.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace dravik {

// One formatter per thread, made again when the default locale changes.
std::string localizedDecimal(double value, int minimumDecimals, int maximumDecimals) {
    thread_local std::string localeName;
    thread_local std::unique_ptr<icu::NumberFormat> format;
    const icu::Locale& locale = icu::Locale::getDefault();
    // Building a formatter is costly, so it is kept until the locale's name differs.
    if (!format || localeName != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(locale, status));
        if (U_FAILURE(status) || !format) {
            status = U_ZERO_ERROR;
            format.reset(icu::NumberFormat::createInstance(icu::Locale::getUS(), status));
        }
        // Records the requested locale even after the US fallback, so a failed locale isn't tried
        // again on each call.
        localeName = locale.getName();
    }
    // Set on every call, since the kept formatter still holds the previous caller's digits.
    format->setMinimumFractionDigits(minimumDecimals);
    format->setMaximumFractionDigits(maximumDecimals);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

SpeedParts speedParts(double bytesPerSecond) {
    // Infinity and NaN read as zero.
    const double megabytes = std::isfinite(bytesPerSecond) ? bytesPerSecond / 1'000'000 : 0;
    // The unit is chosen before rounding: 999.6 MB/s reads "1,000" "MB/s".
    if (megabytes >= 1'000) return {localizedDecimal(megabytes / 1'000, 1, 1), "GB/s"};
    // Also chosen before rounding: 9.96 keeps one decimal and reads "10.0" in a US locale.
    const int decimals = megabytes < 10 ? 1 : 0;
    return {localizedDecimal(megabytes, decimals, decimals), "MB/s"};
}

}  // namespace dravik
