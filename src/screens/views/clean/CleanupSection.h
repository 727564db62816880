#pragma once

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "screens/clean/CleanPagePresentation.h"
#include "screens/views/clean/CleanupGroup.h"

namespace dravik {

// One section of the Clean page ("Safe to clean", "Needs your review"): a
// heading and one glass panel of groups with a divider between groups.
class CleanupSection : public QWidget {
    Q_OBJECT
public:
    CleanupSection(const CleanSectionPresentation& section, CleanupGroup::Handlers handlers,
                   QWidget* parent = nullptr);
    // Same groups in the same order: updates them in place.
    void update(const CleanSectionPresentation& section, const std::set<std::string>& expanded,
                const CleanupGroup::RowContext& context);

    CleanupSectionKind kind() const { return m_kind; }
    const std::vector<CleanupGroup*>& groups() const { return m_groups; }

private:
    CleanupSectionKind m_kind;
    std::vector<CleanupGroup*> m_groups;
};

}  // namespace dravik
