#include "core/SpeedParts.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace dravik {

namespace {

// The number in the current default locale with exactly `decimals` fraction
// digits, rounded to the nearest. One formatter per thread, made again when
// the default locale changes.
std::string localized(double value, int decimals) {
    thread_local std::string localeName;
    thread_local std::unique_ptr<icu::NumberFormat> format;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!format || localeName != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(locale, status));
        if (U_FAILURE(status) || !format) {
            status = U_ZERO_ERROR;
            format.reset(icu::NumberFormat::createInstance(icu::Locale::getUS(), status));
        }
        localeName = locale.getName();
    }
    format->setMinimumFractionDigits(decimals);
    format->setMaximumFractionDigits(decimals);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

SpeedParts speedParts(double bytesPerSecond) {
    const double megabytes = std::isfinite(bytesPerSecond) ? bytesPerSecond / 1'000'000 : 0;
    // The unit is chosen before rounding: 999.6 MB/s reads "1,000" "MB/s".
    if (megabytes >= 1'000) return {localized(megabytes / 1'000, 1), "GB/s"};
    return {localized(megabytes, megabytes < 10 ? 1 : 0), "MB/s"};
}

}  // namespace dravik
