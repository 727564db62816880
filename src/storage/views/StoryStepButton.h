#pragma once

#include <QAbstractButton>

namespace dravik {

// A round step button of the Story timeline: a symbol on a faint raised
// circle, the circle being the hit area. Disabled, it is drawn at 0.35
// opacity and ignores clicks. Its label is its help text and accessible name.
class StoryStepButton : public QAbstractButton {
    Q_OBJECT
public:
    StoryStepButton(const QString& systemImage, const QString& label, bool isDisabled, QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    double opacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_systemImage;
};

}  // namespace dravik
