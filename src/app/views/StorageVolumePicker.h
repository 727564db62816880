#pragma once

// The volume picker at the top of the sidebar: the selected volume with its
// free space and kind; a click opens the disk list below it. Locked (with
// a lock symbol) while the model refuses a volume change.
//
// Threads: main thread only.

#include <QAbstractButton>
#include <QFrame>

#include <memory>
#include <vector>

#include "app/VolumePickerPresentation.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class StorageVolumeRow;
class VolumePickerPort;

class StorageVolumePicker : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    static constexpr int kListWidth = 272;

    explicit StorageVolumePicker(std::shared_ptr<VolumePickerPort> port, QWidget* parent = nullptr);
    ~StorageVolumePicker() override;

    // Reads the model again (the list too, in place, when it is open).
    void refresh();
    const VolumePickerPresentation& presentation() const { return m_presentation; }
    // The open disk list; null while closed.
    QFrame* diskList() const;
    void openList();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleList();
    void fillList();
    void chooseRow(const std::string& volumeID);

    std::shared_ptr<VolumePickerPort> m_port;
    VolumePickerPresentation m_presentation;
    QFrame* m_list = nullptr;  // built on first opening, deleted with the picker
    std::vector<StorageVolumeRow*> m_rows;
    StorageVolumeRow* m_refreshRow = nullptr;
    QWidget* m_rowsBox = nullptr;
};

}  // namespace dravik
