/*
 * Builds the cards of the compression page and refills them from presentation values.
 * makeCompressCard picks a view class by the variant's alternative, lets its constructor lay out
 * the widgets mostly without text, and then calls apply, which fills them in. Later calls to apply
 * must carry the same alternative, because each view reads it with std::get, which throws on
 * another. Views with a fixed set of widgets update them in place, those with a varying number of
 * lines rebuild only on a difference, and lists of paths reuse their row widgets. Button presses
 * leave through the action sink handed down at construction.
 */
#include "compression/views/CompressCards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <map>

#include "compression/views/CompressionComparison.h"
#include "compression/views/CompressionItemRow.h"
#include "design/views/ActivityProgressBar.h"
#include "design/views/Divider.h"
#include "design/views/EmptyState.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {

using namespace compressviews;

// Rows kept by path, stacked in the order of the last presentation; each
// but the last shows its divider.
template <class Row>
class CompressRowList {
public:
    // The layout must already sit on a widget: rows are created without a parent and get that
    // widget as their parent, and so their owner, when they are added.
    CompressRowList(QVBoxLayout* layout, CompressActionSink sink) : m_layout(layout), m_sink(std::move(sink)) {}

    // Matches rows by path, so a row that stays keeps its widget and whatever state it holds.
    // Going from a, b, c to c, a, d reuses c and a, creates d, deletes b and lays the three out
    // again. Paths must be distinct within one call, since the maps hold one row per path.
    template <class Presentation>
    void apply(const std::vector<Presentation>& rows) {
        std::map<std::string, Row*> kept;
        std::vector<Row*> order;
        order.reserve(rows.size());
        for (const auto& presentation : rows) {
            Row* row = nullptr;
            if (auto it = m_rows.find(presentation.path); it != m_rows.end()) {
                row = it->second;
                // Taking each reused row out of the old map means that what is left after the loop
                // is exactly the rows to delete.
                m_rows.erase(it);
                row->apply(presentation);
            } else {
                // New rows are created while the old ones still exist, so none can get the address
                // of a row about to be deleted. m_order still holds those old addresses, and the
                // comparison further down therefore notices every new row.
                row = new Row(presentation, m_sink);
            }
            kept[presentation.path] = row;
            order.push_back(row);
        }
        // A deleted row leaves the layout by itself.
        for (auto& [path, gone] : m_rows) delete gone;
        m_rows = std::move(kept);
        // Only pointers are compared here, as m_order may name rows just deleted. An unchanged
        // order skips the relayout; a removal alone already makes the lists differ in length.
        if (order != m_order) {
            // All rows are taken out before any is added, so the layout ends up in the new order.
            // removeWidget neither deletes nor hides a row, and does nothing for a new one that is
            // not in the layout yet.
            for (Row* row : order) m_layout->removeWidget(row);
            for (Row* row : order) m_layout->addWidget(row);
            m_order = std::move(order);
        }
        // Runs on every call, because the row that was last may now have one below it: after a, b
        // becomes a, b, c, row b needs its divider and c goes without.
        for (std::size_t i = 0; i < m_order.size(); ++i) m_order[i]->setDividerShown(i + 1 < m_order.size());
    }

    // Rows from top to bottom. The reference stays valid, but the next apply may delete rows it
    // names and replace its contents.
    const std::vector<Row*>& rows() const { return m_order; }

private:
    QVBoxLayout* m_layout;
    CompressActionSink m_sink;
    // Lookup by path; holds the same rows as m_order between calls.
    std::map<std::string, Row*> m_rows;
    std::vector<Row*> m_order;
};

