/*
 * Builds two kinds of folder row: one with a size, an optional detail and compress and reveal
 * buttons, the other with a saving and an uncompress button. Each constructor creates its widgets
 * once, puts a marker text in the stored presentation and calls apply(), so the first fill and
 * later updates run through the same code. apply() returns early when the stored presentation
 * matches, and otherwise writes the new values into the existing widgets. The divider is switched
 * from outside, independently of apply().
 */
#include "compression/views/CompressionItemRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/FileIconCache.h"

namespace dravik {
namespace {

using namespace compressviews;

const FontSpec kRowName = TXType::secondary.withWeight(FontWeight::medium);
const FontSpec kRowPath{11, FontWeight::regular};
// Digits of equal width keep the amount from shifting sideways when its figures change.
const FontSpec kRowSize = TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits();
const FontSpec kRowDetail = FontSpec{11, FontWeight::regular}.withMonospacedDigits();

// The folder's icon, 26 points square; a decoration.
QLabel* folderIcon(const std::string& path, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedSize(26, 26);
    icon->setPixmap(FileIconCache::icon(path).pixmap(26, 26));
    icon->setAccessibleName({});
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// The row's body above and the divider, inset 48 points, below it.
QWidget* rowDivider(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = row(box, 0, {48, 0, 0, 0});
    layout->addWidget(new Divider(box));
    return box;
}

// Returns the two stacked labels in one container and hands the labels themselves back through the
// reference parameters, because apply() needs them later for new texts. The container is their Qt
// parent and deletes them, so the row's pointers must not outlive it.
QWidget* nameAndPath(MiddleElidedLabel*& name, MiddleElidedLabel*& path, QWidget* parent) {
    auto* texts = new QWidget(parent);
    auto* layout = column(texts, 2);
    name = new MiddleElidedLabel(kRowName, TXColor::text, texts);
    name->setObjectName(QStringLiteral("compressRowName"));
    path = new MiddleElidedLabel(kRowPath, TXColor::tertiary, texts);
    path->setObjectName(QStringLiteral("compressRowPath"));
    layout->addWidget(name);
    layout->addWidget(path);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return texts;
}

// Both labels carry the same tooltip, so it appears whichever of the two lines the pointer rests
// on.
void showLabel(MiddleElidedLabel* name, MiddleElidedLabel* path, const CompressFolderLabel& label) {
    name->setText(toQt(label.name));
    path->setText(toQt(label.displayPath));
    path->setToolTip(plainToolTip(toQt(label.tooltip)));
    name->setToolTip(plainToolTip(toQt(label.tooltip)));
}

}  // namespace

CompressionItemRow::CompressionItemRow(const CompressionItemRowPresentation& presentation, CompressActionSink sink,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("compressItemRow"));
    auto* outer = column(this, 0);
    auto* body = new QWidget(this);
    auto* layout = row(body, 11, {10, 8, 10, 8});
    m_icon = folderIcon(presentation.path, body);
    layout->addWidget(m_icon);
    // The stretch of 1 gives the texts the spare width. The amounts are fixed to their own width,
    // so in a narrow row it is the name and path that get shortened.
    layout->addWidget(nameAndPath(m_name, m_path, body), 1);
    layout->addSpacing(8);
    auto* right = new QWidget(body);
    auto* rightLayout = column(right, 2);
    m_size = new DesignLabel({}, kRowSize, TXColor::tertiary, right);
    m_size->setObjectName(QStringLiteral("compressRowSize"));
    m_size->setLines(DesignLabel::Lines::single);
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_size->setAlignment(Qt::AlignRight);
    m_detail = new DesignLabel({}, kRowDetail, TXColor::secondary, right);
    m_detail->setObjectName(QStringLiteral("compressRowDetail"));
    m_detail->setLines(DesignLabel::Lines::single);
    m_detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_detail->setAlignment(Qt::AlignRight);
    rightLayout->addWidget(m_size, 0, Qt::AlignRight);
    rightLayout->addWidget(m_detail, 0, Qt::AlignRight);
    layout->addWidget(right);
    // The namespace must be spelled out here, since the plain name would find this class's own
    // getter compressButton(). The button starts empty because the presentation may have no
    // compress action; apply() fills or hides it.
    m_compress = compressviews::compressButton(CompressButtonStyle::smallSecondary, {}, sink, body);
    m_compress->setObjectName(QStringLiteral("compressRowCompress"));
    layout->addWidget(m_compress);
    m_reveal = compressviews::compressButton(CompressButtonStyle::smallIcon, presentation.reveal, sink, body);
    m_reveal->setObjectName(QStringLiteral("compressRowReveal"));
    layout->addWidget(m_reveal);
    outer->addWidget(body);
    m_divider = rowDivider(this);
    outer->addWidget(m_divider);
    m_presentation.path = presentation.path;
    m_presentation.sizeLabel = "\x01";  // anything the first apply() replaces
    apply(presentation);
}

void CompressionItemRow::apply(const CompressionItemRowPresentation& p) {
    if (p == m_presentation) return;
    showLabel(m_name, m_path, p.label);
    m_size->setText(toQt(p.sizeLabel));
    m_size->setColor(p.sizeColor);
    // A hidden label takes no room in the layout, so a row without a detail shows the size alone.
    // Its text is emptied as well, so no old detail stays behind.
    m_detail->setVisible(p.detail.has_value());
    m_detail->setText(toQt(p.detail.value_or("")));
    m_compress->setVisible(p.compress.has_value());
    if (p.compress) applyCompressButton(m_compress, *p.compress);
    applyCompressButton(m_reveal, p.reveal);
    m_presentation = p;
}

// Hides the whole inset box, not just the line in it. The row does not know whether another one
// follows, so its owner has to decide.
void CompressionItemRow::setDividerShown(bool shown) { m_divider->setVisible(shown); }

CompressedFolderRowView::CompressedFolderRowView(const CompressedFolderRowPresentation& presentation,
                                                 CompressActionSink sink, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("compressedFolderRow"));
    auto* outer = column(this, 0);
    auto* body = new QWidget(this);
    auto* layout = row(body, 11, {10, 8, 10, 8});
    layout->addWidget(folderIcon(presentation.path, body));
    layout->addWidget(nameAndPath(m_name, m_path, body), 1);
    layout->addSpacing(8);
    m_saved = new DesignLabel({}, kRowSize, TXColor::text, body);
    m_saved->setLines(DesignLabel::Lines::single);
    m_saved->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_saved);
    m_uncompress = compressviews::compressButton(CompressButtonStyle::smallSecondary, presentation.uncompress, sink, body);
    m_uncompress->setObjectName(QStringLiteral("compressUncompress"));
    layout->addWidget(m_uncompress);
    outer->addWidget(body);
    m_divider = rowDivider(this);
    outer->addWidget(m_divider);
    m_presentation.path = presentation.path;
    // Makes the comparison in apply() fail on the first call, which would otherwise skip the fill
    // for a presentation equal to the stored one.
    m_presentation.saved = "\x01";
    apply(presentation);
}

void CompressedFolderRowView::apply(const CompressedFolderRowPresentation& p) {
    if (p == m_presentation) return;
    showLabel(m_name, m_path, p.label);
    m_saved->setText(toQt(p.saved));
    applyCompressButton(m_uncompress, p.uncompress);
    m_presentation = p;
}

void CompressedFolderRowView::setDividerShown(bool shown) { m_divider->setVisible(shown); }

}  // namespace dravik
