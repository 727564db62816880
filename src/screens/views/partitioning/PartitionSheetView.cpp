/*
 * Draws one partitioning sheet from the state its switch holds, and writes the person's edits back
 * into that state. Construction makes the switch, builds the widgets that this kind of sheet
 * needs, and renders them. From then on an edit runs in a loop: a widget's callback changes the
 * state, render() presents it again and updates the widgets in place, and a changed height goes to
 * the slot. The buttons last presented also decide what the keyboard may do. The factory at the
 * end pairs a sheet with its size, its heading and a cancel function that may be called after the
 * widget is gone.
 */
#include "screens/views/partitioning/PartitionSheetView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "design/TXType.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/ConvertSheetView.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

namespace {

// A password field: nothing typed is shown, copied or offered in a menu.
QLineEdit* secureField(const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // This echo mode masks the text and also makes QLineEdit refuse copy and cut; the context menu
    // has to be turned off separately.
    field->setEchoMode(QLineEdit::Password);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setPlaceholderText(label);
    // The placeholder disappears with the first character, so the accessible name is what still
    // tells a screen reader which field this is.
    field->setAccessibleName(label);
    field->setFont(DesignFonts::font(TXType::body));
    return field;
}

// Overwrites a secret before its memory is given back.
void wipeSheetSecret(std::string& secret) {
    // The fill has to come before clear(): clear() only sets the length to zero, and after it
    // begin() to end() would be an empty range with nothing to overwrite.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

// The order of the steps is fixed. The switch must exist before build() and render(), which read
// its state, and m_column before build() appends to it.
PartitionSheetContent::PartitionSheetContent(PartitionSheet sheet, std::shared_ptr<PartitionSheetPort> port,
                                             PartitionSheetFactory::Slot slot, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)) {
    setObjectName(QStringLiteral("partitionSheet"));
    QPointer<PartitionSheetContent> self(this);
    // The close callback carries its own copy of the slot's function and so never touches this
    // widget. The render callback does need the widget, and goes through a QPointer that turns
    // null once the widget is destroyed.
    m_switch = std::make_unique<PartitionSheetSwitch>(
        std::move(sheet), std::move(port),
        [close = m_slot.close] {
            if (close) close();
        },
        [self] {
            if (self) self->render();
        });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kInset, kInset, kInset, kInset);
    m_column->setSpacing(18);
    build();
    render();
    // The render() above ran followHeight() while m_height was still 0, so the slot can hear a
    // resize during construction. The page drops that one, since it has no sheet id yet, and takes
    // the height from the factory's result.
    m_height = preferredHeight();
}

PartitionSheetContent::~PartitionSheetContent() {
    // What was typed sits both in the fields and in the state, so both are emptied.
    // QLineEdit::clear() does not emit textEdited, so the handlers that write the state and render
    // do not run during destruction.
    if (m_passphrase) m_passphrase->clear();
    if (m_repeat) m_repeat->clear();
    // The switch is still alive here, because members are destroyed after this body. For the other
    // kinds of sheet get_if gives null and nothing is done.
    if (auto* state = std::get_if<PassphraseSheet>(&m_switch->state())) {
        wipeSheetSecret(state->passphrase);
        wipeSheetSecret(state->repeated);
    }
}

