#pragma once

#include <unicode/locid.h>

namespace dravik::test {

// Makes `name` ICU's default locale for one scope and restores the one before.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_saved(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~LocaleScope() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_saved, status);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    icu::Locale m_saved;
};

}  // namespace dravik::test
