#pragma once

// The sheet of custom scan exclusions over the Settings page: folders,
// categories, file types and applications, each pane in a scroll area of
// its own (a pane opens at its top), and a confirmed clear of them all. It
// holds no exclusion of its own: it shows the model's settings and changes
// them only through the model's operations. Its own state (the pane, the
// typed file type and its feedback, the confirmation) lives while it is
// open. Rows and chips are kept by their stored value across changes, so
// removing one entry of a long list touches only that entry.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "screens/settings/ExclusionsPresentation.h"

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class DesignLabel;
class FlowLayout;
class OpenPanel;
class SettingsHeading;
class SettingsPort;
class TessikButton;
template <class Value>
class TXSegmentedControl;

namespace views {
class ExclusionRowWidget;
}

class ExclusionsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 520;

    struct Services {
        std::shared_ptr<AlertPresenting> alerts;  // required
        std::shared_ptr<OpenPanel> openPanel;      // required
        std::function<void()> done;                // closes the sheet
    };

    ExclusionsSheet(std::shared_ptr<SettingsPort> port, Services services, QWidget* parent = nullptr);
    ~ExclusionsSheet() override;

    // Presents the model again now (a change does it on the next turn).
    void render();
    const ExclusionsPresentation& presentation() const { return m_presentation; }
    const ExclusionsState& state() const { return m_state; }
    void showPane(ExclusionPane pane);

    SettingsHeading* heading() const { return m_heading; }
    TessikButton* doneButton() const { return m_done; }
    TXSegmentedControl<ExclusionPane>* picker() const { return m_picker; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TessikButton* clearAllButton() const { return m_clearAll; }
    // What the shown pane holds (null where the pane has none).
    QWidget* emptyBox() const { return m_emptyBox; }
    TessikButton* addButton() const { return m_add; }
    QLineEdit* extensionField() const { return m_field; }
    TessikButton* fieldAddButton() const { return m_fieldAdd; }
    DesignLabel* feedbackLabel() const { return m_feedback; }
    DesignLabel* categoryNote() const { return m_note; }
    QCheckBox* categoryToggle(ScanCategory category) const;
    // The row or chip of a stored entry, by its stored value.
    QWidget* entry(const std::string& key) const;
    // What a row shows at its width now (a long path cut in its middle).
    QString shownLabel(const std::string& key) const;
    std::size_t entryCount() const { return m_entries.size(); }

private:
    ExclusionsPresentation present() const;
    void buildPane();
    void presentPane();
    void presentEntries(const std::vector<ExclusionsPresentation::Row>& entries, bool chips);
    void remove(const std::string& key);
    void addTypedExtension();
    void choose();
    void confirmClearAll();

    std::shared_ptr<SettingsPort> m_port;
    Services m_services;
    ExclusionsState m_state;
    ExclusionsPresentation m_presentation;
    // Before the observations, which request it.
    NextTurnCall m_render{this, [this] { render(); }};
    std::vector<Observation> m_observations;

    SettingsHeading* m_heading;
    TessikButton* m_done;
    TXSegmentedControl<ExclusionPane>* m_picker;
    QVBoxLayout* m_body;
    QScrollArea* m_scroll = nullptr;
    TessikButton* m_clearAll;

    // The shown pane's widgets.
    ExclusionPane m_builtPane = ExclusionPane::folders;
    QWidget* m_emptyBox = nullptr;
    DesignLabel* m_emptyTitle = nullptr;
    DesignLabel* m_emptyDetail = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    FlowLayout* m_chips = nullptr;
    std::map<std::string, views::ExclusionRowWidget*> m_entries;
    std::vector<std::string> m_order;
    std::vector<std::pair<ScanCategory, QCheckBox*>> m_toggles;
    DesignLabel* m_note = nullptr;
    TessikButton* m_add = nullptr;
    QLineEdit* m_field = nullptr;
    TessikButton* m_fieldAdd = nullptr;
    DesignLabel* m_feedback = nullptr;
};

}  // namespace dravik
