#pragma once

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QSizePolicy>
#include <QString>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"

namespace dravik {

// A label that remembers what it measured. A plan change asks every label
// of the page for its sizes again, at several widths, and shaping the text
// is the cost of that; a panel toggled between two texts asks for both in
// turn. So sizes are kept by text and width while the style stands.
class MakeRoomLabel : public DesignLabel {
public:
    using DesignLabel::DesignLabel;

    int heightForWidth(int width) const override {
        return measured(width, [&] { return QSize(0, DesignLabel::heightForWidth(width)); }).height();
    }
    QSize sizeHint() const override {
        return measured(kSizeHint, [&] { return DesignLabel::sizeHint(); });
    }
    QSize minimumSizeHint() const override {
        return measured(kMinimumSizeHint, [&] { return DesignLabel::minimumSizeHint(); });
    }

private:
    static constexpr int kSizeHint = -1;
    static constexpr int kMinimumSizeHint = -2;
    static constexpr std::size_t kKept = 24;

    // Everything but the text that the sizes depend on.
    struct Style {
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        bool wordWrap = false;
        Qt::Alignment alignment;
        QSizePolicy policy;
        QSize maximum;
        bool operator==(const Style& o) const {
            return margin == o.margin && indent == o.indent && wordWrap == o.wordWrap && alignment == o.alignment &&
                   margins == o.margins && policy == o.policy && maximum == o.maximum && font == o.font;
        }
    };
    struct Size {
        QString text;
        int width = 0;  // or kSizeHint, kMinimumSizeHint
        QSize size;
    };

    template <class Measure>
    QSize measured(int width, Measure measure) const {
        Style now{font(), contentsMargins(), margin(), indent(), wordWrap(), alignment(), sizePolicy(), maximumSize()};
        if (!(now == m_style)) {
            m_style = std::move(now);
            m_sizes.clear();
            m_next = 0;
        }
        const QString shown = text();
        for (const Size& s : m_sizes)
            if (s.width == width && s.text == shown) return s.size;
        Size s{shown, width, measure()};
        const QSize size = s.size;
        if (m_sizes.size() < kKept) {
            m_sizes.push_back(std::move(s));
        } else {
            m_sizes[m_next] = std::move(s);  // the oldest goes
            m_next = (m_next + 1) % kKept;
        }
        return size;
    }

    mutable Style m_style;
    mutable std::vector<Size> m_sizes;
    mutable std::size_t m_next = 0;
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


}  // namespace dravik