// Runs once and makes the widgets for the kind of sheet found in the state. The callbacks keep a
// raw pointer `s` into the switch's variant, so the state must stay in place and keep its kind for
// as long as these widgets live. Pointers to widgets that a kind does not use stay null.
void PartitionSheetContent::build() {
    PartitionSheetState& state = m_switch->state();
    m_title = new SheetTitleView(this);
    m_column->addWidget(m_title);

    const auto nameField = [this](const std::string& start, std::function<void(const std::string&)> edited) {
        m_name = new NameFieldView(toQt(start), [this, edited = std::move(edited)](const std::string& typed) {
            // The state is written before the render that reads it; the other way round, the
            // problem line and the buttons would lag one keystroke behind the text.
            edited(typed);
            render();
        }, this);
        m_column->addWidget(m_name);
    };
    const auto picker = [this](std::function<void(NewPartitionFormat)> chosen) {
        m_picker = new FormatPickerView([this, chosen = std::move(chosen)](NewPartitionFormat format) {
            chosen(format);
            render();
        }, this);
        m_column->addWidget(m_picker);
    };
    // A caption and value over a slider in whole megabytes.
    const auto sizeBlock = [this](std::function<void(int)> moved) {
        // A common parent lets the resize sheet hide caption, value and slider in one call, and
        // gives it a layout to add its limits to.
        m_sizeBlock = new QWidget(this);
        auto* block = new QVBoxLayout(m_sizeBlock);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(6);
        auto* row = new QHBoxLayout();
        m_sizeCaption = new DesignLabel({}, TXType::body.withWeight(FontWeight::medium), TXColor::text, m_sizeBlock);
        row->addWidget(m_sizeCaption);
        // The value takes the rest of the row, its text at the trailing end.
        m_sizeValue = new DesignLabel({}, TXType::body.withMonospacedDigits(), TXColor::text, m_sizeBlock);
        m_sizeValue->setObjectName(QStringLiteral("sizeValue"));
        m_sizeValue->setLines(DesignLabel::Lines::single);
        m_sizeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_sizeValue, 1);
        block->addLayout(row);
        m_slider = new QSlider(Qt::Horizontal, m_sizeBlock);
        m_slider->setObjectName(QStringLiteral("sizeSlider"));
        // Steps in the slider's own megabytes: from 5000 an arrow key goes to 5100 and a page key
        // to 6000, as far as the range allows.
        m_slider->setSingleStep(100);
        m_slider->setPageStep(1000);
        // valueChanged also fires when code moves the slider, not just the person. That is why
        // render() blocks the slider's signals while it sets the values.
        connect(m_slider, &QSlider::valueChanged, this, [this, moved = std::move(moved)](int value) {
            moved(value);
            render();
        });
        block->addWidget(m_slider);
        m_column->addWidget(m_sizeBlock);
    };

    if (auto* s = std::get_if<FormatSheet>(&state)) {
        nameField(s->name, [s](const std::string& typed) { s->name = typed; });
        picker([s](NewPartitionFormat format) { s->choose(format); });
    } else if (auto* s = std::get_if<AddPartitionSheet>(&state)) {
        // Each helper appends to the column, so the order of the calls is the order on the sheet:
        // name, size, format.
        nameField(s->name, [s](const std::string& typed) { s->name = typed; });
        sizeBlock([s](int megabytes) { s->megabytes = megabytes; });
        picker([s](NewPartitionFormat format) { s->choose(format); });
    } else if (auto* s = std::get_if<RenameSheet>(&state)) {
        nameField(s->name, [s](const std::string& typed) { s->name = typed; });
    } else if (std::holds_alternative<ConfirmSheet>(state)) {
        m_notes = new SheetNotesView(this);
        m_column->addWidget(m_notes);
    } else if (auto* s = std::get_if<ResizeSheet>(&state)) {
        // The checking row, the failure line and the size block are all made at once, in their
        // final order. render() then shows or hides each, so a result that arrives later needs no
        // new widgets.
        m_checking = partitionSpinnerRow(this, m_checkingText);
        m_column->addWidget(m_checking);
        m_status = new DesignLabel({}, TXType::secondary, TXColor::review, this);
        m_status->setObjectName(QStringLiteral("resizeFailure"));
        m_column->addWidget(m_status);
        sizeBlock([s](int megabytes) { s->choose(megabytes); });
        // Must follow sizeBlock(), which creates the parent used here. As a child of that block,
        // the limits row is hidden and shown with the slider.
        m_limitsRow = new QWidget(m_sizeBlock);
        auto* limits = new QHBoxLayout(m_limitsRow);
        limits->setContentsMargins(0, 0, 0, 0);
        m_smallest = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_limitsRow);
        m_smallest->setLines(DesignLabel::Lines::single);
        limits->addWidget(m_smallest);
        m_largest = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_limitsRow);
        m_largest->setLines(DesignLabel::Lines::single);
        m_largest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The stretch gives this label the rest of the row and its text is right-aligned, so the
        // two limits stand under the two ends of the slider.
        limits->addWidget(m_largest, 1);
        m_sizeBlock->layout()->addWidget(m_limitsRow);
    } else if (auto* s = std::get_if<AddVolumeSheet>(&state)) {
        nameField(s->name, [s](const std::string& typed) { s->name = typed; });
        m_toggle = new QCheckBox(this);
        m_toggle->setFont(DesignFonts::font(TXType::body));
        connect(m_toggle, &QCheckBox::toggled, this, [this, s](bool on) {
            s->caseSensitive = on;
            render();
        });
        m_column->addWidget(m_toggle);
    } else if (auto* s = std::get_if<VolumeNameSheet>(&state)) {
        nameField(s->name, [s](const std::string& typed) { s->name = typed; });
    } else if (auto* s = std::get_if<PassphraseSheet>(&state)) {
        // The labels are read here once and render() does not set them again. Whether there is a
        // repeat label decides for the life of the sheet whether the second field exists; without
        // it m_repeat and m_mismatch stay null.
        const PassphraseSheet::Presentation p = s->present();
        m_passphrase = secureField(toQt(p.passphraseLabel), this);
        m_passphrase->setObjectName(QStringLiteral("passphraseField"));
        connect(m_passphrase, &QLineEdit::textEdited, this, [this, s](const QString& typed) {
            s->passphrase = typed.toStdString();
            render();
        });
        m_column->addWidget(m_passphrase);
        if (p.repeatLabel) {
            auto* repeat = new QWidget(this);
            auto* column = new QVBoxLayout(repeat);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            m_repeat = secureField(toQt(*p.repeatLabel), repeat);
            m_repeat->setObjectName(QStringLiteral("repeatField"));
            connect(m_repeat, &QLineEdit::textEdited, this, [this, s](const QString& typed) {
                s->repeated = typed.toStdString();
                render();
            });
            column->addWidget(m_repeat);
            m_mismatch = new DesignLabel({}, TXType::metadata, TXColor::review, repeat);
            m_mismatch->setObjectName(QStringLiteral("mismatchLine"));
            column->addWidget(m_mismatch);
            m_column->addWidget(repeat);
        }
    }
    m_buttons = new SheetButtonsView([this] { cancel(); }, [this] { confirm(); }, this);
    m_column->addWidget(m_buttons);
}

