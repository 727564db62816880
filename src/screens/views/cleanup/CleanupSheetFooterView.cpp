/*
 * Turns a footer description into a row of widgets, with as little rebuilding as possible.
 * setFooter() ignores an equal footer, runs apply() on the existing widgets when the shape is
 * unchanged, and otherwise has rebuild() replace the row and apply() fill the new widgets. Both
 * paths rely on m_widgets matching the footer's elements index by index. Clicks leave as a queued
 * pressed() signal.
 */
#include "screens/views/cleanup/CleanupSheetFooterView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpacerItem>

#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

using Element = CleanupSheetFooterElement;
using Kind = CleanupSheetFooterElement::Kind;


// Compares what decides which widgets and gaps the row holds. A new title or a changed enabled
// state keeps the shape; an added element, or a spacer of another length, does not.
bool sameShape(const std::vector<Element>& a, const std::vector<Element>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].accessibilityID != b[i].accessibilityID || a[i].minLength != b[i].minLength)
            return false;
    return true;
}

}  // namespace

CleanupSheetFooterView::CleanupSheetFooterView(QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("dravik.cleanup.footer"));
    // 36 for the controls plus the 18 margin above and below gives 72, so the row keeps its height
    // even when it is empty.
    setMinimumHeight(36 + 2 * 18);
    m_row->setContentsMargins(24, 18, 24, 18);
    m_row->setSpacing(8);
}

void CleanupSheetFooterView::setFooter(const CleanupSheetFooter& footer) {
    // m_built separates the first call from later ones: until then m_footer is merely a default
    // value, and an equal footer must still be built.
    if (m_built && footer == m_footer) return;
    // Must be worked out before m_footer is overwritten, since it compares the old elements with
    // the new.
    const bool inPlace = m_built && sameShape(footer.elements, m_footer.elements);
    m_footer = footer;
    m_built = true;
    if (!inPlace) return rebuild();
    for (std::size_t i = 0; i < m_footer.elements.size(); ++i)
        if (m_widgets[i]) apply(m_footer.elements[i], m_widgets[i]);
}

void CleanupSheetFooterView::rebuild() {
    // A press may be on its way out of an old control: retire them later.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, which still belongs to this
        // view. It is hidden at once so that it does not show beside its replacement until the
        // event loop deletes it.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_widgets.clear();
    for (const Element& e : m_footer.elements) {
        QWidget* widget = nullptr;
        switch (e.kind) {
        case Kind::spacer:
            // The spacer has minLength as its preferred width and expands into the row's spare
            // width.
            m_row->addSpacerItem(new QSpacerItem(static_cast<int>(e.minLength), 0, QSizePolicy::Expanding));
            break;
        case Kind::primary:
        case Kind::secondary: {
            auto* b = new TessikButton(toQt(e.title),
                                       e.kind == Kind::primary ? TessikButtonKind::primary : TessikButtonKind::secondary,
                                       this);
            widget = b;
            break;
        }
        case Kind::link:
            widget = new TessikLinkButton(toQt(e.title), this);
            break;
        case Kind::checkbox:
            widget = new QCheckBox(this);
            break;
        case Kind::note:
            widget = new DesignLabel(toQt(e.title), e.font, e.color, this);
            break;
        }
        // Spacers are stored as null, so that index i in m_widgets still belongs to element i.
        m_widgets.push_back(widget);
        if (!widget) continue;
        // clicked() comes from the user, not from setChecked(), so apply() can set a checkbox
        // without reporting a press. The action is copied into the lambda because m_footer may
        // have been replaced by the time the queued call runs.
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && e.action)
            connect(button, &QAbstractButton::clicked, this,
                    [this, action = *e.action] {
                        QMetaObject::invokeMethod(
                            this, [this, action] { emit pressed(action); }, Qt::QueuedConnection);
                    });
        apply(e, widget);
        // A note gets the stretch, so it takes the spare width while controls keep their own.
        m_row->addWidget(widget, e.kind == Kind::note ? 1 : 0, Qt::AlignVCenter);
    }
}

void CleanupSheetFooterView::apply(const Element& e, QWidget* widget) {
    widget->setObjectName(toQt(e.accessibilityID));
    // Without a label of its own, a control is announced by its title.
    widget->setAccessibleName(toQt(e.accessibilityLabel.empty() ? e.title : e.accessibilityLabel));
    widget->setEnabled(e.enabled);
    if (auto* b = qobject_cast<TessikButton*>(widget)) {
        b->setTitle(toQt(e.title));
        b->setSymbol(toQt(e.symbol));
    } else if (auto* l = qobject_cast<TessikLinkButton*>(widget)) {
        l->setTitle(toQt(e.title));
        l->setLeadingSymbol(toQt(e.symbol));
    } else if (auto* c = qobject_cast<QCheckBox*>(widget)) {
        c->setText(toQt(e.title));
        c->setFont(DesignFonts::font(e.font));
        c->setChecked(e.checked);
    } else if (auto* label = qobject_cast<DesignLabel*>(widget)) {
        label->setText(toQt(e.title));
    }
    // Visibility comes last, so a new widget first appears with its text and state in place.
    widget->setVisible(e.visible);
}

}  // namespace dravik
