// The note above a review that the person did not pick themselves: its
// look per appearance, its single accessibility element, and PNGs of the
// agent's note for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "design/ReviewReasonNote.h"
#include "design/TXColor.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignLabel.h"
#include "design/views/ReviewReasonNoteView.h"

namespace dravik {
namespace {

// The accessibility and picture tests both dereference this note's detail without a check, so it
// has to stay set. The last string comes back as the view's objectName, and the literal in that
// check has to change along with it.
const ReviewReasonNote kAgentNote{"sparkle", "Suggested by Claude Code",
                                  "Old simulator caches and build products that these projects rebuild on their own.",
                                  "dravik.cleanup.agentProposal"};

TEST(ReviewReasonNote, OnlyFillShadowAndBorderFollowTheAppearance) {
    const ReviewReasonNoteLook light = reviewReasonNoteLook(Appearance::light);
    const ReviewReasonNoteLook dark = reviewReasonNoteLook(Appearance::dark);
    EXPECT_EQ(light.fill, resolve(TXColor::surfaceRaised, Appearance::light).opacity(0.92));
    EXPECT_EQ(dark.fill, Rgba::white(0.08));
    EXPECT_EQ(light.shadow, (Shadow{Rgba::black(0.14), 14, 0, 6}));
    EXPECT_EQ(dark.shadow, (Shadow{Rgba::black(0.3), 14, 0, 6}));
    EXPECT_EQ(light.border, resolve(SystemColor::label, Appearance::light).opacity(0.08));
    EXPECT_EQ(dark.border, resolve(SystemColor::label, Appearance::dark).opacity(0.12));

    // The dark look with its fill, shadow and border replaced has to equal the light one. Any
    // other compared field that came to depend on the appearance would fail here, and the plain
    // numbers checked on light below therefore hold for dark as well.
    ReviewReasonNoteLook same = dark;
    same.fill = light.fill;
    same.shadow = light.shadow;
    same.border = light.border;
    EXPECT_EQ(same, light);
    EXPECT_EQ(light.cornerRadius, 14);
    EXPECT_EQ(light.borderWidth, 1);
    EXPECT_EQ(light.horizontalInset, 16);
    EXPECT_EQ(light.verticalInset, 14);
}

TEST(ReviewReasonNote, ReadAsOneElementTitleThenDetail) {
    test::DesignScope scope;
    struct Case {
        ReviewReasonNote note;
        QString name;
        bool detailShown;
    };
    // With a detail the name is title, comma, space, detail, so it starts "Suggested by Claude
    // Code, Old simulator caches". Without one it is the bare title, with no comma left at its
    // end.
    for (const Case& c : {Case{kAgentNote, QString::fromStdString(kAgentNote.title + ", " + *kAgentNote.detail), true},
                          Case{{"sparkle", "Suggested by An AI agent", std::nullopt, "dravik.cleanup.agentProposal"},
                               "Suggested by An AI agent", false}}) {
        SCOPED_TRACE(c.note.title);
        ReviewReasonNoteView view;
        view.setNote(c.note);
        view.resize(420, view.sizeHint().height());
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(view.objectName(), "dravik.cleanup.agentProposal");
        const test::A11y read = test::a11y(&view);
        EXPECT_EQ(read.name, c.name);
        // The labels must not appear as accessible children, or a screen reader could meet the
        // same text again after the joined name.
        EXPECT_EQ(read.childCount, 0);
        int shownLabels = 0;
        // Visibility is what counts, not existence, so a view that merely hides its detail label
        // also passes with one.
        for (QWidget* child : view.findChildren<DesignLabel*>())
            if (child->isVisible()) ++shownLabels;
        EXPECT_EQ(shownLabels, c.detailShown ? 2 : 1);
    }
}

TEST(ReviewReasonNote, AgentNotePictures) {
    test::DesignScope scope;
    AtmosphericCanvas page;
    page.setFixedWidth(520);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 24, 24, 24);
    auto* note = new ReviewReasonNoteView(&page);
    note->setNote(kAgentNote);
    column->addWidget(note);
    page.show();
    for (auto [appearance, suffix] :
         {std::pair{AppearancePreference::light, "light"}, std::pair{AppearancePreference::dark, "dark"}}) {
        scope.setAppearance(appearance);
        QApplication::processEvents();
        page.adjustSize();
        // Wrapped text needs a height that depends on the width. The page is fixed at 520, which
        // leaves 520 - 24 - 24 = 472 for the note, and the layout is asked for the height that
        // fits.
        if (column->hasHeightForWidth()) page.resize(page.width(), column->heightForWidth(page.width()));
        const std::string path = std::string(DRAVIK_SCREENSHOT_DIR) + "/agent-note-" + suffix + ".png";
        EXPECT_TRUE(test::screenshotShows(&page, path,
                                          {QString::fromStdString(kAgentNote.title),
                                           QString::fromStdString(*kAgentNote.detail)}));
    }
}

}  // namespace
}  // namespace dravik
