/*
 * Draws the current disk as a button and opens a popup list from which another can be chosen. Data
 * comes from the port: its inputs are turned into one presentation, which paintEvent() draws and
 * fillList() spreads over the rows. A click runs toggleList(), and opening reads the volumes again
 * before the list is filled and shown. A chosen row goes back to the port through selectVolume();
 * the picker does not change its own presentation there, but takes it up at the next refresh().
 */
#include "app/views/StorageVolumePicker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "app/ShellPorts.h"
#include "app/views/StorageVolumeRow.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

namespace {

constexpr double kRadius = 11;
constexpr FontSpec kNameFont{14, FontWeight::semibold};
constexpr FontSpec kDetailFont{11, FontWeight::medium};

// The list's frame: a popup that hides on any click outside it. It is kept
// (and updated) while hidden, so closing and opening it again in one turn
// never races a deferred deletion.
class DiskListFrame : public QFrame {
public:
    // Qt::Popup makes this a window of its own, though the parent still owns it.
    explicit DiskListFrame(QWidget* parent) : QFrame(parent, Qt::Popup) {
        setObjectName("diskList");
        setFixedWidth(StorageVolumePicker::kListWidth);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const DesignContext& context = DesignContext::shared();
        p.fillRect(rect(), context.color(TXColor::surfaceRaised));
        p.setPen(context.color(TXColor::line));
        // The half-pixel inset centres the one-pixel line on whole pixels, so it stays sharp and
        // inside the frame.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

class Divider : public QWidget {
public:
    // The line is one pixel high at y = 4, which leaves four pixels free above and below it.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(10, 4, width() - 20, 1), DesignContext::shared().color(SystemColor::separator));
    }
};

// Long text loses its middle, so the start and the end of a disk's name both stay readable.
void drawLine(QPainter& p, const QString& text, const FontSpec& spec, const QRectF& box, const QColor& color) {
    const QFont font = DesignFonts::font(spec);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, box.width()));
}

}  // namespace

StorageVolumePicker::StorageVolumePicker(std::shared_ptr<VolumePickerPort> port, QWidget* parent)
    : QAbstractButton(parent), m_port(std::move(port)) {
    setObjectName("storageVolumePicker");
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName("Current disk");
    DesignContext::repaintOnChange(this);
    connect(this, &QAbstractButton::clicked, this, &StorageVolumePicker::toggleList);
    refresh();
}

// Deleting null does nothing, which covers a list that was never opened. A deleted list also
// leaves the picker's children, so Qt does not delete it a second time.
StorageVolumePicker::~StorageVolumePicker() { delete m_list; }

// Null also while the list exists but is hidden; callers use this as the test for an open list.
QFrame* StorageVolumePicker::diskList() const { return m_list && m_list->isVisible() ? m_list : nullptr; }

// Takes up the port's present inputs without asking it to read the disks again. A hidden list is
// left alone, as openList() fills it before showing it.
void StorageVolumePicker::refresh() {
    m_presentation = presentVolumePicker(m_port->volumePickerInputs());
    setEnabled(m_presentation.isEnabled);
    setToolTip(QString::fromStdString(m_presentation.toolTip));
    setAccessibleDescription(QString::fromStdString(m_presentation.accessibilityHint));
    if (diskList()) fillList();
    update();
}

QString StorageVolumePicker::accessibleElementValue() const {
    return QString::fromStdString(m_presentation.accessibilityValue);
}

QSize StorageVolumePicker::sizeHint() const { return {244, 52}; }
QSize StorageVolumePicker::minimumSizeHint() const { return {120, 52}; }

void StorageVolumePicker::toggleList() {
    if (diskList()) {
        m_list->close();
        return;
    }
    openList();
}

