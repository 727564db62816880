#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/Observable.h"
#include "diskmap/DiskMapBrowserColumnPresentation.h"
#include "diskmap/DiskMapBrowserRowPresentation.h"
#include "diskmap/DiskMapHeldFilePresentation.h"
#include "diskmap/DiskMapHoverState.h"

class QListView;
class QMenu;
class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class DiskMapBrowserRowDelegate;
class DiskMapBrowserRowModel;

// One column of the map's browser: a 36-point header (title or back
// control, size, Uninstall…, measure again, Empty Trash), a divider, and
// the node's children as a list of rows, or a panel in place of the list
// (the held-file prompt, protected space, mapping, nothing inside). It lays
// out and draws what the column's presentations decide and turns clicks,
// hovers and menus into calls of its inputs.
//
// Threads: main thread only. The hover state outlives the column; the
// inputs' pointers stay valid until the next setInputs (the browser keeps
// their presentation alive).
class DiskMapBrowserColumn : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const DiskMapNode&)> open;
        std::function<void(const std::vector<ScanCandidate>&, bool)> setSelection;
        std::function<void()> back;  // the back control's action
        std::function<AlertPresenting&()> alerts;
    };

    DiskMapBrowserColumn(DiskMapHoverState& hoverState, QWidget* parent = nullptr);
    ~DiskMapBrowserColumn() override;

    void setInputs(DiskMapBrowserColumnInputs inputs, Callbacks callbacks);
    const DiskMapBrowserColumnInputs& inputs() const { return m_inputs; }
    const DiskMapNode& node() const { return *m_inputs.node; }

    const DiskMapColumnHeaderPresentation& header() const { return m_header; }
    const DiskMapColumnContent& content() const { return m_content; }
    DiskMapBrowserRowPresentation presentRow(const DiskMapNode& node) const;

    // The list of rows; null while a panel shows.
    QListView* list() const { return m_list; }
    DiskMapBrowserRowModel* rowModel() const { return m_model; }
    DiskMapBrowserRowDelegate* rowDelegate() const { return m_delegate; }
    QWidget* headerRow() const { return m_headerRow; }
    QWidget* panel() const { return m_panel; }

    // The hover flag a painted row follows (false for rows never painted).
    bool isRowHovered(const std::string& id) const {
        auto found = m_rowHover.find(id);
        return found != m_rowHover.end() && found->second.first;
    }
    // What a click at `pos` in a row does (as a press in the list would).
    void clickRow(int row, QPoint pos);
    // The context menu of a row, for the list's request or a test.
    std::unique_ptr<QMenu> contextMenu(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildContent();
    QWidget* buildHeldPrompt(const HeldFile& file);
    QWidget* buildPanel(const DiskMapColumnPanelTexts& texts, QWidget* action);
    QWidget* buildMeasureButton(const std::string& title, bool isPrimary);
    QWidget* buildMeasureAgainButton();
    void confirmEmptyTrash();
    void confirmForceQuit(const HeldFile& file);
    void pointerAt(QPoint viewportPos);
    bool isHovered(const DiskMapNode& node) const;
    void repaintRow(const std::string& id);

    DiskMapHoverState& m_hoverState;
    DiskMapBrowserColumnInputs m_inputs;
    Callbacks m_callbacks;
    DiskMapColumnHeaderPresentation m_header;
    DiskMapColumnContent m_content;
    bool m_vibrant = false;

    QVBoxLayout* m_stack;
    QWidget* m_headerRow = nullptr;
    QWidget* m_panel = nullptr;
    QListView* m_list = nullptr;
    DiskMapBrowserRowModel* m_model = nullptr;
    DiskMapBrowserRowDelegate* m_delegate = nullptr;
    std::optional<DiskMapColumnContent::Kind> m_builtKind;
    // The rows that have been painted observe their own hover flag, so a
    // move of the pointer repaints only the rows whose flag flips.
    mutable std::map<std::string, std::pair<bool, Observation>> m_rowHover;
    std::optional<std::string> m_pointerRowID;
};

}  // namespace dravik
