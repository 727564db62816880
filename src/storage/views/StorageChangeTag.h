#pragma once

#include <QAbstractButton>

#include <cstdint>
#include <functional>

#include "storage/OverviewStorageKindLabels.h"
#include "storage/StorageChangeTagPresentation.h"

namespace dravik {

// A signed change of storage in a tinted capsule followed by "since the
// last map". With an action it is a button to the Story that darkens under
// the pointer; without one it is only shown. One accessibility element.
class StorageChangeTag : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // `action` may be empty: a tag that is only shown.
    StorageChangeTag(std::int64_t delta, OverviewStorageColor color, Action action, QWidget* parent = nullptr);

    const StorageChangeTagPresentation& presentation() const { return m_presentation; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double figureWidth() const;
    double captionWidth() const;

    StorageChangeTagPresentation m_presentation;
    OverviewStorageColor m_color;
    Action m_action;
    bool m_hovering = false;
};

}  // namespace dravik