namespace {

const FontSpec kCardHeadline{30, FontWeight::semibold, true};
const FontSpec kCardTitle = TXType::rowTitle.withWeight(FontWeight::semibold);
// Digits of equal width keep a total from shifting sideways as its number changes.
const FontSpec kCardTotal = TXType::rowTitle.withWeight(FontWeight::semibold).withMonospacedDigits();
const FontSpec kCardLink = TXType::metadata.withWeight(FontWeight::medium);
const FontSpec kCardLinkSecondary = TXType::secondary.withWeight(FontWeight::medium);

// A card's content on the glass panel, `padding` inside it.
QWidget* cardContent(CompressCard* card, double padding) {
    // The card's own layout holds just the panel, so call this once per card. Callers put their
    // layout on the returned widget, not on the card.
    auto* content = new QWidget;
    auto* panel = new TXCard(content, padding, card);
    column(card, 0)->addWidget(panel);
    return content;
}

DesignLabel* wrapping(const FontSpec& font, TXColor color, QWidget* parent) {
    auto* label = new DesignLabel({}, font, color, parent);
    label->setLines(DesignLabel::Lines::wrap);
    return label;
}

// The Preferred width lets the label shrink when space is short. Callers whose text must keep its
// full width, such as totals, set a Fixed policy afterwards.
DesignLabel* oneLine(const FontSpec& font, TXColor color, QWidget* parent) {
    auto* label = new DesignLabel({}, font, color, parent);
    label->setLines(DesignLabel::Lines::single);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

// The cast is unchecked and relies on the link style giving a TessikLinkButton; another style must
// not be passed here. The title and action stay empty until applyCompressButton sets them.
QAbstractButton* linkButton(const FontSpec& font, CompressActionSink sink, QWidget* parent) {
    auto* button = compressviews::compressButton(CompressButtonStyle::link, {}, std::move(sink), parent);
    static_cast<TessikLinkButton*>(button)->setFontSpec(font);
    return button;
}

// A kind's symbol in the deep accent on its soft tile; a decoration.
SymbolTile* kindTile(const std::string& symbol, double side, double radius, double symbolSize, QWidget* parent) {
    SymbolTile::Style style;
    style.side = side;
    style.cornerRadius = radius;
    style.symbolSize = symbolSize;
    style.tint = TXColor::accentDeep;
    style.fill = TXColor::accentSoft;
    return new SymbolTile(toQt(symbol), style, parent);
}

void showProgress(ActivityProgressBar* bar, const CompressProgress& progress) {
    bar->setAccessibleName(toQt(progress.accessibleName));
    // A total of zero, as before any work is known, gives a fraction of 0 instead of a division by
    // zero.
    bar->setProgress(progress.total > 0 ? progress.value / progress.total : 0, toQt(progress.valueText));
}

// A row of text that wraps, a flexible space and a trailing button.
struct NoteRow {
    DesignLabel* note;
    QAbstractButton* button;
};

// The stretch of 1 gives the note all spare width, so it wraps before the button is squeezed. Both
// parts come back empty for the card's apply to fill.
NoteRow noteRow(QWidget* box, CompressButtonStyle style, const CompressActionSink& sink) {
    auto* layout = row(box, 16, {20, 12, 20, 12});
    NoteRow r{wrapping(TXType::metadata, TXColor::secondary, box), nullptr};
    layout->addWidget(r.note, 1);
    layout->addSpacing(8);
    r.button = compressviews::compressButton(style, {}, sink, box);
    layout->addWidget(r.button, 0, Qt::AlignVCenter);
    return r;
}

// Heading, subtitle and comparison above a divider, with a note and the estimate button below it.
// No part is optional, so apply overwrites every text without comparing it with the last card.
class IntroductionCardView final : public CompressCard {
public:
    IntroductionCardView(CompressActionSink sink, QWidget* parent) : CompressCard(parent) {
        setObjectName(QStringLiteral("compressIntroduction"));
        auto* content = cardContent(this, 0);
        auto* stack = column(content, 0);
        auto* top = new QWidget(content);
        auto* topLayout = column(top, 16, {20, 20, 20, 20});
        auto* heading = new QWidget(top);
        auto* headingLayout = column(heading, 6);
        m_headline = new CompressHeading({}, FontSpec{30, FontWeight::semibold}, heading);
        m_subtitle = wrapping(TXType::secondary, TXColor::secondary, heading);
        headingLayout->addWidget(m_headline);
        headingLayout->addWidget(m_subtitle);
        topLayout->addWidget(heading);
        m_comparison = new CompressionComparison(top);
        topLayout->addWidget(m_comparison);
        stack->addWidget(top);
        stack->addWidget(new Divider(content));
        auto* bottom = new QWidget(content);
        m_bottom = noteRow(bottom, CompressButtonStyle::primary, sink);
        m_bottom.button->setObjectName(QStringLiteral("compressEstimateSavings"));
        stack->addWidget(bottom);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressIntroductionCard>(card);
        m_headline->setHeading(toQt(c.headline));
        m_subtitle->setText(toQt(c.subtitle));
        m_comparison->apply(c.comparison);
        m_bottom.note->setText(toQt(c.note));
        applyCompressButton(m_bottom.button, c.estimate);
    }

private:
    CompressHeading* m_headline;
    DesignLabel* m_subtitle;
    CompressionComparison* m_comparison;
    NoteRow m_bottom;
};

// Tiles in as many columns of at least 200 points as the width holds.
class CheckedKindsGrid final : public QWidget {
public:
    explicit CheckedKindsGrid(QWidget* parent) : QWidget(parent) {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(16, 16, 16, 16);
        m_grid->setHorizontalSpacing(14);
        m_grid->setVerticalSpacing(14);
    }

    // Equal kinds return early, so a repeated presentation neither recreates tiles nor relays the
    // grid. Otherwise all tiles are replaced, since they are not matched one by one.
    void setKinds(const std::vector<CompressCheckedKind>& kinds) {
        if (kinds == m_kinds) return;
        m_kinds = kinds;
        for (QWidget* tile : m_tiles) delete tile;
        m_tiles.clear();
        for (const auto& kind : kinds) {
            auto* tile = new QWidget(this);
            auto* layout = row(tile, 10);
            layout->addWidget(kindTile(kind.symbol, 32, 8, 14, tile));
            auto* title = oneLine(TXType::secondary.withWeight(FontWeight::medium), TXColor::text, tile);
            title->setText(toQt(kind.title));
            layout->addWidget(title, 1);
            m_tiles.push_back(tile);
        }
        // Zero stands for "not arranged", so arrange cannot take its early return for an unchanged
        // column count and places the new tiles.
        m_columns = 0;
        // The width may still be provisional before the first layout; resizeEvent arranges again
        // once the real one is known.
        arrange(width());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    // Places the tiles for a given outer width, and does nothing while the column count stays the
    // same, which keeps most steps of a window resize cheap. The 32 is the left and right margin
    // of 16 each, and 14 is the horizontal spacing set in the constructor. At a width of 672 the
    // inside is 640: three tiles need 3 * 200 + 2 * 14 = 628, while four would need 842.
    void arrange(int width) {
        const int columns = compressGridColumns(width - 32, 200, 14);
        if (columns == m_columns) return;
        m_columns = columns;
        // Each tile leaves its old cell first, so none is held by two cells of the grid.
        for (QWidget* tile : m_tiles) m_grid->removeWidget(tile);
        // Fills row by row: with three columns, the tile at index 4 goes to row 1, column 1.
        for (std::size_t i = 0; i < m_tiles.size(); ++i)
            m_grid->addWidget(m_tiles[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        // QGridLayout remembers columns it no longer uses. Going from four columns to three,
        // column 3 must drop back to stretch 0, or it would keep a share of the width. The loop
        // covers six columns, so a larger count would need a higher bound here.
        for (int c = 0; c < 6; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    }

    QGridLayout* m_grid;
    // The kinds the present tiles were built from; compared in setKinds.
    std::vector<CompressCheckedKind> m_kinds;
    std::vector<QWidget*> m_tiles;
    int m_columns = 0;
};

// Title and note above the grid of kinds. It takes no sink because nothing in it can be pressed.
class CheckedKindsCardView final : public CompressCard {
public:
    explicit CheckedKindsCardView(QWidget* parent) : CompressCard(parent) {
        setObjectName(QStringLiteral("compressCheckedKinds"));
        auto* content = cardContent(this, 0);
        auto* stack = column(content, 0);
        auto* top = new QWidget(content);
        auto* topLayout = column(top, 3, {16, 16, 16, 16});
        m_title = new CompressHeading({}, kCardTitle, top);
        m_note = wrapping(TXType::metadata, TXColor::secondary, top);
        topLayout->addWidget(m_title);
        topLayout->addWidget(m_note);
        stack->addWidget(top);
        stack->addWidget(new Divider(content));
        m_grid = new CheckedKindsGrid(content);
        stack->addWidget(m_grid);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressCheckedKindsCard>(card);
        m_title->setHeading(toQt(c.title));
        m_note->setText(toQt(c.note));
        m_grid->setKinds(c.kinds);
    }

private:
    CompressHeading* m_title;
    DesignLabel* m_note;
    CheckedKindsGrid* m_grid;
};

// The headline and its detail, read as one element.
class SummaryHeadline final : public QWidget, public AccessibleElement {
public:
    explicit SummaryHeadline(QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 10);
        m_headline = oneLine(kCardHeadline, TXColor::text, this);
        m_headline->setObjectName(QStringLiteral("compressHeadline"));
        // The headline keeps its full width on one line, and the detail beside it takes the rest
        // and wraps.
        m_headline->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        m_detail = wrapping(TXType::secondary, TXColor::secondary, this);
        m_detail->setObjectName(QStringLiteral("compressHeadlineDetail"));
        // Aligning baselines lets the large headline and the smaller detail read as one line of
        // text.
        layout->addWidget(m_headline, 0, Qt::AlignBaseline);
        layout->addWidget(m_detail, 1, Qt::AlignBaseline);
    }
    // Sets both labels and joins them with a space into the accessible name of this widget, which
    // reports itself as static text. Going through here keeps the name in step with what is shown.
    void set(const QString& headline, const QString& detail) {
        m_headline->setText(headline);
        m_detail->setText(detail);
        setAccessibleName(headline + QLatin1Char(' ') + detail);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

private:
    DesignLabel* m_headline;
    DesignLabel* m_detail;
};

// The comparison, the progress bar and the button are optional. They are created once and hidden
// when the card lacks them, so one widget can follow the estimate through its stages without being
// rebuilt.
class SummaryCardView final : public CompressCard {
public:
    SummaryCardView(CompressActionSink sink, QWidget* parent) : CompressCard(parent) {
        setObjectName(QStringLiteral("compressSummary"));
        auto* content = cardContent(this, 0);
        auto* stack = column(content, 0);
        auto* top = new QWidget(content);
        auto* topLayout = column(top, 16, {20, 20, 20, 20});
        m_headline = new SummaryHeadline(top);
        topLayout->addWidget(m_headline);
        m_comparison = new CompressionComparison(top);
        topLayout->addWidget(m_comparison);
        m_progress = new ActivityProgressBar(top);
        m_progress->setObjectName(QStringLiteral("compressEstimateProgress"));
        topLayout->addWidget(m_progress);
        stack->addWidget(top);
        stack->addWidget(new Divider(content));
        auto* bottom = new QWidget(content);
        // The last use of the sink in this constructor, so it can be moved.
        m_bottom = noteRow(bottom, CompressButtonStyle::primary, std::move(sink));
        m_bottom.button->setObjectName(QStringLiteral("compressAll"));
        stack->addWidget(bottom);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressSummaryCard>(card);
        // Plain text: a headline that counts up would lag the estimate.
        m_headline->set(toQt(c.headline), toQt(c.detail));
        // A hidden part keeps its last content, which does no harm because it is filled again
        // whenever it is shown. The layout gives hidden widgets no room.
        m_comparison->setVisible(c.comparison.has_value());
        if (c.comparison) m_comparison->apply(*c.comparison);
        m_progress->setVisible(c.progress.has_value());
        if (c.progress) showProgress(m_progress, *c.progress);
        m_bottom.note->setText(toQt(c.note));
        m_bottom.button->setVisible(c.compressAll.has_value());
        if (c.compressAll) applyCompressButton(m_bottom.button, *c.compressAll);
    }

private:
    SummaryHeadline* m_headline;
    CompressionComparison* m_comparison;
    ActivityProgressBar* m_progress;
    NoteRow m_bottom;
};

class KindCardView final : public CompressCard {
public:
    // Takes the card itself, unlike the other views, because the object name and the symbol tile
    // are set here and apply never changes them. A widget must therefore stay with the kind it was
    // made for; a kind whose enum value is 2 is named "compressKind2".
    KindCardView(const CompressKindCard& card, CompressActionSink sink, QWidget* parent)
        : CompressCard(parent), m_sink(sink) {
        setObjectName(QStringLiteral("compressKind%1").arg(static_cast<int>(card.kind)));
        auto* content = cardContent(this, 0);
        auto* stack = column(content, 0);

        auto* header = new QWidget(content);
        auto* headerLayout = row(header, 12, {16, 16, 16, 16});
        headerLayout->addWidget(kindTile(card.symbol, 36, 9, 16, header), 0, Qt::AlignTop);
        auto* texts = new QWidget(header);
        auto* textsLayout = column(texts, 3);
        m_title = new CompressHeading({}, kCardTitle, texts);
        m_description = wrapping(TXType::metadata, TXColor::secondary, texts);
        textsLayout->addWidget(m_title);
        textsLayout->addWidget(m_description);
        headerLayout->addWidget(texts, 1, Qt::AlignTop);
        headerLayout->addSpacing(12);
        auto* totals = new QWidget(header);
        auto* totalsLayout = column(totals, 2);
        m_total = oneLine(kCardTotal, TXColor::text, totals);
        m_total->setObjectName(QStringLiteral("compressKindTotal"));
        // Fixed widths keep the total and the measured text whole; the title column has the
        // stretch and gives way instead.
        m_total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        m_measured = oneLine(TXType::metadata.withMonospacedDigits(), TXColor::secondary, totals);
        m_measured->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        m_compressAll = linkButton(kCardLink, sink, totals);
        m_compressAll->setObjectName(QStringLiteral("compressKindAll"));
        totalsLayout->addWidget(m_total, 0, Qt::AlignRight);
        totalsLayout->addWidget(m_measured, 0, Qt::AlignRight);
        totalsLayout->addSpacing(4);
        totalsLayout->addWidget(m_compressAll, 0, Qt::AlignRight);
        totalsLayout->addStretch(1);
        headerLayout->addWidget(totals, 0, Qt::AlignTop);
        stack->addWidget(header);
        stack->addWidget(new Divider(content));

        auto* list = new QWidget(content);
        // The row list needs its layout, which exists only now; that is why m_rows is an optional
        // filled here. It is set before the constructor ends, so apply and rows() may dereference
        // it unchecked.
        m_rows.emplace(column(list, 0, {6, 4, 6, 4}), sink);
        stack->addWidget(list);

        // The footer's divider sits inside the footer, so hiding the one hides both and no line is
        // left under the last row.
        m_footer = new QWidget(content);
        auto* footerLayout = column(m_footer, 0);
        footerLayout->addWidget(new Divider(m_footer));
        auto* footerRow = new QWidget(m_footer);
        auto* footerRowLayout = row(footerRow, 0, {16, 10, 16, 10});
        m_toggle = linkButton(kCardLink, sink, footerRow);
        m_toggle->setObjectName(QStringLiteral("compressKindToggle"));
        footerRowLayout->addWidget(m_toggle);
        footerRowLayout->addStretch(1);
        footerLayout->addWidget(footerRow);
        stack->addWidget(m_footer);
    }

    // Fixed texts are overwritten, optional parts shown or hidden, and the rows matched by path,
    // so an update keeps the widgets of items that are still listed.
    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressKindCard>(card);
        m_title->setHeading(toQt(c.title));
        m_description->setText(toQt(c.description));
        m_total->setText(toQt(c.total));
        m_total->setColor(c.totalColor);
        m_measured->setVisible(c.measured.has_value());
        // An absent value clears the text as well as hiding the label, so no old measurement stays
        // behind in it.
        m_measured->setText(toQt(c.measured.value_or("")));
        m_compressAll->setVisible(c.compressAll.has_value());
        if (c.compressAll) applyCompressButton(m_compressAll, *c.compressAll);
        m_rows->apply(c.rows);
        m_footer->setVisible(c.footer.has_value());
        if (c.footer) applyCompressButton(m_toggle, *c.footer);
    }

    // Item rows in the order shown; compressItemRows copies this list for callers outside.
    const std::vector<CompressionItemRow*>& rows() const { return m_rows->rows(); }

private:
    CompressActionSink m_sink;
    CompressHeading* m_title;
    DesignLabel* m_description;
    DesignLabel* m_total;
    DesignLabel* m_measured;
    QAbstractButton* m_compressAll;
    std::optional<CompressRowList<CompressionItemRow>> m_rows;
    QWidget* m_footer;
    QAbstractButton* m_toggle;
};

// The number of lines varies and the part on protected apps may be missing, so the content is
// built in apply rather than in the constructor.
class NotCountedCardView final : public CompressCard {
public:
    NotCountedCardView(CompressActionSink sink, QWidget* parent) : CompressCard(parent), m_sink(std::move(sink)) {
        setObjectName(QStringLiteral("compressNotCounted"));
        auto* content = cardContent(this, 20);
        m_stack = column(content, 8);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressNotCountedCard>(card);
        // Without this check each refresh would recreate the labels and the link, and a link
        // holding the keyboard focus would lose it. On the first call m_shown is empty, so the
        // card is always built.
        if (m_shown && c == *m_shown) return;
        m_shown = c;
        clearLayout(m_stack);
        // The content widget that carries the stack, and so the right parent for the title.
        auto* owner = m_stack->parentWidget();
        auto* title = new CompressHeading(toQt(c.title), TXType::secondary.withWeight(FontWeight::semibold), owner);
        m_stack->addWidget(title);
        for (const auto& line : c.lines) {
            auto* text = wrapping(TXType::metadata, TXColor::secondary, nullptr);
            text->setText(toQt(line));
            m_stack->addWidget(bulletRow(text, TXType::metadata, TXColor::secondary));
        }
        // One bullet holds both the text and its link, stacked in a box, so the link lines up
        // under the text and not under the bullet.
        if (c.protectedApps) {
            auto* box = new QWidget;
            auto* layout = column(box, 4);
            auto* text = wrapping(TXType::metadata, TXColor::secondary, box);
            text->setText(toQt(c.protectedApps->text));
            layout->addWidget(text);
            auto* access = linkButton(kCardLink, m_sink, box);
            access->setObjectName(QStringLiteral("compressAppAccess"));
            applyCompressButton(access, c.protectedApps->access);
            layout->addWidget(access, 0, Qt::AlignLeft);
            m_stack->addWidget(bulletRow(box, TXType::metadata, TXColor::secondary));
        }
    }

private:
    // Kept because the access link is created anew at each rebuild, long after the constructor has
    // returned.
    CompressActionSink m_sink;
    QVBoxLayout* m_stack;
    // The card the present widgets were built from; empty until the first apply.
    std::optional<CompressNotCountedCard> m_shown;
};

// Shows a run in progress: a title with the amount saved so far beside it, then the bar and a
// note. The widgets stay the same through the run, so frequent updates only set texts and the
// bar's value.
class RunProgressCardView final : public CompressCard {
public:
    explicit RunProgressCardView(QWidget* parent) : CompressCard(parent) {
        setObjectName(QStringLiteral("compressRunProgress"));
        auto* content = cardContent(this, 20);
        auto* stack = column(content, 12);
        auto* titleRow = new QWidget(content);
        auto* titleLayout = row(titleRow, 10);
        m_title = oneLine(kCardTitle, TXColor::text, titleRow);
        m_title->setObjectName(QStringLiteral("compressRunTitle"));
        m_saved = oneLine(TXType::secondary.withMonospacedDigits(), TXColor::secondary, titleRow);
        // The saved amount keeps its full width; the title takes the remaining width and is the
        // one to shrink.
        m_saved->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        titleLayout->addWidget(m_title, 1, Qt::AlignBaseline);
        titleLayout->addWidget(m_saved, 0, Qt::AlignBaseline);
        stack->addWidget(titleRow);
        m_progress = new ActivityProgressBar(content);
        m_progress->setObjectName(QStringLiteral("compressRunProgressBar"));
        stack->addWidget(m_progress);
        m_note = wrapping(TXType::metadata, TXColor::secondary, content);
        stack->addWidget(m_note);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressRunProgressCard>(card);
        m_title->setText(toQt(c.title));
        m_saved->setVisible(c.savedSoFar.has_value());
        m_saved->setText(toQt(c.savedSoFar.value_or("")));
        showProgress(m_progress, c.progress);
        m_note->setText(toQt(c.note));
    }

private:
    DesignLabel* m_title;
    DesignLabel* m_saved;
    ActivityProgressBar* m_progress;
    DesignLabel* m_note;
};

// The shape of the result and kept-copies cards: a symbol, a column of a
// title, lines and a link, and "Done" at the trailing end.
class OutcomeCardView : public CompressCard {
public:
    // The subclass passes its object name and later fills the card through show(). The sink goes
    // to two buttons: the link gets a copy and "Done", made last, takes the original.
    OutcomeCardView(const QString& name, CompressActionSink sink, QWidget* parent) : CompressCard(parent) {
        setObjectName(name);
        auto* content = cardContent(this, 20);
        auto* layout = row(content, 14);
        m_glyph = new SymbolGlyph({}, 22, TXColor::review, content);
        layout->addWidget(m_glyph, 0, Qt::AlignTop);
        auto* texts = new QWidget(content);
        auto* textsLayout = column(texts, 6);
        m_title = wrapping(kCardTitle, TXColor::text, texts);
        m_title->setObjectName(QStringLiteral("compressOutcomeTitle"));
        textsLayout->addWidget(m_title);
        auto* lines = new QWidget(texts);
        m_lines = column(lines, 6);
        textsLayout->addWidget(lines);
        auto* linkBox = new QWidget(texts);
        // Also assigns m_link, which the statements after it use. The link sits in a box of its
        // own so that the 2 points above it disappear along with it when the box is hidden.
        column(linkBox, 0, {0, 2, 0, 0})->addWidget(m_link = linkButton(kCardLinkSecondary, sink, linkBox), 0,
                                                   Qt::AlignLeft);
        m_link->setObjectName(QStringLiteral("compressOutcomeLink"));
        m_linkBox = linkBox;
        textsLayout->addWidget(linkBox);
        layout->addWidget(texts, 1, Qt::AlignTop);
        layout->addSpacing(12);
        m_done = compressviews::compressButton(CompressButtonStyle::smallSecondary, {}, std::move(sink), content);
        m_done->setObjectName(QStringLiteral("compressOutcomeDone"));
        layout->addWidget(m_done, 0, Qt::AlignTop);
    }

protected:
    // Fills the parts common to both outcome cards. Within this class and its subclasses the name
    // hides QWidget::show(), which takes no arguments; a call through a QWidget pointer still
    // reaches that one.
    void show(const std::string& symbol, TXColor color, const std::string& title, const std::vector<std::string>& lines,
              const std::optional<CompressButton>& link, const CompressButton& done) {
        m_glyph->setSymbol(toQt(symbol));
        m_glyph->setColor(color);
        m_title->setText(toQt(title));
        // Labels for the lines are recreated only when the lines differ, since their number can
        // change; the other parts are updated on every call.
        if (lines != m_shownLines) {
            m_shownLines = lines;
            clearLayout(m_lines);
            for (const auto& line : lines) {
                // Created without a parent; adding it to the layout makes it a child of the widget
                // that holds the lines.
                auto* text = wrapping(TXType::secondary, TXColor::secondary, nullptr);
                text->setText(toQt(line));
                m_lines->addWidget(text);
            }
        }
        m_linkBox->setVisible(link.has_value());
        if (link) applyCompressButton(m_link, *link);
        applyCompressButton(m_done, done);
    }

private:
    SymbolGlyph* m_glyph;
    DesignLabel* m_title;
    QVBoxLayout* m_lines;
    // Starts with one entry rather than empty, so a first card without lines still differs and
    // takes the rebuild path.
    std::vector<std::string> m_shownLines{"\x01"};
    QWidget* m_linkBox;
    QAbstractButton* m_link;
    QAbstractButton* m_done;
};

// Passes the result's own symbol color and any number of lines; its optional link comes from the
// card's access button.
class ResultCardView final : public OutcomeCardView {
public:
    ResultCardView(CompressActionSink sink, QWidget* parent)
        : OutcomeCardView(QStringLiteral("compressResult"), std::move(sink), parent) {}
    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressResultCard>(card);
        show(c.symbol, c.symbolColor, c.title, c.lines, c.access, c.done);
    }
};

// Always uses the review color, and turns its single message into a list of one line to fit
// show().
class KeptCopiesCardView final : public OutcomeCardView {
public:
    KeptCopiesCardView(CompressActionSink sink, QWidget* parent)
        : OutcomeCardView(QStringLiteral("compressKept"), std::move(sink), parent) {}
    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressKeptCopiesCard>(card);
        show(c.symbol, TXColor::review, c.title, {c.message}, c.reveal, c.done);
    }
};

// A header with a total above a list of folders, which uses the same row matching by path as the
// kind cards, with a different row type.
class CompressedFoldersCardView final : public CompressCard {
public:
    CompressedFoldersCardView(CompressActionSink sink, QWidget* parent) : CompressCard(parent) {
        setObjectName(QStringLiteral("compressCompressedFolders"));
        auto* content = cardContent(this, 0);
        auto* stack = column(content, 0);
        auto* header = new QWidget(content);
        auto* headerLayout = row(header, 8, {16, 16, 16, 16});
        auto* texts = new QWidget(header);
        auto* textsLayout = column(texts, 3);
        m_title = new CompressHeading({}, kCardTitle, texts);
        m_subtitle = wrapping(TXType::metadata, TXColor::secondary, texts);
        textsLayout->addWidget(m_title);
        textsLayout->addWidget(m_subtitle);
        headerLayout->addWidget(texts, 1, Qt::AlignTop);
        m_total = oneLine(kCardTotal, TXColor::text, header);
        m_total->setObjectName(QStringLiteral("compressCompressedTotal"));
        m_total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        headerLayout->addWidget(m_total, 0, Qt::AlignTop);
        stack->addWidget(header);
        stack->addWidget(new Divider(content));
        auto* list = new QWidget(content);
        // As in the kind card, the list can be created only once its layout exists, and must exist
        // before the first apply.
        m_rows.emplace(column(list, 0, {6, 4, 6, 4}), std::move(sink));
        stack->addWidget(list);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressedFoldersCard>(card);
        m_title->setHeading(toQt(c.title));
        m_subtitle->setText(toQt(c.subtitle));
        m_total->setText(toQt(c.total));
        m_rows->apply(c.rows);
    }

    const std::vector<CompressedFolderRowView*>& rows() const { return m_rows->rows(); }

private:
    CompressHeading* m_title;
    DesignLabel* m_subtitle;
    DesignLabel* m_total;
    std::optional<CompressRowList<CompressedFolderRowView>> m_rows;
};

// Holds a single EmptyState placed directly in the card, without the glass panel of the other
// views, and replaces it whole when the presentation changes.
class EmptyStateCardView final : public CompressCard {
public:
    EmptyStateCardView(CompressActionSink sink, QWidget* parent) : CompressCard(parent), m_sink(std::move(sink)) {
        // Installs the box layout that apply later gets back through layout(); without it that
        // call would return null.
        column(this, 0);
    }

    void apply(const CompressPageCard& card) override {
        const auto& c = std::get<CompressEmptyState>(card);
        // An equal state returns early, so the button is not recreated under the pointer or the
        // keyboard focus.
        if (m_shown && c == *m_shown) return;
        m_shown = c;
        // The name follows the state shown, so it is set on each rebuild and not in the
        // constructor.
        setObjectName(c.kind == CompressEmptyState::Kind::unavailable ? QStringLiteral("compressUnavailable")
                                                                      : QStringLiteral("compressStartupOnly"));
        // layout() returns the base type; the cast holds because the constructor installed a
        // vertical box layout.
        clearLayout(static_cast<QBoxLayout*>(layout()));
        std::optional<QString> actionTitle;
        std::function<void()> action;
        if (c.action) {
            actionTitle = toQt(c.action->title);
            // Captures copies of the sink and the action, because the button may be pressed long
            // after the presentation that c refers to is gone. Without an action, title and
            // function both stay empty.
            action = [sink = m_sink, a = c.action->action] { sink(a); };
        }
        layout()->addWidget(new EmptyState(toQt(c.symbol), toQt(c.title), toQt(c.message), actionTitle, action, this));
    }

private:
    CompressActionSink m_sink;
    std::optional<CompressEmptyState> m_shown;
};

}  // namespace

// Creates the view for the card's alternative and returns it already filled. The parent given here
// owns it by Qt's rules; with a null parent the caller does.
CompressCard* makeCompressCard(const CompressPageCard& card, CompressActionSink sink, QWidget* parent) {
    CompressCard* made = std::visit(
        [&](const auto& c) -> CompressCard* {
            using T = std::decay_t<decltype(c)>;
            // Each branch exists only for its own type, and the visitor has no fallback: an
            // alternative newly added to CompressPageCard needs a branch here. The sink is
            // captured by reference and copied into each view that takes one.
            if constexpr (std::is_same_v<T, CompressIntroductionCard>) return new IntroductionCardView(sink, parent);
            if constexpr (std::is_same_v<T, CompressCheckedKindsCard>) return new CheckedKindsCardView(parent);
            if constexpr (std::is_same_v<T, CompressSummaryCard>) return new SummaryCardView(sink, parent);
            if constexpr (std::is_same_v<T, CompressKindCard>) return new KindCardView(c, sink, parent);
            if constexpr (std::is_same_v<T, CompressNotCountedCard>) return new NotCountedCardView(sink, parent);
            if constexpr (std::is_same_v<T, CompressRunProgressCard>) return new RunProgressCardView(parent);
            if constexpr (std::is_same_v<T, CompressResultCard>) return new ResultCardView(sink, parent);
            if constexpr (std::is_same_v<T, CompressKeptCopiesCard>) return new KeptCopiesCardView(sink, parent);
            if constexpr (std::is_same_v<T, CompressedFoldersCard>) return new CompressedFoldersCardView(sink, parent);
            if constexpr (std::is_same_v<T, CompressEmptyState>) return new EmptyStateCardView(sink, parent);
        },
        card);
    // The constructors leave most texts empty, so the first fill takes the same path as every
    // later update.
    made->apply(card);
    return made;
}

// Gives the item rows of a kind card, and an empty list for any other widget or a null pointer.
// The vector is a copy, but its rows still belong to the card, and a later apply may delete them,
// so ask again after an update.
std::vector<CompressionItemRow*> compressItemRows(QWidget* card) {
    if (auto* kind = dynamic_cast<KindCardView*>(card)) return kind->rows();
    return {};
}

// The same for the compressed folders card: other widgets and null give an empty list, and the row
// pointers last only as long as the card keeps those rows.
std::vector<CompressedFolderRowView*> compressedFolderRows(QWidget* card) {
    if (auto* folders = dynamic_cast<CompressedFoldersCardView*>(card)) return folders->rows();
    return {};
}

}  // namespace dravik
