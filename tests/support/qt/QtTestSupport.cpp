#include "QtTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "design/views/DesignContext.h"

namespace dravik::test {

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

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

bool grabPng(QWidget* widget, const std::string& path) {
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized)) widget->resize(widget->sizeHint());
    widget->ensurePolished();
    const QString file = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    return widget->grab().toImage().save(file, "PNG");
}

DesignScope::DesignScope(AppearancePreference preference, AccessibilityOptions options)
    : appearance(std::make_shared<FakeAppearanceSource>()),
      accessibility(std::make_shared<FakeAccessibilitySettings>(options)) {
    DesignContext& context = DesignContext::shared();
    context.setAppearanceSource(appearance);
    context.setAccessibilitySettings(accessibility);
    context.setAppearancePreference(preference);
}

DesignScope::~DesignScope() {
    DesignContext& context = DesignContext::shared();
    context.setAppearancePreference(AppearancePreference::system);
    context.setAppearanceSource(nullptr);
    context.setAccessibilitySettings(nullptr);
}

void DesignScope::setAppearance(AppearancePreference preference) {
    DesignContext::shared().setAppearancePreference(preference);
}

}  // namespace dravik::test
