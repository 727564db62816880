#include "design/views/TextCut.h"

#include <QVariant>
#include <QWidget>

namespace dravik::TextCut {
namespace {

// Kept on the widget while its text is cut.
constexpr const char* kCutText = "dravikCutText";        // the whole text
constexpr const char* kOwnToolTip = "dravikOwnToolTip";  // the tooltip it had before
constexpr const char* kSetToolTip = "dravikSetToolTip";  // the tooltip given for the cut
constexpr const char* kSetName = "dravikSetName";        // the accessible name given for it, if any

}  // namespace

void note(QWidget* widget, const QString& whole, bool cut) {
    const QString given = widget->property(kCutText).toString();
    if (cut && !given.isEmpty() && given == whole && widget->toolTip() == widget->property(kSetToolTip).toString())
        return;
    if (!given.isEmpty()) {
        if (widget->toolTip() == widget->property(kSetToolTip).toString())
            widget->setToolTip(widget->property(kOwnToolTip).toString());
        if (widget->property(kSetName).toBool() && widget->accessibleName() == given) widget->setAccessibleName({});
        for (const char* name : {kCutText, kOwnToolTip, kSetToolTip, kSetName}) widget->setProperty(name, QVariant());
    }
    if (!cut || whole.isEmpty()) return;
    const QString own = widget->toolTip();
    // A help tip of its own stays, after the whole text.
    const QString set = own.isEmpty() ? whole : own.contains(whole) ? own : whole + QLatin1Char('\n') + own;
    widget->setProperty(kCutText, whole);
    widget->setProperty(kOwnToolTip, own);
    widget->setProperty(kSetToolTip, set);
    widget->setToolTip(set);
    if (widget->accessibleName().isEmpty()) {
        widget->setAccessibleName(whole);
        widget->setProperty(kSetName, true);
    }
}

QString cutText(const QWidget* widget) { return widget->property(kCutText).toString(); }

}  // namespace dravik::TextCut
