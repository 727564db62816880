#pragma once

// The frosted layer over the whole main window while a cleanup-type
// activity runs and the review sheet is not showing it, with one centred
// card: what is happening, how far a move has got, and the one action that
// makes sense (stop after the current item, or bring the file manager
// forward while the Trash is emptied).
//
// Threads: main thread only.

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

#include "design/views/ActivityProgressBar.h"
#include "design/views/ActivitySpinner.h"
#include "screens/cleanup/CleanupActivityPresentation.h"

namespace dravik {

class DesignLabel;
class SheetHeading;
class TessikButton;
class TXCard;

class CleanupActivityCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr double kPadding = 26;

    // `pressed` runs when the button is pressed.
    CleanupActivityCard(std::function<void()> pressed, QWidget* parent = nullptr);
    void present(const CleanupActivityPresentation& presentation);

    SheetHeading* title() const { return m_title; }
    TessikButton* button() const { return m_button; }
    ActivitySpinner* spinner() const { return m_spinner; }
    ActivityProgressBar* bar() const { return m_bar; }
    DesignLabel* counts() const { return m_counts; }
    DesignLabel* skipped() const { return m_skipped; }
    DesignLabel* moved() const { return m_moved; }
    DesignLabel* note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TXCard* m_card;
    ActivitySpinner* m_spinner;
    SheetHeading* m_title;
    QWidget* m_progress;
    ActivityProgressBar* m_bar;
    DesignLabel* m_counts;
    DesignLabel* m_skipped;
    DesignLabel* m_dot;
    DesignLabel* m_moved;
    DesignLabel* m_note;
    TessikButton* m_button;
    QString m_shownTitle;
};

class CleanupActivityOverlay : public QWidget {
    Q_OBJECT
public:
    CleanupActivityOverlay(std::function<void()> pressed, QWidget* parent);
    void present(const CleanupActivityPresentation& presentation);
    CleanupActivityCard* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CleanupActivityCard* m_card;
};

}  // namespace dravik
