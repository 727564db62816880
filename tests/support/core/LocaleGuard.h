#pragma once

// Sets ICU's default locale for one scope and puts the previous one back,
// for texts that follow the person's locale.

#include <unicode/locid.h>

namespace dravik::test {

class LocaleGuard {
public:
    explicit LocaleGuard(const char* name) : m_saved(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~LocaleGuard() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_saved, status);
    }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    icu::Locale m_saved;
};

}  // namespace dravik::test
