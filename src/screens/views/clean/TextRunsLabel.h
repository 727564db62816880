#pragma once

#include <QWidget>

#include <vector>

#include "design/TXType.h"
#include "screens/clean/CleanupSectionKind.h"

namespace dravik {

// One line of coloured runs in one font, trailing aligned, at its natural
// width (at least `minimumWidth`). Plain text; a decoration for assistive
// technologies, which read the row or header it sits in.
class TextRunsLabel : public QWidget {
    Q_OBJECT
public:
    TextRunsLabel(FontSpec font, int minimumWidth = 0, QWidget* parent = nullptr);
    void setRuns(std::vector<TextRun> runs);
    const std::vector<TextRun>& runs() const { return m_runs; }
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FontSpec m_font;
    int m_minimumWidth;
    std::vector<TextRun> m_runs;
};

}  // namespace dravik
