#pragma once

#include <QWidget>

namespace dravik {

// Stands in for the update notice banner above every page until the
// updates subsystem builds it: shows nothing and takes no space.
class UpdateNoticeSlot final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateNoticeSlot(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("updateNoticeSlot");
        setFixedHeight(0);
        hide();
    }
};

}  // namespace dravik
