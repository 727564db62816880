#pragma once

// Small widgets and helpers the Compress page's cards, rows and sheet share.
// Threads: main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <string>

#include "compression/CompressPageAction.h"
#include "design/TXColor.h"
#include "design/TXType.h"
#include "design/views/BoxLayouts.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"
#include "design/views/MiddleElidedLabel.h"
#include "design/views/QtText.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace dravik {

// Where the page's controls send their actions.
using CompressActionSink = std::function<void(const CompressPageAction&)>;

namespace compressviews {


// A title that assistive technologies read as a heading; it can take the
// focus (a sheet's title does when the sheet opens).
class CompressHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    CompressHeading(const QString& text, const FontSpec& font, QWidget* parent = nullptr);
    void setHeading(const QString& text);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// The bullet of a note or a line; a decoration.
class CompressBullet : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    CompressBullet(const FontSpec& font, TXColor color, QWidget* parent = nullptr)
        : DesignLabel(QStringLiteral("•"), font, color, parent) {}
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
    bool isAccessibilityDecoration() const override { return true; }
};

// A bullet "•" (hidden from assistive technologies) before `content`,
// aligned on the first line.
QWidget* bulletRow(QWidget* content, const FontSpec& font, TXColor color);

enum class CompressButtonStyle { primary, secondary, smallSecondary, largePrimary, largeSecondary, link, smallIcon };

// A button of the style that runs `sink` with the action it shows now.
QAbstractButton* compressButton(CompressButtonStyle style, const CompressButton& button, CompressActionSink sink,
                                QWidget* parent = nullptr);
// Shows `button` (title, symbol, enabled state, help, accessible name, action).
void applyCompressButton(QAbstractButton* widget, const CompressButton& button);
// The title a compressButton shows.
QString compressButtonTitle(const QAbstractButton* widget);

}  // namespace compressviews
}  // namespace dravik