// Copies the state's presentation into the widgets. The branches match those of build(), so a
// pointer used in a branch was set there for the same kind; a widget added to one must be added to
// the other. Call it after any change to the state, since confirm() and the keyboard go by the
// buttons stored here.
void PartitionSheetContent::render() {
    PartitionSheetState& state = m_switch->state();
    const auto slider = [this](const MegabyteSlider& values) {
        // Without the blocker, a change made here would reach the valueChanged handler, which
        // writes the state and calls render() again from inside this one.
        const QSignalBlocker quiet(m_slider);
        // The range goes first because setValue() clamps to the range in force. A new QSlider
        // spans 0 to 99, so a value of 2000 set first would be cut to 99.
        m_slider->setRange(static_cast<int>(values.minimum), static_cast<int>(values.maximum));
        // The slider shows a value outside its range at the nearer end;
        // that clamped value is never written back.
        m_slider->setValue(static_cast<int>(values.value));
    };
    if (const auto* s = std::get_if<FormatSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        m_name->setPresentation(p.nameField);
        m_picker->setPresentation(p.picker);
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<AddPartitionSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        m_name->setPresentation(p.nameField);
        m_sizeCaption->setText(toQt(p.sizeCaption));
        m_sizeValue->setText(toQt(p.sizeLabel));
        slider(p.slider);
        m_picker->setPresentation(p.picker);
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<RenameSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        m_name->setPresentation(p.nameField);
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<ConfirmSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        if (p.notes) m_notes->setPresentation(*p.notes);
        m_notes->setVisible(p.notes.has_value());
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<ResizeSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        // The three optional parts are handled alike: an absent one is hidden and keeps its old
        // text. A hidden widget takes no room in the layout, so the sheet's height shrinks with
        // it.
        if (p.checking) m_checkingText->setText(toQt(*p.checking));
        m_checking->setVisible(p.checking.has_value());
        if (p.failure) m_status->setText(toQt(*p.failure));
        m_status->setVisible(p.failure.has_value());
        if (p.range) {
            m_sizeCaption->setText(toQt(p.range->caption));
            m_sizeValue->setText(toQt(p.range->value));
            slider(p.range->slider);
            m_smallest->setText(toQt(p.range->smallest));
            partitionKeepWidth(m_smallest);
            m_largest->setText(toQt(p.range->largest));
        }
        m_sizeBlock->setVisible(p.range.has_value());
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<AddVolumeSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        m_name->setPresentation(p.nameField);
        m_toggle->setText(toQt(p.toggle));
        // As with the slider: setChecked() emits toggled when it changes the box, and the handler
        // would render again.
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(s->caseSensitive);
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<VolumeNameSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        m_name->setPresentation(p.nameField);
        m_buttonsShown = p.buttons;
    } else if (const auto* s = std::get_if<PassphraseSheet>(&state)) {
        const auto p = s->present();
        m_title->setPresentation(p.title);
        if (m_mismatch) {
            if (p.mismatch) m_mismatch->setText(toQt(*p.mismatch));
            m_mismatch->setVisible(p.mismatch.has_value());
        }
        m_buttonsShown = p.buttons;
    }
    m_buttons->setPresentation(m_buttonsShown);
    followHeight();
}

