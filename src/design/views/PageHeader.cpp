/*
 * Builds a page's header row: the title with an optional line under it on the left, the page's
 * controls on the right. The presentation decides what goes under the title, and the constructor
 * turns that choice into widgets. A header's content is set at construction; placePageHeader swaps
 * in a new one.
 */
#include "design/views/PageHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/PageHeaderPresentation.h"
#include "design/views/DesignLabel.h"
#include "design/views/PageSubtitleLine.h"
#include "design/views/PageTitle.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {

PageHeader::PageHeader(const QString& title, const std::optional<QString>& subtitle,
                       std::optional<PageHeaderLink> link, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    // The presentation takes std::string, and a missing subtitle stays distinct from an empty one.
    const std::optional<std::string> subtitleText =
        subtitle ? std::optional<std::string>(subtitle->toStdString()) : std::nullopt;
    const PageHeaderPresentation presentation = presentPageHeader(subtitleText, link.has_value());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 24);
    row->setSpacing(24);

    auto* column = new QVBoxLayout();
    column->setSpacing(5);
    m_title = new PageTitle(title, this);
    column->addWidget(m_title);

    switch (presentation.below) {
        case PageHeaderPresentation::Below::nothing: break;
        case PageHeaderPresentation::Below::subtitle: {
            auto* label = new DesignLabel(*subtitle, TXType::pageSubtitle, TXColor::secondary, this);
            column->addWidget(label);
            break;
        }
        case PageHeaderPresentation::Below::subtitleAndLink: {
            // Created without a parent; PageSubtitleLine adopts it below.
            auto* button = new TessikLinkButton(link->title);
            button->setStyle(TessikLinkButton::Style::plain);
            button->setFontSpec(TXType::pageSubtitle);
            button->setTrailingSymbol(QStringLiteral("chevron.right"), 11, TXColor::tertiary, 4);
            button->setHelp(link->help);
            // The action is copied because `link` ends with the constructor. An empty one is not
            // connected, as calling it would throw.
            if (link->action) connect(button, &QAbstractButton::clicked, this, [action = link->action] { action(); });
            column->addWidget(new PageSubtitleLine(subtitle, presentation.showsDot, button, this));
            break;
        }
    }
    // The stretch gives spare width to the titles, which pushes the trailing controls to the edge.
    row->addLayout(column, 1);
    row->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void placePageHeader(QBoxLayout* column, QWidget* current, QWidget* next) {
    if (!current) {
        column->insertWidget(0, next);
        return;
    }
    // replaceWidget returns the old layout item, which the caller must delete; the widget itself
    // survives that.
    delete column->replaceWidget(current, next);
    // Out of the layout but still a child of the page, it would otherwise stay visible until its
    // deletion.
    current->hide();
    current->deleteLater();
}

}  // namespace dravik
