#pragma once

#include <QLayout>

namespace dravik {

// Lays one page's content out in the page column: at most 1180 points wide,
// centred, 36 points from each side; as a page frame also 34 points below
// the top and 30 above the bottom. Pages put it inside their scroll area.
class PageColumnLayout : public QLayout {
    Q_OBJECT
public:
    enum class Margins { column, frame };

    explicit PageColumnLayout(Margins margins, QWidget* parent = nullptr);
    ~PageColumnLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem* takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    int top() const;
    int bottom() const;

    Margins m_margins;
    QLayoutItem* m_item = nullptr;
};

}  // namespace dravik
