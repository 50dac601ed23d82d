// The standard detail dialog, the continuous-test settings and the choice dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "measure/detail/data_dlg.h"
#include "measure/ui/sel_dlg.h"
#include "measure/ui/test_settings_dlg.h"
#include "protocol/standard_list.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/name_text.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CDataDlg;
using lumetra::DetailOrigin;

// Builds a standard whose three gloss readings come back as the 20°, 60° and 85° values in that
// order, with timestamp 0; each test makes its own copy, so only the dialog under test ever
// changes it.
gloss::StandardRecord standard(float v20, float v60, float v85) {
    return gloss::makeStandard({v20, v60, v85}, 0);
}

// Chinese is typed through an input method: one committed character at a time.
void typeCommitted(QLineEdit* edit, const QString& text) {
    // Walks the text by QChar, so every character becomes its own commit event; a character
    // outside the basic plane would arrive as two halves, which is why the emoji case below is
    // pasted instead.
    for (QChar c : text) {
        QInputMethodEvent event;
        // A commit string with no preedit is taken by the line edit as a finished character, so
        // the name limit judges each character as it arrives, just as with real input.
        event.setCommitString(QString(c));
        QApplication::sendEvent(edit, &event);
    }
}

// One DetailState lives for the whole test, so after accept or reject a test can read what the
// dialog left behind in it (tolerance, remark, library row count).
class DetailTest : public ::testing::Test {
protected:
    // Reads through the dialog's own field accessor, so every check sees exactly the text the user
    // would see.
    QString text(CDataDlg& d, CDataDlg::Field f) { return d.field(f)->text(); }
    lumetra::DetailState shared;
};

TEST_F(DetailTest, StandardViewShowsBothUnitsAndReflectanceEditsDriveGloss) {
    auto s = standard(40.0f, 50.0f, 60.0f);
    CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
    dialog.setStandard(&s);
    dialog.setEditingValues(true);
    dialog.prepare();
    EXPECT_EQ(dialog.groupTitle(), lumetra::uiText(lumetra::text::kStandardSample));
    EXPECT_EQ(text(dialog, CDataDlg::Name), QStringLiteral("std"));
    EXPECT_EQ(text(dialog, CDataDlg::Gloss20), QStringLiteral("40.00"));
    EXPECT_EQ(text(dialog, CDataDlg::Gloss60), QStringLiteral("50.0"));
    // Ref60 is the 60° gloss divided by 10 (50.0 gives 5.00), and Ref85 divides the 85° gloss by
    // 1.6 (60 gives 37.50).
    EXPECT_EQ(text(dialog, CDataDlg::Ref60), QStringLiteral("5.00"));
    EXPECT_EQ(text(dialog, CDataDlg::Ref85), QStringLiteral("37.50"));
    EXPECT_EQ(text(dialog, CDataDlg::Tolerance), QStringLiteral("2.0"));
    EXPECT_EQ(text(dialog, CDataDlg::RefTol60), QStringLiteral("0.2"));
    // The 20° tolerance uses the same divisor of 20.4 as the 20° reflectance and keeps one
    // decimal, so the expected text is worked out rather than written as a literal.
    EXPECT_EQ(text(dialog, CDataDlg::RefTol20), QString::asprintf("%1.1f", 2.0 / 20.4));

    // 2.04 × 20.4 = 41.616, which shows as 41.62; the recomputed gloss must not be written back
    // over the reflectance text the user is typing.
    dialog.field(CDataDlg::Ref20)->setText(QStringLiteral("2.04"));
    EXPECT_EQ(text(dialog, CDataDlg::Gloss20), QStringLiteral("41.62"));
    EXPECT_EQ(text(dialog, CDataDlg::Ref20), QStringLiteral("2.04")) << "no echo back into the edited field";

    // Each step moves the tolerance by 0.1 and reformats it with two decimals: 2.0 becomes 2.10,
    // then two steps down give 1.90.
    dialog.stepTolerance(1);
    EXPECT_EQ(text(dialog, CDataDlg::Tolerance), QStringLiteral("2.10"));
    dialog.stepTolerance(-1);
    dialog.stepTolerance(-1);
    EXPECT_EQ(text(dialog, CDataDlg::Tolerance), QStringLiteral("1.90"));
}

