/*
 * Builds a placeholder page entirely in its constructor: a header and an empty state, both titled
 * from the section, stacked in the shared page column.
 */
#include "app/views/UnbuiltPage.h"

#include <QVBoxLayout>

#include "design/views/EmptyState.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"

namespace dravik {

UnbuiltPage::UnbuiltPage(AppSection section, QWidget* parent) : QWidget(parent), m_section(section) {
    // The id is read as a pointer with a length, so it needs no terminating zero.
    setObjectName(QStringLiteral("page-%1").arg(QString::fromUtf8(id(section).data(), id(section).size())));
    const QString title = QString::fromUtf8(displayTitle(section).data(), displayTitle(section).size());
    auto* column = new PageColumnLayout(PageColumnLayout::Margins::frame, this);
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new PageHeader(title, std::nullopt, std::nullopt, nullptr, content));
    stack->addWidget(new EmptyState("hammer", title + " isn’t built yet",
                                    "This page comes in a later version of Dravik.", std::nullopt, {}, content));
    // Takes the spare height, so the header and the empty state stay at the top.
    stack->addStretch(1);
    column->addWidget(content);
}

}  // namespace dravik
