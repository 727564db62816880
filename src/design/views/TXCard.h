#pragma once

#include <QWidget>

namespace dravik {

// A card: its content inset by `padding` on every edge, on a glass panel
// with a corner radius of 14 points.
class TXCard : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    TXCard(QWidget* content, double padding, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};

}  // namespace dravik
