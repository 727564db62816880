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
#include "ProcessProbe.h"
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
// when it held. The limit is a bound for a broken test, as eventually's: a
// loaded machine may take long. (QTest's QTRY_ macros report to QTest and
// return silently under GoogleTest, so they are not used here.)
bool waitUntil(const std::function<bool()>& condition,
               int timeoutMs = static_cast<int>(kEventuallyLimit.count()));

// Renders `widget` (laid out at its size hint when it has no size yet) and
// writes it as a PNG; returns false when the file could not be written, and
// fails the test when it shows Mac wording or a text cut short without its
// whole text in tooltip and name (textsCutWithoutWhole).
bool grabPng(QWidget* widget, const std::string& path);

// The texts a person can read in `root` and its visible descendants: label,
// button and field texts, the current item of a combo box, a menu's items,
// the rows of a list, tooltips, and the accessible names of custom-drawn widgets.
QStringList visibleTexts(QWidget* root);

// The texts in `root` that are cut short without their whole text in the
// widget's tooltip and accessible name: a one-line QLabel wider than its
// room, a wrapping one taller than its height, and any design widget that
// said its text was cut (design/views/TextCut.h). Paint `root` first: the
// design widgets decide their cuts as they paint.
QStringList textsCutWithoutWhole(QWidget* root);
// The texts in `root` cut short at all, whole or not, as above.
QStringList cutTexts(QWidget* root);

// What a person checks before looking at a screenshot: each of `expected`
// appears within one of `visibleTexts(widget)`, every text either fits or is
// whole in its tooltip and accessible name (textsCutWithoutWhole), and the
// image has the widget's size and more than one colour. Only then is the
// PNG written to `path` (as grabPng does).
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
