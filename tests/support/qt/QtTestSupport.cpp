/*
 * Inspects widgets under test and turns them into PNG screenshots, refusing an image that shows
 * Mac wording or a shortened text whose full form can't be found elsewhere. Both screenshot
 * functions size the widget, polish it, run its layouts and paint it once before asking about
 * cuts, because design widgets settle their cuts while painting. The text walk and the cut search
 * cover the root and its descendants and measure visibility against the root, so a widget that was
 * never shown can be checked. DesignScope swaps fakes into the one shared DesignContext, which
 * makes its lifetime matter to everything drawn meanwhile.
 */
#include "QtTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "LinuxWording.h"
#include "design/views/DesignContext.h"
#include "design/views/TextCut.h"

namespace dravik::test {
namespace {

// Runs the layouts a change of text or size asked for, as the next turn of
// the event loop would before it paints; a nested layout asks its parent in
// turn, so a round per level of nesting.
void finishLayouts() {
    // Only layout requests are delivered, for all objects; other posted events stay queued. Eight
    // rounds bound the nesting that gets settled.
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace

// A widget without an accessible interface yields the defaults: NoRole, empty texts and no
// children.
A11y a11y(QWidget* widget) {
    A11y result;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface) return result;
    result.role = iface->role();
    result.name = iface->text(QAccessible::Name);
    result.value = iface->text(QAccessible::Value);
    result.state = iface->state();
    result.childCount = iface->childCount();
    return result;
}

// The condition is tested before the deadline, so one that already holds returns without running
// the event loop, and one that comes true during the last wait still counts. With a timeout of 0
// it is tested exactly once.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

bool grabPng(QWidget* widget, const std::string& path) {
    // A widget nobody has sized still reports Qt's non-empty default size, so the size alone can't
    // tell; WA_Resized is set once a size has been given.
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized)) widget->resize(widget->sizeHint());
    widget->ensurePolished();
    finishLayouts();
    if (const auto wording = macWordingIn(visibleTexts(widget))) {
        ADD_FAILURE() << path << ": " << *wording;
        return false;
    }
    // This same image is saved below, so the cuts checked next are those of the saved picture.
    const QImage image = widget->grab().toImage();  // the design widgets decide their cuts as they paint
    if (const QStringList cut = textsCutWithoutWhole(widget); !cut.isEmpty()) {
        ADD_FAILURE() << path << ": cut short without the whole text in tooltip and name: \""
                      << cut.join("\" | \"").toStdString() << "\"";
        return false;
    }
    const QString file = QString::fromStdString(path);
    // The result is not looked at here: if the folder can't be made, the save fails and returns
    // false.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return image.save(file, "PNG");
}

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        if (!text.trimmed().isEmpty()) texts.append(text);
    };
    QList<QWidget*> widgets{root};
    widgets.append(root->findChildren<QWidget*>());
    for (QWidget* w : widgets) {
        // isVisibleTo asks whether the widget would show if `root` were shown, where isVisible
        // would be false for everything under an unshown root.
        if (w != root && !w->isVisibleTo(root)) continue;
        // The first matching class decides which text is read. An empty field contributes its
        // placeholder, since that is what it displays.
        if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
        else if (auto* field = qobject_cast<QLineEdit*>(w)) add(field->text().isEmpty() ? field->placeholderText() : field->text());
        else if (auto* box = qobject_cast<QComboBox*>(w)) add(box->currentText());
        else if (auto* menu = qobject_cast<QMenu*>(w)) {
            for (QAction* action : menu->actions()) {
                if (!action->isVisible() || action->isSeparator()) continue;
                // "&&" shows as "&"; a single "&" marks the mnemonic.
                QString text = action->text();
                // The escaped ampersand is parked as a control character while the mnemonic marks
                // are removed: "Save && &Quit" becomes "Save & Quit".
                text.replace("&&", QChar(1)).remove('&').replace(QChar(1), "&");
                add(text);
            }
        }
        add(w->accessibleName());
        add(w->toolTip());
        // Custom-drawn widgets have no text property to read, so their accessible name and value
        // stand for what they paint. Repeats of texts added above are dropped at the end.
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w)) {
            add(iface->text(QAccessible::Name));
            add(iface->text(QAccessible::Value));
            // A list's rows are no widgets: what it tells of each is what it shows.
            if (qobject_cast<QAbstractItemView*>(w)) {
                // At most 500 children are read, which bounds the work on a long list; a row past
                // them is absent from the result.
                for (int i = 0; i < std::min(iface->childCount(), 500); ++i)
                    if (QAccessibleInterface* row = iface->child(i)) add(row->text(QAccessible::Name));
            }
        }
    }
    texts.removeDuplicates();
    return texts;
}

