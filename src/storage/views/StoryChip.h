#pragma once

#include <QAbstractButton>

namespace dravik {

// A small capsule button beside a Story row: a symbol and a title in the
// deep accent on the soft accent, at its natural size; the capsule is the
// hit area.
class StoryChip : public QAbstractButton {
    Q_OBJECT
public:
    StoryChip(const QString& title, const QString& systemImage, const QString& help, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_systemImage;
};

}  // namespace dravik
