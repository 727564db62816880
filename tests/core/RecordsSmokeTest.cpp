/*
 * Passes once these three headers compile and the test binary links.
 */
#include <gtest/gtest.h>
#include "core/CleanupRecord.h"
#include "core/ScanSnapshot.h"
#include "core/PreferencesStore.h"
TEST(Smoke, Builds) { SUCCEED(); }
