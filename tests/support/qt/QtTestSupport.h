#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeAccessibilitySettings.h"
#include "FakeAppearanceSource.h"
#include "core/AppPreferences.h"

class QWidget;

namespace dravik::test {

// What assistive technologies read of a widget.
struct A11y {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    QAccessible::State state;
    int childCount = 0;
};
A11y a11y(QWidget* widget);

// Runs the event loop until `condition` holds or `timeoutMs` passes; true
// when it held. (QTest's QTRY_ macros report to QTest and return silently
// under GoogleTest, so they are not used here.)
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Renders `widget` (laid out at its size hint when it has no size yet) and
// writes it as a PNG; returns false when the file could not be written, and
// fails the test when one of its visible texts says something of a Mac
// (see LinuxWording.h).
bool grabPng(QWidget* widget, const std::string& path);

// The texts a person can read in `root` and its visible descendants: label,
// button and field texts, the current item of a combo box, a menu's items,
// tooltips, and the accessible names of custom-drawn widgets.
QStringList visibleTexts(QWidget* root);

// What a person checks before looking at a screenshot: each of `expected`
// appears within one of `visibleTexts(widget)`, and the image has the
// widget's size and more than one colour. Only then is the PNG written to
// `path` (as grabPng does).
::testing::AssertionResult screenshotShows(QWidget* widget, const std::string& path, const QStringList& expected);

// Points the shared design context at fakes for one test and restores it
// afterwards. Animations are skipped unless the test turns reduce motion off.
class DesignScope {
public:
    explicit DesignScope(AppearancePreference preference = AppearancePreference::light,
                         AccessibilityOptions options = {.reduceMotion = true});
    ~DesignScope();
    DesignScope(const DesignScope&) = delete;
    DesignScope& operator=(const DesignScope&) = delete;

    void setAppearance(AppearancePreference preference);
    std::shared_ptr<FakeAppearanceSource> appearance;
    std::shared_ptr<FakeAccessibilitySettings> accessibility;
};

}  // namespace dravik::test
