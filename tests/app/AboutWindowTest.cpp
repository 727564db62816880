/*
 * Opens the About window offscreen in both appearances and checks its width, its texts and that
 * its OK button closes it as accepted.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

#include "QtTestSupport.h"
#include "app/MenuPresentation.h"
#include "app/views/AboutWindow.h"

namespace dravik {
namespace {

TEST(AboutWindow, IsWideEnoughForItsTitleAndSaysNameAndVersion) {
    test::DesignScope design;
    for (const auto& [preference, name] :
         {std::pair{AppearancePreference::light, "light"}, std::pair{AppearancePreference::dark, "dark"}}) {
        // Set before the window is built, so each round tests a new window made under that
        // appearance.
        design.setAppearance(preference);
        AboutWindow about(QString::fromStdString(aboutText("1.4.2")));
        about.show();
        EXPECT_EQ(about.windowTitle(), "About Dravik");
        // A title bar holds the title in the window's font beside its
        // buttons: far more room than a message box the width of its text.
        const double title = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(about.windowTitle());
        // The 200 pixels beyond the title's own width leave room for the title bar's buttons.
        EXPECT_GE(about.width(), static_cast<int>(title) + 200) << "the title bar's title is never cut";
        const QStringList texts = test::visibleTexts(&about);
        EXPECT_TRUE(texts.contains("Dravik")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains("Version 1.4.2")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(test::grabPng(&about, DRAVIK_SCREENSHOT_DIR "/about-" + std::string(name) + ".png"));
        // Found by object name, so renaming the button in the view breaks this test.
        auto* ok = about.findChild<QAbstractButton*>("aboutOK");
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(about.isVisible());
        // Clicking OK only hides the dialog; it lives until the round ends, so its result can
        // still be read.
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
}

}  // namespace
}  // namespace dravik