TEST_F(DetailTest, GlossFieldsTakeOnlyDigitsAndPoint) {
    auto s = standard(1, 2, 3);
    CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
    dialog.setStandard(&s);
    dialog.prepare();
    for (auto f : {CDataDlg::Gloss20, CDataDlg::Tolerance}) {
        dialog.field(f)->clear();
        // keyClicks sends real key events, so the field's input rules apply: letters and the minus
        // sign are dropped, and "a1-b.5x" leaves "1.5".
        QTest::keyClicks(dialog.field(f), QStringLiteral("a1-b.5x"));
        EXPECT_EQ(text(dialog, f), QStringLiteral("1.5"));
    }
}

TEST_F(DetailTest, OkStoresTheStandardAndAnnouncesTheTolerance) {
    auto s = standard(40.0f, 50.0f, 60.0f);
    CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
    QSignalSpy tolerance(&dialog, &CDataDlg::toleranceChanged);
    dialog.setStandard(&s);
    dialog.prepare();
    dialog.field(CDataDlg::Name)->setText(QStringLiteral("A1"));
    dialog.field(CDataDlg::Gloss60)->setText(QStringLiteral("55.5"));
    // Text that is not a number is accepted into the field; on accept it is parsed as 0.
    dialog.field(CDataDlg::Gloss85)->setText(QStringLiteral("-"));
    dialog.field(CDataDlg::Tolerance)->setText(QStringLiteral("3.5"));
    dialog.field(CDataDlg::Remark)->setText(QStringLiteral("batch 7"));
    // Accept writes the fields back into the standard, emits toleranceChanged once with the new
    // value, and records the tolerance and the remark in the shared state.
    dialog.accept();
    EXPECT_EQ(s.name(), "A1");
    EXPECT_FLOAT_EQ(s.reading().gloss60, 55.5f);
    EXPECT_FLOAT_EQ(s.reading().gloss85, 0.0f) << "non-numeric text is stored as 0";
    EXPECT_FLOAT_EQ(s.tolerance(), 3.5f);
    ASSERT_EQ(tolerance.count(), 1);
    EXPECT_FLOAT_EQ(tolerance.at(0).at(0).toFloat(), 3.5f);
    EXPECT_FLOAT_EQ(shared.currentTolerance(), 3.5f);
    EXPECT_EQ(shared.remark, QStringLiteral("batch 7"));
}

TEST_F(DetailTest, TestViewIsReadOnlyAndOkChangesNothing) {
    auto s = standard(40.0f, 50.0f, 60.0f);
    const auto before = s;
    CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
    QSignalSpy tolerance(&dialog, &CDataDlg::toleranceChanged);
    dialog.setStandard(&s);
    // Giving the dialog a test row switches it to the test view: the name field shows the row
    // label passed in ("3"), and the fields checked below are disabled.
    dialog.setTest(gloss::makeTest({41.0f, 85.0f, 59.0f}, 0), QStringLiteral("3"));
    dialog.prepare();
    EXPECT_EQ(dialog.groupTitle(), lumetra::uiText(lumetra::text::kTestSample));
    EXPECT_EQ(text(dialog, CDataDlg::Name), QStringLiteral("3"));
    EXPECT_FALSE(dialog.field(CDataDlg::Name)->isEnabled());
    EXPECT_FALSE(dialog.field(CDataDlg::Tolerance)->isEnabled());
    EXPECT_FALSE(dialog.field(CDataDlg::Gloss60)->isEnabled());
    // The tolerance still comes from the standard (2.0) but is shown with two decimals in this
    // view.
    EXPECT_EQ(text(dialog, CDataDlg::Tolerance), QStringLiteral("2.00"));
    EXPECT_EQ(text(dialog, CDataDlg::Gloss60), QStringLiteral("85.0"));
    // The reflectance follows the test's 60° value, not the standard's: 85.0 / 10 = 8.50.
    EXPECT_EQ(text(dialog, CDataDlg::Ref60), QStringLiteral("8.50"));
    dialog.accept();
    // Accept in the test view leaves the standard equal to its earlier copy and announces no
    // tolerance.
    EXPECT_EQ(s, before);
    EXPECT_EQ(tolerance.count(), 0);
}

