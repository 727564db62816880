#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/ContainerAnalysisPresentation.h"
#include "design/views/DesignAccessibility.h"

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace dravik {

class ContainerDiskBreakdownBar;
class DesignLabel;
class TessikLinkButton;

// The chevron of a row that opens a list: it points right while the list
// is closed and turns a quarter, without animation, to point down while
// it is open. Its label says what a press does.
class ContainerListToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit ContainerListToggle(QWidget* parent = nullptr);
    void setOpen(bool open, const QString& label);
    bool isOpen() const { return m_open; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_open = false;
};

// One row of the analysis: a checkbox row (the checkbox, the title cut in
// the middle when too long, the qualifier, an optional list toggle and the
// size) or a row of what stays (a hidden checkbox keeps the titles in
// line; the whole row is one element). A divider above; the help as the
// row's tooltip.
class ContainerAnalysisRowView : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ContainerAnalysisRowView(ContainerAnalysisRow::Shape shape, QWidget* parent = nullptr);

    // Updates only what differs from the row shown.
    void setRow(const ContainerAnalysisRow& row);
    const ContainerAnalysisRow& row() const { return m_row; }

    QCheckBox* checkBox() const { return m_check; }
    ContainerListToggle* listToggle() const { return m_toggle; }
    DesignLabel* titleLabel() const { return m_title; }
    QWidget* list() const { return m_list; }

    QAccessible::Role accessibleElementRole() const override;
    bool combinesAccessibleChildren() const override { return m_row.shape == ContainerAnalysisRow::Shape::kept; }

signals:
    void acted(const dravik::ContainerAnalysisAction& action, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setContent(const ContainerAnalysisRowContent& content);
    void setList(const std::vector<ContainerAnalysisImageLine>& lines);

    ContainerAnalysisRow m_row;
    bool m_shown = false;
    QHBoxLayout* m_line = nullptr;
    QCheckBox* m_check = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_qualifier = nullptr;
    ContainerListToggle* m_toggle = nullptr;
    DesignLabel* m_size = nullptr;
    QWidget* m_list = nullptr;
};

// A section: its header (legend dot, title, size; one heading element),
// its rows, the part's help in words, and the Volumes section's button
// that shows more volumes or fewer.
class ContainerAnalysisSectionView : public QWidget {
    Q_OBJECT
public:
    explicit ContainerAnalysisSectionView(ContainerDiskBreakdown::Kind kind, QWidget* parent = nullptr);

    void setSection(const ContainerAnalysisSection& section);
    QWidget* header() const { return m_header; }
    TessikLinkButton* moreButton() const { return m_more; }
    DesignLabel* helpText() const { return m_help; }
    ContainerAnalysisRowView* row(const std::string& id) const;
    // The row views in the order shown.
    std::vector<ContainerAnalysisRowView*> rows() const;

signals:
    void acted(const dravik::ContainerAnalysisAction& action, bool on);

private:
    ContainerAnalysisSection m_section;
    bool m_shown = false;
    QWidget* m_header;
    DesignLabel* m_title;
    DesignLabel* m_headerSize;
    QVBoxLayout* m_rowsLayout;
    std::unordered_map<std::string, ContainerAnalysisRowView*> m_rows;
    std::vector<std::string> m_order;
    DesignLabel* m_help;
    QWidget* m_moreBox;
    TessikLinkButton* m_more;
};

// An engine's analysis: the breakdown bar, the sections in one or two
// columns, and the problems the analysis met. It lays out a presentation
// and turns presses into actions; the page performs them and presents
// again. Sections and rows are kept by id across presentations, so a tick
// updates one checkbox and nothing is rebuilt.
//
// Threads: main thread only.
class ContainerAnalysisView : public QWidget {
    Q_OBJECT
public:
    explicit ContainerAnalysisView(QWidget* parent = nullptr);

    void setPresentation(const ContainerAnalysisPresentation& presentation);
    const ContainerAnalysisPresentation& presentation() const { return m_presentation; }

    ContainerDiskBreakdownBar* bar() const { return m_bar; }
    DesignLabel* emptyLabel() const { return m_empty; }
    ContainerAnalysisSectionView* section(ContainerDiskBreakdown::Kind kind) const;
    ContainerAnalysisRowView* row(const std::string& id) const;
    // The number of columns the sections stand in.
    int columnCount() const;
    QWidget* issues() const { return m_issues; }

signals:
    void acted(const dravik::ContainerAnalysisAction& action, bool on);

private:
    void layOutSections(const ContainerAnalysisPresentation& presentation);
    void setIssues(const std::vector<std::string>& issues);

    ContainerAnalysisPresentation m_presentation;
    bool m_shown = false;
    ContainerDiskBreakdownBar* m_bar;
    DesignLabel* m_empty;
    QWidget* m_columnsBox;
    std::vector<QWidget*> m_columns;
    std::vector<QVBoxLayout*> m_columnLayouts;
    std::map<ContainerDiskBreakdown::Kind, ContainerAnalysisSectionView*> m_sections;
    std::vector<std::vector<ContainerDiskBreakdown::Kind>> m_arrangement;
    QWidget* m_issues;
    QVBoxLayout* m_issuesLayout;
};

}  // namespace dravik
