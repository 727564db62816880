#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "design/views/SegmentedControlBase.h"

namespace dravik {

// One option of a TXSegmentedControl. (A constructor, not default member
// initialisers: g++ 12 fails on those in a template's braced lists.)
template <class Value>
struct TXSegmentOption {
    TXSegmentOption(Value value, QString title, std::optional<QString> systemImage = std::nullopt,
                    std::optional<QString> accessibilityLabel = std::nullopt)
        : value(std::move(value)),
          title(std::move(title)),
          systemImage(std::move(systemImage)),
          accessibilityLabel(std::move(accessibilityLabel)) {}

    Value value;
    QString title;
    std::optional<QString> systemImage;
    // Read by assistive technologies and shown as the tooltip in place of the title.
    std::optional<QString> accessibilityLabel;
};

// A segmented control over option values of any equality-comparable type.
// The selection lives with the caller: choosing a segment reports its value
// through `onSelect` (also when it is already selected) and the highlight
// slides there with a spring, at once under reduce motion; `setSelection`
// moves it from outside, sliding only when asked to. A selection no option
// has shows no highlight.
template <class Value>
class TXSegmentedControl : public SegmentedControlBase {
public:
    using Option = TXSegmentOption<Value>;

    TXSegmentedControl(std::optional<Value> selection, std::vector<Option> options, const QString& accessibilityLabel,
                       std::function<void(const Value&)> onSelect, QWidget* parent = nullptr)
        : SegmentedControlBase(accessibilityLabel, parent),
          m_options(std::move(options)),
          m_selection(std::move(selection)),
          m_onSelect(std::move(onSelect)) {
        std::vector<SegmentInput> segments;
        for (const Option& option : m_options) {
            segments.push_back(
                {option.title.toStdString(),
                 option.systemImage ? std::optional<std::string>(option.systemImage->toStdString()) : std::nullopt,
                 option.accessibilityLabel ? std::optional<std::string>(option.accessibilityLabel->toStdString())
                                           : std::nullopt});
        }
        setSegments(std::move(segments), selectedIndex());
    }

    const std::optional<Value>& selection() const { return m_selection; }

    void setSelection(std::optional<Value> selection, bool animated = false) {
        m_selection = std::move(selection);
        showSelection(selectedIndex(), animated);
    }

protected:
    void segmentChosen(std::size_t index) override {
        m_selection = m_options.at(index).value;
        showSelection(index, true);
        if (m_onSelect) m_onSelect(m_options.at(index).value);
    }

private:
    std::optional<std::size_t> selectedIndex() const {
        std::vector<Value> values;
        values.reserve(m_options.size());
        for (const Option& option : m_options) values.push_back(option.value);
        return indexOfSelection(values, m_selection);
    }

    std::vector<Option> m_options;
    std::optional<Value> m_selection;
    std::function<void(const Value&)> m_onSelect;
};

}  // namespace dravik
