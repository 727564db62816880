#pragma once

#include <QFont>
#include <QMargins>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"

namespace dravik {

// A label that remembers the heights it measured. A plan change asks every
// wrapped label of the page for its height again, and shaping the text is
// the cost of that: a label whose text, font and width stand measures once.
class MakeRoomLabel : public DesignLabel {
public:
    using DesignLabel::DesignLabel;

    int heightForWidth(int width) const override {
        Measured now{width, text(), font(), contentsMargins(), margin(), indent(), wordWrap(), alignment(), 0};
        for (const auto& measured : m_measured)
            if (measured && measured->sameInputs(now)) return measured->height;
        now.height = DesignLabel::heightForWidth(width);
        m_measured[1] = std::move(m_measured[0]);
        m_measured[0] = std::move(now);
        return m_measured[0]->height;
    }

private:
    struct Measured {
        int width = -1;
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        bool wordWrap = false;
        Qt::Alignment alignment;
        int height = 0;
        bool sameInputs(const Measured& o) const {
            return width == o.width && margin == o.margin && indent == o.indent && wordWrap == o.wordWrap &&
                   alignment == o.alignment && margins == o.margins && text == o.text && font == o.font;
        }
    };
    // Two: a scroll area tries its width with and without the scroll bar.
    mutable std::array<std::optional<Measured>, 2> m_measured;
};

// A plain-text label that assistive technologies read as a heading.
class MakeRoomHeading : public MakeRoomLabel, public AccessibleElement {
    Q_OBJECT
public:
    using MakeRoomLabel::MakeRoomLabel;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// A label assistive technologies skip (a unit beside the field that names it).
class MakeRoomDecorationLabel : public MakeRoomLabel, public AccessibleElement {
    Q_OBJECT
public:
    using MakeRoomLabel::MakeRoomLabel;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
    bool isAccessibilityDecoration() const override { return true; }
};

inline QString makeRoomText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace dravik
