#pragma once

#include <QWidget>

#include "core/AppSection.h"

namespace dravik {

// Stands in for a page whose subsystem has not built it yet: the page's
// header and an empty state saying so.
class UnbuiltPage final : public QWidget {
    Q_OBJECT
public:
    explicit UnbuiltPage(AppSection section, QWidget* parent = nullptr);
    AppSection section() const { return m_section; }

private:
    AppSection m_section;
};

}  // namespace dravik