TEST_F(DetailTest, AddToLibraryNumbersTheNameAndCancelGivesTheNumberBack) {
    auto s = standard(1, 2, 3);
    shared.libraryRowCount = 4;
    CDataDlg dialog(shared, DetailOrigin::AddToLibrary);
    dialog.setStandard(&s);
    dialog.prepare();
    // With 4 library rows the next number is 5, padded to three digits and appended to the name.
    // The row count rises to 5 while the dialog is open, as the case table below records.
    EXPECT_EQ(text(dialog, CDataDlg::Name), QStringLiteral("std005"));
    dialog.reject();
    // Cancelling gives the number back, so the next opening gets 005 again.
    EXPECT_EQ(shared.libraryRowCount, 4);
}

// Each opening starts from its own origin: whatever an earlier opening did (shown
// or not, confirmed or cancelled), the standards page's opening shows the
// remark it left in the shared state, and the others start with an empty one.
TEST_F(DetailTest, AnOpeningStartsFromItsOwnOriginWhateverCameBefore) {
    // How the earlier dialog ended: NotShown builds it and gives it a standard but never prepares
    // it.
    enum Ending { NotShown, Cancelled, Confirmed };
    const struct {
        const char* what;
        std::optional<DetailOrigin> before;
        Ending ending;
        DetailOrigin next;
        QString remark;
        QString name;
        int count;  // the library row count while the next dialog is open
    } cases[] = {
        {"first opening", std::nullopt, NotShown, DetailOrigin::StandardsPage, QStringLiteral("r1"),
         QStringLiteral("std"), 4},
        {"add to library never shown", DetailOrigin::AddToLibrary, NotShown, DetailOrigin::StandardsPage,
         QStringLiteral("r1"), QStringLiteral("std"), 4},
        {"test row detail never shown", DetailOrigin::TestPageDetail, NotShown, DetailOrigin::StandardsPage,
         QStringLiteral("r1"), QStringLiteral("std"), 4},
        {"add to library cancelled", DetailOrigin::AddToLibrary, Cancelled, DetailOrigin::StandardsPage,
         QStringLiteral("r1"), QStringLiteral("std"), 4},
        {"add to library confirmed", DetailOrigin::AddToLibrary, Confirmed, DetailOrigin::StandardsPage,
         QStringLiteral("r1"), QStringLiteral("std"), 5},
        {"library edit never shown", DetailOrigin::StandardsPage, NotShown, DetailOrigin::AddToLibrary,
         QString(), QStringLiteral("std005"), 5},
        {"library edit confirmed", DetailOrigin::StandardsPage, Confirmed, DetailOrigin::TestPageDetail,
         QString(), QStringLiteral("std"), 4},
    };
    // Each case starts from a fresh DetailState holding 4 rows, so no case sees what another one
    // left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lumetra::DetailState state;
        state.libraryRowCount = 4;
        if (c.before) {
            auto s = standard(1, 2, 3);
            CDataDlg earlier(state, *c.before);
            earlier.setStandard(&s);
            if (c.ending != NotShown) {
                earlier.prepare();
                earlier.field(CDataDlg::Remark)->setText(QStringLiteral("typed earlier"));
                // A confirmed add-to-library keeps the raised count of 5; a cancelled one returns
                // it to 4.
                c.ending == Confirmed ? earlier.accept() : earlier.reject();
            }
        }
        state.remark = QStringLiteral("r1");  // as the standards page sets it before it opens the dialog
        auto s = standard(1, 2, 3);
        CDataDlg dialog(state, c.next);
        dialog.setStandard(&s);
        dialog.prepare();
        // Only a StandardsPage opening shows the remark left in the state ("r1"); the other
        // origins start with an empty remark whatever the earlier dialog typed.
        EXPECT_EQ(text(dialog, CDataDlg::Remark), c.remark);
        EXPECT_EQ(text(dialog, CDataDlg::Name), c.name);
        EXPECT_EQ(state.libraryRowCount, c.count);
    }
}

