#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "containers/ContainerStoragePagePresentation.h"
#include "containers/ContainerStoragePort.h"

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVBoxLayout;

namespace dravik {

class ContainerAnalysisView;
class DesignLabel;
class VirtualMachineList;
class Workspace;

namespace views {
class ContainerProgressBlock;
class ContainerDimmableBox;
}  // namespace views

// The shown tile's detail: for the selected engine its state message and
// buttons, its notices, and its progress or analysis (dimmed under a
// floating progress card while work with a status runs over it); for every
// tile its machines.
//
// Threads: main thread only. The workspace outlives the pane.
class ContainerDetailPane : public QWidget {
    Q_OBJECT
public:
    ContainerDetailPane(std::shared_ptr<ContainerStoragePort::Machines> machines, Workspace& workspace,
                        QWidget* parent = nullptr);

    void setPresentation(const ContainerDetailPanePresentation& presentation);
    const ContainerDetailPanePresentation& presentation() const { return m_presentation; }

    ContainerAnalysisView* analysis() const { return m_analysis; }
    VirtualMachineList* machineList() const { return m_machines; }
    QWidget* header() const { return m_header; }
    DesignLabel* message() const { return m_message; }
    const std::vector<QWidget*>& buttons() const { return m_buttonWidgets; }
    const std::vector<QWidget*>& notices() const { return m_noticeWidgets; }
    QWidget* progressCard() const;
    QWidget* progressBlock() const;
    // The box that dims the analysis; hidden from assistive technologies while dimmed.
    QWidget* analysisBox() const;

signals:
    void acted(const dravik::ContainerPageAction& action);
    void analysisActed(const dravik::ContainerAnalysisAction& action, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setButtons(const std::vector<ContainerPageButton>& buttons);
    void setNotices(const std::vector<ContainerPageNotice>& notices);
    void setDimmed(bool dimmed);
    void placeCard();

    ContainerDetailPanePresentation m_presentation;
    bool m_shown = false;
    QWidget* m_header;
    DesignLabel* m_message;
    QHBoxLayout* m_buttons;
    std::vector<QWidget*> m_buttonWidgets;
    QWidget* m_noticesBox;
    QVBoxLayout* m_notices;
    std::vector<QWidget*> m_noticeWidgets;
    views::ContainerProgressBlock* m_progress;
    QWidget* m_body;
    views::ContainerDimmableBox* m_dimmable;
    ContainerAnalysisView* m_analysis;
    QGraphicsOpacityEffect* m_analysisOpacity;
    QWidget* m_card;
    views::ContainerProgressBlock* m_cardProgress;
    QGraphicsOpacityEffect* m_cardOpacity;
    VirtualMachineList* m_machines;
};

}  // namespace dravik
