// The test page's part in capability: its button asks for the window, and the
// status area is told once when the rows' 60° level calls for another angle.
#include <QPushButton>
#include <QSignalSpy>

#include "tests/measure_ui/page_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CPageGloss;
using pagetest::PageTest;

TEST_F(PageTest, TheCapabilityButtonAsksForTheWindow) {
    QSignalSpy asked(page.get(), &CPageGloss::capabilityRequested);
    QPushButton* button = page->button(lumetra::text::kTestPageCapability);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(),
              lumetra::dialogText(lumetra::text::kTestPageDialog, lumetra::text::kTestPageCapability));
    page->onLinked();
    button->click();
    EXPECT_EQ(asked.count(), 1);
}

// The level is the test rows' 60° mean (before the first test row, the standard's).
TEST_F(PageTest, AngleAdviceIsToldOnceWhenTheLevelCrossesALimit) {
    QSignalSpy status(page.get(), &CPageGloss::statusText);
    page->onLinked();
    page->modeCommand(CPageGloss::CmdCollect);
    measure({80.0f, 50.0f, 95.0f});
    EXPECT_EQ(status.count(), 0);
    page->modeCommand(CPageGloss::CmdManual);
    measure({80.0f, 75.0f, 95.0f});  // mean 75
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][0].toString(), lumetra::uiText(lumetra::text::kGuidanceUse20));
    measure({80.0f, 72.0f, 95.0f});  // mean 73.5: still above, not said again
    EXPECT_EQ(status.count(), 1);
    measure({80.0f, 10.0f, 95.0f});  // mean 52.3: back to 60°, quietly
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(page->shownAngleAdvice(), gloss::AngleAdvice::None);
    for (int i = 0; i < 3; ++i) measure({80.0f, 80.0f, 95.0f});  // mean 66.2
    EXPECT_EQ(status.count(), 1);
    measure({80.0f, 95.0f, 95.0f});  // mean 70.3: crossed again, said again
    EXPECT_EQ(status.count(), 2);
}

TEST_F(PageTest, AMattStandardAdvisesEightyFiveButNotOnASingleAngleMeter) {
    for (const char* model : {"TR-380", "TR-300"}) {
        SCOPED_TRACE(model);
        link.modelText = QString::fromLatin1(model);
        makePage();
        QSignalSpy status(page.get(), &CPageGloss::statusText);
        page->onLinked();
        page->modeCommand(CPageGloss::CmdCollect);
        measure({2.0f, 9.9f, 30.0f});
        const bool single = link.modelText == QLatin1String("TR-300");
        ASSERT_EQ(status.count(), single ? 0 : 1);
        if (!single) {
            EXPECT_EQ(status[0][0].toString(), lumetra::uiText(lumetra::text::kGuidanceUse85));
        }
    }
}

}  // namespace
