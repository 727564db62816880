#pragma once

#include <QWidget>

namespace dravik {

// A horizontal rule one point high across its width, in the separator colour
// of the current appearance.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace dravik
