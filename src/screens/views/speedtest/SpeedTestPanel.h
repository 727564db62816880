#pragma once

#include <QWidget>

#include "screens/speedtest/SpeedTestPanelPresentation.h"

namespace dravik {

class DesignLabel;
class SpeedGauge;
class SpeedTestButton;
class SpeedTestDetailText;
class SymbolGlyph;

namespace views {
class SpeedTestGaugeRow;
class SpeedTestSmallFileValue;
}  // namespace views

// The result panel of the Speed Test page, on a card with an inset of 24:
// the two-line summary, the write and read gauges with the round button
// between them, a divider and the two small-file figures. It shows one
// presentation and updates only what changed in it, so a progress report
// repaints the gauges and the button alone. Main thread only.
class SpeedTestPanel : public QWidget {
    Q_OBJECT
public:
    explicit SpeedTestPanel(QWidget* parent = nullptr);

    void setPresentation(const SpeedTestPanelPresentation& presentation);
    const SpeedTestPanelPresentation& presentation() const { return m_presentation; }

    DesignLabel* title() const { return m_title; }
    SpeedTestDetailText* detail() const { return m_detail; }
    SymbolGlyph* detailSymbol() const { return m_detailSymbol; }
    SpeedGauge* writeGauge() const { return m_writeGauge; }
    SpeedGauge* readGauge() const { return m_readGauge; }
    SpeedTestButton* button() const { return m_button; }
    QWidget* smallFileWrite() const;
    QWidget* smallFileRead() const;

signals:
    // The round button was clicked in `mode`.
    void buttonClicked(SpeedTestButtonPresentation::Mode mode);

private:
    SpeedTestPanelPresentation m_presentation;
    bool m_shown = false;
    DesignLabel* m_title;
    SymbolGlyph* m_detailSymbol;
    SpeedTestDetailText* m_detail;
    views::SpeedTestGaugeRow* m_gauges;
    SpeedGauge* m_writeGauge;
    SpeedTestButton* m_button;
    SpeedGauge* m_readGauge;
    DesignLabel* m_smallFilesTitle;
    DesignLabel* m_smallFilesDetail;
    views::SpeedTestSmallFileValue* m_smallWrite;
    views::SpeedTestSmallFileValue* m_smallRead;
};

}  // namespace dravik
