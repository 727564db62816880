#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Date.h"

namespace dravik {

// The one byte-count formatter and relative-date formatter of the process,
// in the person's locale. Each call takes the lock for that call only.
class SharedFormatters {
public:
    static SharedFormatters& shared();

    // Decimal units (KB, MB, GB, TB; no bare bytes), unit always shown,
    // adaptive precision (KB whole, MB one decimal, GB and TB two, trailing
    // zeros dropped): "Zero KB", "1 KB" (for 1 to 1,499 bytes), "1.5 MB", "1.23 GB".
    std::string bytes(std::int64_t count);
    // A whole number with the locale's grouping: "12,345".
    std::string count(std::int64_t value);
    // The relative text of `date` seen from `now`: "2 days ago", "in 3 hours".
    std::string relative(Date date, Date now);

    ~SharedFormatters();

private:
    SharedFormatters();
    struct Impl;
    std::mutex m_lock;
    std::unique_ptr<Impl> m_impl;
};

// "just now" within 60 seconds either way, else the shared relative text.
std::string relativeTessikDate(Date date, Date now = Date::now());

}  // namespace dravik
