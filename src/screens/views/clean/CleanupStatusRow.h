#pragma once

#include <QWidget>

#include "screens/clean/CleanupStatusRowPresentation.h"

namespace dravik {

class DesignLabel;
class SymbolTile;
class TessikLinkButton;

// The Clean screen's one-line banner: a tinted symbol tile, the bold title
// with a quieter detail on the same line, and a link at the end only when
// both its title and its action are given. 46 points tall.
class CleanupStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit CleanupStatusRow(CleanupStatusRowPresentation presentation, QWidget* parent = nullptr);

    void setPresentation(CleanupStatusRowPresentation presentation);
    const CleanupStatusRowPresentation& presentation() const { return m_presentation; }
    TessikLinkButton* button() const { return m_button; }
    // The one line, as drawn before eliding.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CleanupStatusRowPresentation m_presentation;
    SymbolTile* m_tile;
    QWidget* m_line;
    TessikLinkButton* m_button;
};

}  // namespace dravik
