#pragma once

#include <QLayout>
#include <QList>

#include "design/FlowArrangement.h"

namespace dravik {

// Lays its items out in rows that wrap, each item at its ideal size,
// top-aligned, `spacing` apart across and between rows.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    // The items that take room (hidden widgets do not) and their ideal sizes.
    struct Shown {
        std::vector<QLayoutItem*> items;
        std::vector<Size> sizes;
    };
    Shown shown() const;

    FlowArrangement m_arrangement;
    QList<QLayoutItem*> m_items;
};

}  // namespace dravik