// Names are typed as text and kept as GBK bytes, at most 6, never half a
// character.
TEST_F(DetailTest, TypedNamesAreStoredAsAtMostSixGbkBytes) {
    const struct {
        const char* what;
        QString typed;
        bool paste;  // inserted at once instead of key by key
        QString shown;
        std::string stored;
    } cases[] = {
        {"8 bytes typed, 6 kept", QStringLiteral("红色标样"), false, QStringLiteral("红色标"),
         "\xBA\xEC\xC9\xAB\xB1\xEA"},
        {"5 bytes fit", QStringLiteral("A红色"), false, QStringLiteral("A红色"), "A\xBA\xEC\xC9\xAB"},
        {"a character ending at byte 7 is refused", QStringLiteral("AB红色标"), false,
         QStringLiteral("AB红色"), "AB\xBA\xEC\xC9\xAB"},
        {"pasted text is cut", QStringLiteral("A红色标样"), true, QStringLiteral("A红色"),
         "A\xBA\xEC\xC9\xAB"},
        {"seven letters", QStringLiteral("ABCDEFG"), false, QStringLiteral("ABCDEF"), "ABCDEF"},
        {"no GBK code: left out", QStringLiteral("红😀色"), true, QStringLiteral("红色"), "\xBA\xEC\xC9\xAB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = standard(1, 2, 3);
        CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
        dialog.setStandard(&s);
        dialog.prepare();
        QLineEdit* name = dialog.field(CDataDlg::Name);
        // Cleared first, because prepare has already filled in the standard's own name.
        name->clear();
        // A paste inserts the whole text in one go, so the cut is made on the full string rather
        // than character by character.
        c.paste ? name->insert(c.typed) : typeCommitted(name, c.typed);
        EXPECT_EQ(name->text(), c.shown);
        dialog.accept();
        // name() returns the stored bytes, so the expectations are written as raw GBK byte
        // strings.
        EXPECT_EQ(s.name(), c.stored);
    }
}

TEST_F(DetailTest, TypingIntoAFullNameChangesNothing) {
    auto s = standard(1, 2, 3);
    // Six bytes: the name is already at its limit.
    s.setName("\xBA\xEC\xC9\xAB\xB1\xEA");
    CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
    dialog.setStandard(&s);
    dialog.prepare();
    QLineEdit* name = dialog.field(CDataDlg::Name);
    EXPECT_EQ(name->text(), QStringLiteral("红色标"));
    name->setCursorPosition(1);
    // No part of the typed text is kept, not even the one-byte letter, and the cursor stays where
    // it was.
    typeCommitted(name, QStringLiteral("A样"));
    EXPECT_EQ(name->text(), QStringLiteral("红色标"));
    EXPECT_EQ(name->cursorPosition(), 1);
}

// A name whose bytes do not decode shows marks, and is saved byte for byte
// unless the user edits it.
TEST_F(DetailTest, UndecodableNameBytesSurviveAnUneditedSave) {
    const std::string raw =
        "\xFF"
        "AB\xBA\xEC\xC9";  // a stray byte, "AB红", a lead byte cut off
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "unedited");
        auto s = standard(1, 2, 3);
        s.setName(raw);
        CDataDlg dialog(shared, DetailOrigin::TestPageDetail);
        dialog.setStandard(&s);
        dialog.prepare();
        QLineEdit* name = dialog.field(CDataDlg::Name);
        EXPECT_EQ(name->text(), QStringLiteral("\uFFFDAB红\uFFFD"));
        // Changing another field does not count as editing the name, so the unedited case must
        // keep the raw bytes.
        dialog.field(CDataDlg::Gloss60)->setText(QStringLiteral("9.5"));
        if (edit) {
            // Moves the cursor to the end without selecting, so the typed "1" is appended after
            // the last mark.
            name->end(false);
            QTest::keyClicks(name, QStringLiteral("1"));
            EXPECT_EQ(name->text(), QStringLiteral("AB红1")) << "marks have no bytes to keep once edited";
        }
        dialog.accept();
        // Edited, the name is re-encoded from the visible text with the marks gone; unedited, the
        // original six bytes come back unchanged.
        EXPECT_EQ(s.name(), edit ? std::string("AB\xBA\xEC"
                                               "1")
                                 : raw);
        EXPECT_FLOAT_EQ(s.reading().gloss60, 9.5f);
    }
}