namespace {

// A text of `w` cut short, with its whole text; nothing when it fits.
std::optional<QString> cutText(QWidget* w) {
    // TextCut is asked first for every widget, and a non-empty answer settles it. The measuring
    // below is for labels it reports nothing about.
    if (const QString whole = TextCut::cutText(w); !whole.isEmpty()) return whole;
    auto* label = qobject_cast<QLabel*>(w);
    // Design labels say for themselves when they shorten their line, not
    // when a layout gives them less height than their lines need.
    if (label && w->inherits("dravik::DesignLabel") && !label->text().isEmpty()) {
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        // One pixel of slack absorbs rounding: a label 32 high that needs 33 fits, one that needs
        // 34 is cut.
        if (needed > label->height() + 1) return label->text();
        return std::nullopt;
    }
    // Rich text and pictures are not measured.
    if (!label || w->inherits("dravik::DesignLabel") || w->inherits("dravik::FittedTitle")) return std::nullopt;
    // The measuring below takes the text as plain characters, so markup would be counted as if it
    // were drawn. AutoText labels are judged by the same heuristic Qt offers for guessing rich
    // text.
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return std::nullopt;
    const QRect room = label->contentsRect();
    const QFontMetricsF metrics(label->font());
    // A wrapping label runs out of height, a single line out of width. In a room 119 wide, an
    // advance of 120 passes and 120.5 counts as cut.
    const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height() + 1
                                       : metrics.horizontalAdvance(label->text()) > room.width() + 1;
    if (!cut) return std::nullopt;
    return label->text();
}

// `keep` gets the widget and its whole text and decides whether a cut is reported. Results follow
// the widget order, root first, and equal texts from different widgets are all kept.
template <class Keep>
QStringList cutTextsIn(QWidget* root, Keep keep) {
    QStringList cut;
    QList<QWidget*> widgets{root};
    widgets.append(root->findChildren<QWidget*>());
    for (QWidget* w : widgets) {
        if (w != root && !w->isVisibleTo(root)) continue;
        // A widget without area paints nothing, so its text is not reported as cut.
        if (w->width() <= 0 || w->height() <= 0) continue;
        if (const auto text = cutText(w); text && keep(w, *text)) cut.append(*text);
    }
    return cut;
}

}  // namespace

QStringList cutTexts(QWidget* root) {
    return cutTextsIn(root, [](QWidget*, const QString&) { return true; });
}

QStringList textsCutWithoutWhole(QWidget* root) {
    return cutTextsIn(root, [](QWidget* w, const QString& whole) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString name = iface ? iface->text(QAccessible::Name) : w->accessibleName();
        // Both places must hold the whole text; missing from either one is enough to report it.
        // Containing it suffices, so a tooltip may say more.
        return !w->toolTip().contains(whole) || !name.contains(whole);
    });
}

::testing::AssertionResult screenshotShows(QWidget* widget, const std::string& path, const QStringList& expected) {
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized)) widget->resize(widget->sizeHint());
    widget->ensurePolished();
    finishLayouts();
    (void)widget->grab();  // the design widgets decide their cuts as they paint
    if (const QStringList cut = textsCutWithoutWhole(widget); !cut.isEmpty())
        return ::testing::AssertionFailure() << path << ": cut short without the whole text in tooltip and name: \""
                                             << cut.join("\" | \"").toStdString() << "\"";
    // Collected after the cut check and used twice: for the wording check and for the search of
    // the expected texts.
    const QStringList texts = visibleTexts(widget);
    if (const auto wording = macWordingIn(texts)) return ::testing::AssertionFailure() << path << ": " << *wording;
    for (const QString& want : expected) {
        // A part of a text is enough: "Erase" is found in "Erase disk". Case must match.
        const bool found = std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(want); });
        if (!found) {
            return ::testing::AssertionFailure() << path << ": \"" << want.toStdString()
                                                 << "\" is not among the visible texts: \""
                                                 << texts.join("\" | \"").toStdString() << "\"";
        }
    }
    const QPixmap pixmap = widget->grab();
    const QImage image = pixmap.toImage();
    // The pixmap is in device pixels, the widget in logical ones: a 200 by 100 widget at ratio 2
    // must give 400 by 200.
    const QSize expectedSize = widget->size() * pixmap.devicePixelRatio();
    if (image.size() != expectedSize) {
        return ::testing::AssertionFailure() << path << ": the image is " << image.width() << "x" << image.height()
                                             << ", the widget " << expectedSize.width() << "x"
                                             << expectedSize.height();
    }
    bool varied = false;
    // A null image has no pixel to read. Its height is 0, so the loop is skipped and it is
    // reported as flat.
    const QRgb first = image.isNull() ? 0 : image.pixel(0, 0);
    // The scan stops at the first pixel that differs from the top left one, so only a flat image
    // is read in full.
    for (int y = 0; y < image.height() && !varied; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                varied = true;
                break;
            }
        }
    }
    if (!varied) return ::testing::AssertionFailure() << path << ": the image is one flat colour";
    const QString file = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Every failed check has returned by now, leaving whatever was at `path` untouched.
    if (!image.save(file, "PNG")) return ::testing::AssertionFailure() << path << ": the PNG could not be written";
    return ::testing::AssertionSuccess();
}

// The fakes are held in public members, so a test can call `set` on them during the scope to
// change what the context's sources report.
DesignScope::DesignScope(AppearancePreference preference, AccessibilityOptions options)
    : appearance(std::make_shared<FakeAppearanceSource>()),
      accessibility(std::make_shared<FakeAccessibilitySettings>(options)) {
    DesignContext& context = DesignContext::shared();
    context.setAppearanceSource(appearance);
    context.setAccessibilitySettings(accessibility);
    context.setAppearancePreference(preference);
}

// Resets to fixed values, not to those found at construction, so scopes must not nest: the end of
// an inner one would also remove the outer one's fakes.
DesignScope::~DesignScope() {
    DesignContext& context = DesignContext::shared();
    context.setAppearancePreference(AppearancePreference::system);
    context.setAppearanceSource(nullptr);
    context.setAccessibilitySettings(nullptr);
}

// Changes only the preference; both fakes stay installed with their current values.
void DesignScope::setAppearance(AppearancePreference preference) {
    DesignContext::shared().setAppearancePreference(preference);
}

}  // namespace dravik::test