int PartitionSheetContent::preferredHeight() const {
    QLayout* column = layout();
    // Changed texts and visibility only mark the layout as outdated until Qt gets to it.
    // Activating it now makes the height below that of the new content.
    column->activate();
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the sheet's real
    // width: 520 less two insets of 28 leaves 464 points for the content.
    return column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth) : column->totalSizeHint().height();
}

void PartitionSheetContent::followHeight() {
    const int height = preferredHeight();
    // Typing that leaves the height alone ends here and does not disturb the host. The new height
    // is stored before the callback, so a render set off by the resize finds it unchanged and
    // stops.
    if (height == m_height) return;
    m_height = height;
    if (m_slot.resize) m_slot.resize(QSize(kWidth, height));
}

QWidget* PartitionSheetContent::heading() const { return m_title->heading(); }

void PartitionSheetContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget becomes visible again; the flag lets the switch
    // hear of the first one only.
    if (m_shownOnce) return;
    m_shownOnce = true;
    m_switch->shown();
}

void PartitionSheetContent::cancel() { m_switch->cancel(); }

void PartitionSheetContent::confirm() {
    // The action button and Return both arrive here, and a disabled action stops both. The check
    // uses the buttons of the last render.
    if (!m_buttonsShown.isEnabled) return;
    m_switch->confirm();
}

void PartitionSheetContent::keyPressEvent(QKeyEvent* event) {
    // Qt has two codes here: Key_Return is the main key and Key_Enter the one on the keypad.
    const SheetKey key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? SheetKey::returnKey
                         : event->key() == Qt::Key_Escape                                 ? SheetKey::escape
                                                                                         : SheetKey::other;
    switch (sheetKeyAction(key, m_buttonsShown)) {
        case SheetKeyAction::cancel: cancel(); break;
        case SheetKeyAction::action: confirm(); break;
        // Returning before accept() leaves the key to the base class, which ignores it so that it
        // travels on to the parent widget.
        case SheetKeyAction::nothing: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

PartitionSheetFactory::Built PartitionSheetView::make(const PartitionSheet& sheet, Slot slot) {
    if (const auto* convert = sheet.as<PartitionSheet::Convert>()) {
        // An empty result has null content, and the page then presents nothing.
        if (!m_conversions) return {};
        auto* content = new ConvertSheetView(m_conversions, convert->segment, std::move(slot));
        QPointer<ConvertSheetView> guard(content);
        return {content, QSize(ConvertSheetView::kWidth, content->preferredHeight()), content->heading(), [guard] {
                    if (guard) guard->controller().cancel();
                }};
    }
    // The content gets its own copy of the sheet, so edits stay in its switch and do not alter the
    // page's value. The returned cancel function is kept by the page's Escape handler, hence the
    // guarded pointer.
    auto* content = new PartitionSheetContent(sheet, m_port, std::move(slot));
    QPointer<PartitionSheetContent> guard(content);
    return {content, QSize(PartitionSheetContent::kWidth, content->preferredHeight()), content->heading(), [guard] {
                if (guard) guard->cancel();
            }};
}

}  // namespace dravik::views
