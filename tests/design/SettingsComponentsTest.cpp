/*
 * Checks the geometry and painting of settings rows and cards, in pixels, against real laid-out
 * widgets. The row tests size a row through layOut and then compare the positions of its title,
 * detail and control. The card tests cover the insets around header and rows, the gap between
 * stacked cards, and a panel that must match a direct paint after each change. Each test opens its
 * DesignScope before it makes a widget, so the scope outlives the widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignLabel.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/SettingsComponents.h"
#include "design/views/TessikButton.h"

namespace dravik {
namespace {

using test::DesignScope;

// Mapping to a common ancestor makes widgets with different parents comparable. QRect::center
// rounds down, so a widget 20 high has its centre at 9.
int centreY(QWidget* widget, QWidget* in) { return widget->mapTo(in, widget->rect().center()).y(); }

// heightForWidth answers -1 for a widget whose height does not depend on its width, and the size
// hint is used then. Showing the widget and running the events lets the layout settle before a
// test reads any geometry.
void layOut(QWidget* widget, int width) {
    widget->resize(width, widget->heightForWidth(width) > 0 ? widget->heightForWidth(width) : widget->sizeHint().height());
    widget->show();
    QApplication::processEvents();
}

TEST(SettingsRowTest, AnEmptyDetailIsNoDetail) {
    DesignScope scope;
    SettingsRow none(QStringLiteral("Check automatically"), QString(), new QCheckBox);
    SettingsRow empty(QStringLiteral("Check automatically"), QStringLiteral(""), new QCheckBox);
    layOut(&none, 480);
    layOut(&empty, 480);
    EXPECT_EQ(none.detailLabel(), nullptr);
    EXPECT_EQ(empty.detailLabel(), nullptr);
    // Equal heights show that no blank second line is reserved for a detail that is not there.
    EXPECT_EQ(none.height(), empty.height());
    // One title line, centred against the control, 10 points above and below.
    EXPECT_EQ(centreY(none.titleLabel(), &none), centreY(none.trailing(), &none));
    // The taller of title and control sets the height: hints of 16 and 24 would give 24 + 20 = 44.
    EXPECT_EQ(none.sizeHint().height(),
              std::max(none.titleLabel()->sizeHint().height(), none.trailing()->sizeHint().height()) + 20);
}

TEST(SettingsRowTest, ADetailThatFollowsTheModelComesAndGoesWithItsText) {
    DesignScope scope;
    SettingsRow row(QStringLiteral("Backup"), QString(), new QCheckBox);
    layOut(&row, 480);
    const int oneLine = row.sizeHint().height();
    row.setDetail(QStringLiteral("Disconnected"));
    // The label exists only while there is text, so it is fetched again after each setDetail. A
    // pointer kept across the call could outlive the label.
    ASSERT_NE(row.detailLabel(), nullptr);
    EXPECT_EQ(row.detailLabel()->text(), QStringLiteral("Disconnected"));
    EXPECT_GT(row.sizeHint().height(), oneLine);
    row.setDetail(QString());
    EXPECT_EQ(row.detailLabel(), nullptr);
    EXPECT_EQ(row.sizeHint().height(), oneLine);
    row.setTitle(QStringLiteral("Archive"));
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Archive"));
}

TEST(SettingsRowTest, TheControlStaysAtTheTrailingEdgeCentredOnTwoLines) {
    DesignScope scope;
    auto* button = new TessikButton(QStringLiteral("Check Now"));
    SettingsRow row(QStringLiteral("Updates"), QStringLiteral("Dravik looks for a new version once a day."), button);
    layOut(&row, 560);
    ASSERT_NE(row.detailLabel(), nullptr);
    // geometry() is relative to the parent, so this and the checks below count on button and
    // labels sharing the row's coordinates.
    EXPECT_EQ(button->geometry().right(), row.rect().right());
    const int textTop = row.titleLabel()->geometry().top();
    const int textBottom = row.detailLabel()->geometry().bottom();
    // QRect::bottom is the last row inside the rectangle, hence the extra 1: a title covering 10
    // to 25 and a detail starting at 29 leave 29 - 25 - 1 = 3 between them.
    EXPECT_EQ(row.detailLabel()->geometry().top() - row.titleLabel()->geometry().bottom() - 1, 3);
    // Halving whole numbers can lose half a point on either side, so a difference of 1 is allowed.
    EXPECT_LE(std::abs((textTop + textBottom) / 2 - button->geometry().center().y()), 1);
    EXPECT_EQ(textTop, 10);
}

TEST(SettingsCardTest, HeaderOnlyInsetsAndSpaceBetweenCards) {
    DesignScope scope;
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* empty = new SettingsCard(QStringLiteral("General"), QStringLiteral("gearshape"));
    auto* full = new SettingsCard(QStringLiteral("Updates"), QStringLiteral("arrow.down.circle.fill"));
    full->addContent(new SettingsRow(QStringLiteral("Check automatically"), QString(), new QCheckBox));
    layout->addWidget(empty);
    layout->addWidget(full);
    layout->addStretch(1);
    column.resize(520, 600);
    column.show();
    QApplication::processEvents();

    // Without rows: the header, 18 points around it, 14 below the panel.
    auto* icon = empty->findChildren<QWidget*>().front();
    // The icon is taken as the first widget findChildren lists, which ties this check to the order
    // of the card's children.
    EXPECT_EQ(icon->size(), QSize(38, 38));
    EXPECT_EQ(icon->geometry().topLeft(), QPoint(18, 18));
    // The card is 88 high but its panel only 74. The last 14 belong to the card and lie below the
    // panel, which is how cards keep apart without layout spacing.
    EXPECT_EQ(empty->height(), 18 + 38 + 18 + 14);
    EXPECT_EQ(empty->panelRect().height(), 18 + 38 + 18);
    // Cards in a zero-spacing column stand 14 points apart.
    EXPECT_EQ(full->geometry().top() + full->panelRect().top() - (empty->geometry().top() + empty->panelRect().bottom() + 1), 14);
    // Rows sit 15 points under the header.
    auto* row = full->findChild<SettingsRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->geometry().top(), 18 + 38 + 15);
}

// The card keeps its panel between paints; a new size or appearance paints
// the panel anew, exactly as painting it directly would.
TEST(SettingsCardTest, TheKeptPanelFollowsSizeAndAppearance) {
    DesignScope scope;
    SettingsCard card(QStringLiteral("Current disk"), QStringLiteral("internaldrive"));
    // Empty render flags leave out the window background too, so pixels outside the panel stay
    // transparent, as they do in the reference image.
    const auto own = [&] {
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());  // the card alone, not its rows
        return image;
    };
    // The reference image uses the same size, format, fill and antialiasing as the card's own,
    // because the images are compared pixel by pixel.
    const auto direct = [&] {
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        GlassPanelBackground::paint(p, card.panelRect(), 14);
        return image;
    };
    card.resize(400, 160);
    const QImage light = own();
    EXPECT_EQ(light, direct());
    // A second paint with nothing changed must give the same pixels as the first.
    EXPECT_EQ(own(), light);
    card.resize(500, 120);
    EXPECT_EQ(own(), direct());
    scope.setAppearance(AppearancePreference::dark);
    // Back to the first size, so that the final comparison with light turns on appearance alone:
    // images of different sizes would be unequal anyway.
    card.resize(400, 160);
    EXPECT_EQ(own(), direct());
    EXPECT_NE(own(), light);
}

TEST(SettingsCardTest, Screenshot) {
    DesignScope scope;
    AtmosphericCanvas page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    auto* card = new SettingsCard(QStringLiteral("Updates"), QStringLiteral("arrow.down.circle.fill"));
    card->addContent(new SettingsRow(QStringLiteral("Check automatically"), QString(), new QCheckBox));
    card->addContent(new SettingsRow(QStringLiteral("Current version"), QStringLiteral("Dravik 1.0 (1)"),
                                     new TessikButton(QStringLiteral("Check Now"))));
    layout->addWidget(card);
    layout->addWidget(new SettingsCard(QStringLiteral("Agents"), QStringLiteral("hand.raised")));
    page.resize(600, page.sizeHint().height());
    EXPECT_TRUE(test::screenshotShows(&page, std::string(DRAVIK_SCREENSHOT_DIR) + "/settings-components.png",
                                      {"Updates", "Check automatically", "Current version", "Dravik 1.0 (1)", "Check Now",
                                       "Agents"}));
}

}  // namespace
}  // namespace dravik
