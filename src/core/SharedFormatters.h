#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Date.h"

namespace dravik {

// The one byte-count formatter and relative-date formatter of the process,
// in the person's locale (ICU's default locale, followed when it changes).
// Each call takes the lock for that call only. Number texts once written
// are kept for the locale, as writing one costs far more than finding it.
class SharedFormatters {
public:
    static SharedFormatters& shared();

    // The file-style byte count: decimal units (1 KB = 1,000 bytes), KB, MB,
    // GB or TB only, the unit always shown. Adaptive precision: KB whole, MB
    // one decimal, GB and TB two, trailing zeros dropped, rounded half to even
    // at that precision, in the locale's digits and separators. The unit moves
    // up once the rounded value reaches 1,000 ("999 KB", then "1 MB"); TB is
    // the largest ("1,000 TB"). 0 is "Zero KB"; 1 to 999 bytes show "1 KB" so
    // that nothing that exists reads as empty; negative counts get a minus sign.
    std::string bytes(std::int64_t count);
    // A whole number with the locale's grouping: "12,345".
    std::string count(std::int64_t value);
    // A whole number in the locale's short compact notation: "950", "12K",
    // "1.2M".
    std::string compactCount(std::int64_t value);
    // `value` with the locale's digits and grouping and exactly
    // `fractionDigits` (0 to 6) fraction digits, rounded half to even.
    std::string number(double value, int fractionDigits);
    // The relative text of `date` seen from `now`: "2 days ago", "in 3 hours".
    std::string relative(Date date, Date now);

    ~SharedFormatters();

private:
    SharedFormatters();
    struct Impl;
    // The formatters of the current default locale, made again when it
    // changed; under m_lock.
    Impl& current();
    std::mutex m_lock;
    std::unique_ptr<Impl> m_impl;
};

// "just now" within 60 seconds either way, else the shared relative text.
std::string relativeTessikDate(Date date, Date now = Date::now());

}  // namespace dravik
