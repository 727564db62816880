#pragma once

#include <QWidget>

#include <string>

#include "screens/views/makeroom/MakeRoomHeading.h"

class QVBoxLayout;

namespace dravik::views {

// A heading that splits one panel's rows into groups: "<title> · <count>".
class MakeRoomGroupHeader : public MakeRoomHeading {
    Q_OBJECT
public:
    MakeRoomGroupHeader(const QString& text, QWidget* parent = nullptr);
};

// One plan panel: a tinted header band (title, optional subtitle, trailing
// control) above a divider and the rows, on a glass panel clipped to its
// rounded corners. The page fills rowsLayout() and keeps the rows.
class MakeRoomItemSection : public QWidget {
    Q_OBJECT
public:
    MakeRoomItemSection(QWidget* parent = nullptr);
    // `trailing` (may be nullptr) replaces the previous one, which is deleted.
    void setHeader(const std::string& title, const std::string& subtitle, QWidget* trailing);
    QVBoxLayout* rowsLayout() const { return m_rows; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_band;
    MakeRoomHeading* m_title;
    DesignLabel* m_subtitle;
    QWidget* m_trailing = nullptr;
    QVBoxLayout* m_rows;
};

}  // namespace dravik::views