// The order matters: the volumes are read, then presented, then put into rows, and the list is
// sized before it is placed and shown.
void StorageVolumePicker::openList() {
    if (!isEnabled()) return;
    // The rows name the disks as they are now, as the picker will once one
    // is chosen (that reads them again), not as an earlier reading did.
    m_port->refreshVolumes();
    m_presentation = presentVolumePicker(m_port->volumePickerInputs());
    // Built at the first opening only; later openings reuse the frame and change its rows.
    if (!m_list) {
        m_list = new DiskListFrame(this);
        auto* layout = new QVBoxLayout(m_list);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(2);
        auto* heading = new DesignLabel(QString::fromStdString(m_presentation.listHeading),
                                        FontSpec{11, FontWeight::semibold}, TXColor::secondary, m_list);
        heading->setContentsMargins(10, 4, 10, 4);
        layout->addWidget(heading);
        m_rowsBox = new QWidget(m_list);
        auto* rows = new QVBoxLayout(m_rowsBox);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        layout->addWidget(m_rowsBox);
        layout->addWidget(new Divider(m_list));
        m_refreshRow = new StorageVolumeRow(m_list);
        m_refreshRow->setObjectName("refreshDisks");
        // Reading the disks again keeps the list open; the rows update in place.
        connect(m_refreshRow, &QAbstractButton::clicked, this, [this] { m_port->refreshVolumes(); });
        layout->addWidget(m_refreshRow);
    }
    fillList();
    m_list->adjustSize();
    // A popup is placed in screen coordinates. A picker 52 high puts its list at local y = 56, a
    // gap of 4.
    m_list->move(mapToGlobal(QPoint(0, height() + 4)));
    m_list->show();
}

// Matches the number of row widgets to the presentation, then sets them all, so existing rows are
// reused. Going from three disks to five adds two rows; going back deletes the last two. The list
// must have been built before this is called.
void StorageVolumePicker::fillList() {
    const auto& rows = m_presentation.rows;
    while (m_rows.size() > rows.size()) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < rows.size()) {
        auto* row = new StorageVolumeRow(m_rowsBox);
        // The volume is looked up at the click, because a reused row may by then show a different
        // disk from the one it was made for.
        connect(row, &QAbstractButton::clicked, this, [this, row] { chooseRow(row->presentation().volumeID); });
        m_rowsBox->layout()->addWidget(row);
        m_rows.push_back(row);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) m_rows[i]->setPresentation(rows[i]);
    m_refreshRow->setPresentation(m_presentation.refreshRow);
    m_list->adjustSize();
}

void StorageVolumePicker::chooseRow(const std::string& volumeID) {
    // The list closes first: choosing may publish a notice over the window.
    m_list->close();
    // With the list hidden, a refresh() set off by this call skips fillList(), so the row still
    // handling its click is not deleted under it.
    m_port->selectVolume(volumeID);
}

void StorageVolumePicker::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    const VolumePickerPresentation& pp = m_presentation;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = context.color(TXColor::accentSoft);
    // The opacity scales the colour's own alpha, so 0.5 on a colour with alpha 0.5 gives 0.25. The
    // outline's alpha below is replaced outright.
    fill.setAlphaF(fill.alphaF() * pp.backgroundOpacity);
    QColor outline = pp.outlineInReview ? context.color(TXColor::review) : context.color(SystemColor::label);
    outline.setAlphaF(pp.outlineOpacity);
    DesignPainting::fillRoundedRect(p, bounds, kRadius, fill, outline, 1);

    const double symbolBox = 26;
    const QRectF symbol(10, (height() - symbolBox) / 2, symbolBox, symbolBox);
    SymbolIcon::paint(p, symbol, pp.symbol, 18, context.color(pp.symbolColor));
    const double trailingSide = SymbolIcon::boxSide(10);
    const QRectF trailing(width() - 12 - trailingSide, (height() - trailingSide) / 2, trailingSide, trailingSide);
    SymbolIcon::paint(p, trailing, pp.trailingSymbol, 10, context.color(TXColor::tertiary));

    // The symbol spans x = 10 to 36, so the text starts at 46 and stops 4 before the trailing
    // symbol.
    const double textLeft = symbol.right() + 10;
    // A very narrow picker would give a negative width; it is held at zero.
    const double textWidth = std::max(0.0, trailing.left() - 4 - textLeft);
    const double nameHeight = QFontMetricsF(DesignFonts::font(kNameFont)).height();
    const double detailHeight = QFontMetricsF(DesignFonts::font(kDetailFont)).height();
    // Both lines and the gap of 1 are centred as one block: heights of 17 and 13 in 52 give a top
    // of 10.5.
    const double top = (height() - nameHeight - 1 - detailHeight) / 2;
    drawLine(p, QString::fromStdString(pp.name), kNameFont, QRectF(textLeft, top, textWidth, nameHeight),
             context.color(TXColor::text));
    drawLine(p, QString::fromStdString(pp.detail), kDetailFont,
             QRectF(textLeft, top + nameHeight + 1, textWidth, detailHeight), context.color(pp.detailColor));
}

}  // namespace dravik
