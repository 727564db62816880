#pragma once

// The selected segment's detail under or beside the disk panel's list:
// built from its presentation, rebuilt only when that changed. Every
// button and menu entry hands its PartitionCommand to `act`.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "screens/partitioning/SegmentDetailPresentation.h"

namespace dravik {
class TessikButton;
}

namespace dravik::views {

class SymbolMenuButton;

class SegmentDetail : public QWidget {
    Q_OBJECT
public:
    explicit SegmentDetail(std::function<void(const PartitionCommand&)> act, QWidget* parent = nullptr);

    void setPresentation(SegmentDetailPresentation presentation);
    const std::optional<SegmentDetailPresentation>& presentation() const { return m_presentation; }

    // The action or volume button titled `title`; null when none shows.
    TessikButton* button(const QString& title) const;
    QList<TessikButton*> buttons() const;
    // The menu button of the volume row `id`; null when it has none.
    SymbolMenuButton* volumeMenu(const QString& id) const;

private:
    void build();
    QWidget* commandButton(const PartitionCommand& command);

    std::function<void(const PartitionCommand&)> m_act;
    std::optional<SegmentDetailPresentation> m_presentation;
    QWidget* m_body = nullptr;
};

}  // namespace dravik::views