// Adding to the library appends the number to the name's bytes and keeps 6.
TEST_F(DetailTest, LibraryNumbersFollowTheNameBytes) {
    const struct {
        std::string name;
        QString shown;
    } cases[] = {
        {"std", QStringLiteral("std005")},
        {"A\xBA\xEC", QStringLiteral("A红005")},
        {"\xBA\xEC\xC9\xAB", QStringLiteral("红色00")},
        {"A\xBA\xEC\xC9\xAB", QStringLiteral("A红色0")},
        {"\xBA\xEC\xC9\xAB\xB1\xEA", QStringLiteral("红色标")},
        {"AB\xBA\xEC\xC9", QStringLiteral("AB红\uFFFD0")},  // a lead byte cut off stays as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state with 4 rows for each case, so every name gets the number 005 appended to
        // its bytes.
        lumetra::DetailState library;
        library.libraryRowCount = 4;
        auto s = standard(1, 2, 3);
        s.setName(c.name);
        CDataDlg dialog(library, DetailOrigin::AddToLibrary);
        dialog.setStandard(&s);
        dialog.prepare();
        // The number's digits follow the name bytes and the total is cut at 6 bytes: a 4-byte name
        // keeps "00", a 5-byte name keeps "0", and a full name keeps no digits at all.
        EXPECT_EQ(text(dialog, CDataDlg::Name), c.shown);
        dialog.accept();
        // nameText decodes the stored bytes, so what was accepted reads the same as what the field
        // showed.
        EXPECT_EQ(lumetra::nameText(s.name()), c.shown);
    }
}

TEST(TestSettingsDialog, RefusesAnIntervalBelowOneAndTakesValidValues) {
    pagetest::ScriptedPrompts prompts;
    // Starts with interval 5 and count 10; the prompts object records every message the dialog
    // shows.
    lumetra::CTestSetDlg dialog(5, 10, prompts);
    EXPECT_EQ(dialog.intervalField()->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog.countField()->text(), QStringLiteral("10"));
    const struct {
        const char* interval;
        const char* count;
        bool accepted;
        bool told;
    } cases[] = {
        {"0", "10", false, true}, {"", "10", false, true}, {"3", "", false, false}, {"3", "7", true, false}};
    for (const auto& c : cases) {
        prompts.told.clear();
        // Reset before each accept, so a refused case cannot pass by inheriting an earlier case's
        // Accepted result.
        dialog.setResult(QDialog::Rejected);
        dialog.intervalField()->setText(QString::fromLatin1(c.interval));
        dialog.countField()->setText(QString::fromLatin1(c.count));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.interval << "/" << c.count;
        // Only a missing or zero interval is reported; an empty count is refused without a
        // message.
        EXPECT_EQ(prompts.toldContains(lumetra::uiText(lumetra::text::kIntervalTooShort)), c.told)
            << c.interval << "/" << c.count;
    }
    // After the refusals, only the last valid case's values are kept.
    EXPECT_EQ(dialog.interval(), 3);
    EXPECT_EQ(dialog.count(), 7);
}

TEST(ChoiceDialog, OffersEveryStandardAndReportsTheSelection) {
    gloss::StandardList list;
    for (const char* name : {"A", "B", "C"}) {
        auto s = gloss::makeStandard({1, 2, 3}, 0);
        s.setName(name);
        // The list holds entries taken from the standards, one per name, in the order they were
        // appended.
        list.append(s.entry());
    }
    {
        lumetra::CSelDlg dialog;
        dialog.setList(&list);
        dialog.prepare();
        ASSERT_EQ(dialog.listBox()->count(), 3);
        EXPECT_EQ(dialog.listBox()->item(1)->text(), QStringLiteral("B"));
        // Before OK the selection reads 0.
        EXPECT_EQ(dialog.selection(), 0) << "before OK";
        dialog.accept();
        // On OK with no current row, the selection becomes -1.
        EXPECT_EQ(dialog.selection(), -1) << "OK with nothing selected";
    }
    {
        lumetra::CSelDlg dialog;
        dialog.setList(&list);
        dialog.prepare();
        // Row 2 is the third entry, "C", and it is reported as index 2.
        dialog.listBox()->setCurrentRow(2);
        dialog.accept();
        EXPECT_EQ(dialog.selection(), 2);
    }
}

}  // namespace
