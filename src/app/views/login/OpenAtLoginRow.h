#pragma once

// The "Open at login" row of Settings: title, detail (the failure in the
// review colour), "Open Login Items" while the desktop has the entry turned
// off, and the switch. Fed by its presentation and callbacks; the status is
// read again every time the row comes on screen.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>

#include "app/login/OpenAtLoginPresentation.h"
#include "core/Observable.h"
#include "design/TXType.h"

class QCheckBox;

namespace dravik {

class DesignLabel;
class TessikLinkButton;

class OpenAtLoginRow : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<OpenAtLoginRowPresentation()> present{};
        std::function<void(bool)> setEnabled{};
        std::function<void()> openLoginItems{};
        std::function<void()> refreshStatus{};
        // Calls `changed` after every change of what present() reads.
        std::function<Observation(std::function<void()> changed)> observe{};
    };

    OpenAtLoginRow(Callbacks callbacks, const FontSpec& titleFont, const FontSpec& detailFont,
                   QWidget* parent = nullptr);

    void apply();
    QCheckBox* toggle() const { return m_switch; }
    TessikLinkButton* openLoginItemsButton() const { return m_openLoginItems; }
    DesignLabel* detailLabel() const { return m_detail; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Callbacks m_callbacks;
    DesignLabel* m_title;
    DesignLabel* m_detail;
    QWidget* m_openLoginItemsSpace;
    TessikLinkButton* m_openLoginItems;
    QCheckBox* m_switch;
    Observation m_observation;
};

}  // namespace dravik
