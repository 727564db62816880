/*
 * Turns one presentation into a card, top to bottom: header, drift notice, empty notice, rows,
 * show-more link, safe-to-clear line and footnote, each optional part being added when its field
 * is set. All the work happens in the constructor and there is no update method, so a change of
 * content means a new card. Clicks change nothing in the card itself; they go out through the
 * callbacks in Actions, which are copied into the widgets or their handlers because the parameter
 * ends with the constructor.
 */
#include "storage/views/StoryChangeCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/Divider.h"
#include "design/views/InlineNotice.h"
#include "design/views/TXCard.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "storage/views/StaleMapNotice.h"
#include "storage/views/StoragePainting.h"
#include "storage/views/StoryChangeRows.h"
#include "storage/views/StoryChip.h"

namespace dravik {
namespace {

using StoragePainting::text;

QWidget* divider(QWidget* parent) { return new Divider(parent); }

}  // namespace

StoryChangeCard::StoryChangeCard(const StoryChangeCardPresentation& card, StoryMapActivity activity,
                                 Actions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(card.kind == StoryChangeCardPresentation::Kind::folders ? QStringLiteral("folderChanges")
                                                                          : QStringLiteral("domainChanges"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    // The stack goes on being filled after the card has been built around its body. The parts
    // below therefore take body, or a child of it, as their parent and not this widget, which lies
    // outside the card's frame.
    outer->addWidget(new TXCard(body, 20, this));

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new StoryHeading(text(card.title), TXType::sectionTitle.withWeight(FontWeight::semibold), body);
    titles->addWidget(title);
    if (card.period) {
        auto* period = new DesignLabel(text(*card.period), TXType::secondary, TXColor::secondary, body);
        period->setObjectName(QStringLiteral("period"));
        titles->addWidget(period);
    }
    header->addLayout(titles, 1);
    // The scope control and the access label share the header's trailing place. When both are
    // asked for, the control wins and the label is left out.
    if (card.showsScopeControl) {
        using Scope = TXSegmentedControl<StoryChangeScope>;
        // The handler holds its own copy of setScope, since a reference to the actions would
        // dangle after construction. It calls the copy without a test, so the callback must be set
        // whenever the control is shown; the same holds for toggleShowMore, openCleanup and
        // addSafe below.
        auto* scope = new Scope(card.scope,
                                {{StoryChangeScope::sinceThen, QStringLiteral("Since then"), std::nullopt},
                                 {StoryChangeScope::step, QStringLiteral("That step"), std::nullopt}},
                                QStringLiteral("Changes since then or in that step"),
                                [set = actions.setScope](const StoryChangeScope& s) { set(s); }, body);
        scope->setObjectName(QStringLiteral("scopeControl"));
        scope->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        header->addWidget(scope, 0, Qt::AlignTop);
    } else if (card.accessLabel) {
        auto* access = new StoryLabelView(*card.accessLabel, TXType::metadata.withWeight(FontWeight::semibold), body);
        access->setObjectName(QStringLiteral("accessLabel"));
        header->addWidget(access, 0, Qt::AlignTop);
    }
    stack->addLayout(header);

    if (card.drift) {
        auto* notice = new StaleMapNotice(activity, card.drift->mapDate, card.drift->change, card.drift->canUpdate,
                                          actions.updateMap, body);
        notice->setObjectName(QStringLiteral("mapDrift"));
        stack->addWidget(notice);
    }
    // Depends on its own field and not on the row lists: the card does not check that they are
    // empty, so the presentation decides whether a notice and rows appear together.
    if (card.emptyNotice) {
        const auto& n = *card.emptyNotice;
        auto* notice = new InlineNotice(text(n.symbol), text(n.title), text(n.message), n.tint, std::nullopt, {}, body);
        notice->setObjectName(QStringLiteral("emptyNotice"));
        stack->addWidget(notice);
    }

    // Rows sit in a list of their own with spacing 0, so that the stack's gap of 14 separates
    // sections and not single rows. With both lists empty no list is added, which also avoids a
    // second gap around an empty widget.
    if (!card.rows.empty() || !card.domainRows.empty()) {
        auto* list = new QWidget(body);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const auto& row : card.rows) {
            auto* widget = new StoryChangeRow(row, actions.perform, list);
            // Change rows alone are recorded, in presentation order. Domain rows are not, so
            // rows() is empty for a card that has nothing but those.
            m_rows.push_back(widget);
            rows->addWidget(widget);
            if (row.dividerAfter) rows->addWidget(divider(list));
        }
        for (const auto& row : card.domainRows) {
            rows->addWidget(new StoryDomainRow(row, list));
            if (row.dividerAfter) rows->addWidget(divider(list));
        }
        stack->addWidget(list);
    }
    // Without this field m_showMore stays null, so callers of showMoreButton() have to test it.
    // The same goes for safeToClearAction() and the section below.
    if (card.showMore) {
        m_showMore = new TessikLinkButton(text(card.showMore->title), body);
        m_showMore->setObjectName(QStringLiteral("showMore"));
        m_showMore->setAccessibleDescription(text(card.showMore->accessibilityValue));
        connect(m_showMore, &QAbstractButton::clicked, this, [toggle = actions.toggleShowMore] { toggle(); });
        stack->addWidget(m_showMore, 0, Qt::AlignLeft);
    }

    if (card.safeToClear) {
        const auto& safe = *card.safeToClear;
        stack->addWidget(divider(body));
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(new StoryIconTile(QStringLiteral("checkmark.shield"), TXColor::accentDeep, 17, body,
                                          TXColor::accentSoft));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new DesignLabel(text(safe.title), TXType::rowTitle.withWeight(FontWeight::semibold),
                                         TXColor::text, body));
        texts->addWidget(new DesignLabel(text(safe.message), TXType::metadata, TXColor::secondary, body));
        line->addLayout(texts, 1);
        // One place, two controls: once all the candidates are in the cleanup the chip opens it,
        // otherwise the button adds them.
        if (safe.allInCleanup) {
            auto* chip = new StoryChip(QStringLiteral("In cleanup"), QStringLiteral("checkmark"),
                                       QStringLiteral("Open Cleanup"), body);
            connect(chip, &QAbstractButton::clicked, this, [open = actions.openCleanup] { open(); });
            m_safeAction = chip;
        } else {
            auto* button = tessikSecondaryAction(QStringLiteral("Add to cleanup"), body);
            button->setSymbol(QStringLiteral("plus"));
            // The candidates are copied into the handler because the presentation is held by
            // reference and may be gone by the time of the click. A click thus adds the list as it
            // stood when the card was built.
            connect(button, &QAbstractButton::clicked, this,
                    [add = actions.addSafe, candidates = safe.candidates] { add(candidates); });
            m_safeAction = button;
        }
        // Both branches have set m_safeAction, so the name and placement are shared. The object
        // name is the same for chip and button and does not tell which one is shown.
        m_safeAction->setObjectName(QStringLiteral("safeToClearAction"));
        line->addWidget(m_safeAction, 0, Qt::AlignVCenter);
        stack->addLayout(line);
    }
    if (card.footnote) {
        auto* footnote = new DesignLabel(text(*card.footnote), TXType::metadata, TXColor::secondary, body);
        footnote->setObjectName(QStringLiteral("footnote"));
        stack->addWidget(footnote);
    }
}

}  // namespace dravik
