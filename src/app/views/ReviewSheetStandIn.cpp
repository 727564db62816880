/*
 * Builds a small sheet that shows how many items the plan holds, says that the review is not in
 * this build, and offers a Close button that runs the caller's `close`. Nothing in the plan is
 * changed.
 */
#include "app/views/ReviewSheetStandIn.h"

#include <QVBoxLayout>

#include "app/views/SheetHeading.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikButton.h"
#include "model/TessikModel.h"

namespace dravik {

SheetHost::Sheet makeReviewSheet(const CleanupPlan& plan, const std::shared_ptr<TessikModel>&,
                                 std::function<void()> close) {
    // Created without a parent; it leaves this function in the returned sheet's `content`.
    auto* content = new QWidget;
    content->setObjectName("reviewSheetStandIn");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 28);
    column->setSpacing(12);
    // Only a count of exactly one takes the singular, so an empty plan reads "Review 0 items".
    const QString title = plan.items.size() == 1 ? QStringLiteral("Review 1 item")
                                                 : QStringLiteral("Review %1 items").arg(plan.items.size());
    auto* heading = new SheetHeading(title, TXType::sheetTitle, TXColor::text, content);
    heading->setObjectName("reviewStandInTitle");
    column->addWidget(heading);
    column->addWidget(new DesignLabel("The cleanup review isn’t part of this build yet. Close it to go back.",
                                      TXType::body, TXColor::secondary, content));
    column->addStretch(1);
    auto* button = tessikSecondaryAction("Close", content);
    button->setObjectName("reviewStandInClose");
    // `close` is copied into the connection, which ends when `content` is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, content, [close] { close(); });
    column->addWidget(button, 0, Qt::AlignRight);

    SheetHost::Sheet sheet;
    sheet.content = content;
    sheet.size = QSize(560, 260);
    sheet.heading = heading;
    return sheet;
}

}  // namespace dravik
