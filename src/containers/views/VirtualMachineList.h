#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/ContainerStoragePort.h"
#include "containers/VirtualMachineRowPresentation.h"

class QVBoxLayout;

namespace dravik {

class DesignLabel;
class Divider;
class SymbolGlyph;
class TessikButton;
class TessikLinkButton;
class VirtualMachineStorageModel;
class Workspace;

// One machine or group of downloaded images: symbol, name cut in the
// middle, a tinted dot and its state, the size, the button that shows it
// in Files and the one that starts its review. The tooltip covers the row.
class VirtualMachineRow : public QWidget {
    Q_OBJECT
public:
    explicit VirtualMachineRow(QWidget* parent = nullptr);

    // Updates only what differs from the row shown.
    void setPresentation(const VirtualMachineRowPresentation& presentation);
    const VirtualMachineRowPresentation& presentation() const { return m_presentation; }

    TessikButton* actionButton() const { return m_action; }
    TessikLinkButton* revealButton() const { return m_reveal; }
    DesignLabel* stateLabel() const { return m_state; }

signals:
    void revealPressed();
    void actionPressed();

private:
    VirtualMachineRowPresentation m_presentation;
    bool m_shown = false;
    SymbolGlyph* m_icon;
    DesignLabel* m_name;
    QWidget* m_dot;
    DesignLabel* m_state;
    DesignLabel* m_size;
    TessikLinkButton* m_reveal;
    TessikButton* m_action;
};

// The machines of one tile, a divider above each (but where the list
// leaves it out above the first). Rows are kept by machine id; a new
// presentation updates only the rows that changed. "Show in Files" goes to
// the workspace; a review goes to the port.
//
// Threads: main thread only. The workspace outlives the list.
class VirtualMachineList : public QWidget {
    Q_OBJECT
public:
    VirtualMachineList(std::shared_ptr<ContainerStoragePort::Machines> machines, Workspace& workspace,
                       QWidget* parent = nullptr);
    // Over the machine model, through the page's port.
    VirtualMachineList(std::shared_ptr<VirtualMachineStorageModel> model, Workspace& workspace,
                       QWidget* parent = nullptr);

    // Shows `machines` (their rows presented as `presentation` says).
    void setMachines(std::vector<VirtualMachineStorage> machines, const VirtualMachineListPresentation& presentation);
    VirtualMachineRow* row(const std::string& machineID) const;
    std::size_t rowCount() const { return m_order.size(); }
    // The dividers shown, for the tests of where they stand.
    int dividerCount() const;

private:
    struct Entry {
        Divider* divider;
        VirtualMachineRow* row;
    };

    std::shared_ptr<ContainerStoragePort::Machines> m_port;
    Workspace& m_workspace;
    QVBoxLayout* m_column;
    std::vector<VirtualMachineStorage> m_machines;
    std::unordered_map<std::string, Entry> m_entries;
    std::vector<std::string> m_order;
};

}  // namespace dravik
