#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "containers/PastCleanupsPresentation.h"

class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class DisclosureGroup;
class TessikButton;

// The foot of the Containers & VMs page: "Past cleanups", closed at first,
// holding the container card (with "Clear receipts…") and the machine
// card; each container receipt's "Cleanup details" open and close on their
// own. Clearing asks first, through the alerts, and then calls `clear`.
//
// Threads: main thread only.
class PastCleanups : public QWidget {
    Q_OBJECT
public:
    // `alerts`: where the confirmation shows (a message box over the window
    // when null); `clear`: what clearing does once confirmed.
    PastCleanups(std::shared_ptr<AlertPresenting> alerts, std::function<void()> clear, QWidget* parent = nullptr);

    // Hidden when there is nothing to list.
    void setPresentation(const std::optional<PastCleanupsPresentation>& presentation);
    DisclosureGroup* group() const { return m_group; }
    TessikButton* clearButton() const { return m_clear; }
    QWidget* containerCard() const { return m_containerCard; }
    QWidget* machineCard() const { return m_machineCard; }
    // A container receipt's "Cleanup details", by receipt id.
    DisclosureGroup* details(const std::string& receiptID) const;

private:
    void confirmClear();
    void fillContainers(const PastCleanupsPresentation::Containers& card);
    void fillMachines(const PastCleanupsPresentation::Machines& card);

    std::shared_ptr<AlertPresenting> m_alerts;
    std::function<void()> m_clearAction;
    std::optional<PastCleanupsPresentation> m_presentation;
    bool m_shown = false;
    bool m_asking = false;
    DisclosureGroup* m_group;
    QWidget* m_containerCard;
    QVBoxLayout* m_containerRows;
    TessikButton* m_clear;
    QWidget* m_machineCard;
    QVBoxLayout* m_machineRows;
    std::map<std::string, DisclosureGroup*> m_details;
};

}  // namespace dravik
