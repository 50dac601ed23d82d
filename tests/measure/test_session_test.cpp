// The test session as a later caller (an archive of sessions) uses it without
// the page: one save call says whether the rows were written and where, a
// failed save leaves the unsaved work as unsaved as it was, and what a
// session saved opens in another one, within the limit of the instrument
// linked when it opens.
#include "measure/test_session.h"

#include "measure/test_control.h"
#include "tests/common/suite_test_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace gloss;

const std::string templatePath = suite_paths::templateDir() + "/Excel01_en.xls";

std::vector<Reading> readingsOf(const TestDocument& d) {
    std::vector<Reading> out;
    for (const TestSample& row : d.rows()) {
        out.push_back(readingOf(row));
    }
    return out;
}

SessionInstrument v8(bool linked, std::uint32_t recordsPerStandard) {
    return {true, linked, "V8.01", "TR-380", {20, recordsPerStandard}};
}

class TestSessionTest : public ::testing::Test {
protected:
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("test_session_" + std::to_string(::getpid()) + "_" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    SessionInstrument instrument = v8(true, 1000);
    TestSession::Hooks hooks{[this] { return instrument; },
                             [] {
                                 xls::WorkbookWriteContext context;
                                 context.templatePath = templatePath;
                                 context.messages.engineError = [](const std::string&) {};
                                 context.messages.templateMissing = [] {};
                                 return context;
                             },
                             {}};

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string at(const std::string& name) const { return (folder / name).string(); }

    // A standard and `tests` test rows, unsaved and journalled.
    void fill(TestSession& session, int tests) {
        session.setJournalPath(at("session.journal"));
        session.document().setStandard(makeStandard({50, 60, 70}, 1709208000));
        session.markChanged();
        for (int k = 0; k < tests; ++k) {
            session.document().appendTest(makeTest({51.0f + float(k), 61, 71}, 1709208001 + k));
        }
    }
};

TEST_F(TestSessionTest, AFailedSaveSaysWhyAndLeavesTheWorkUnsaved) {
    struct Case {
        const char* name;
        std::string file;
        bool standard;
        int laterTests;  // test rows taken after the work was saved once
        const char* version;
        SaveFailure failure;
        int rows, cap;
    };
    const std::vector<Case> cases = {
        {"not a file kind of ours", "rows.txt", true, 1, "V8.01", SaveFailure::UnknownEnding, 0, 0},
        {"a test data file needs a standard", "rows.vkg", false, 1, "V8.01", SaveFailure::NoStandard, 0, 0},
        {"more rows than a V7 file holds", "rows.vkg", true, 99, "V7.02", SaveFailure::TooManyRows, 101, 100},
        {"a folder that is not there", "missing/rows.vkg", true, 1, "V8.01", SaveFailure::WriteFailed, 0, 0},
        {"a workbook in a folder that is not there", "missing/rows.xls", true, 1, "V8.01",
         SaveFailure::WorkbookFailed, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instrument.version = c.version;
        TestSession session(hooks);
        fill(session, 2);
        ASSERT_TRUE(session.save(at("before.vkg")).ok());

        for (int k = 0; k < c.laterTests; ++k) {
            session.document().appendTest(makeTest({1, 2, 3}, 1709209000 + k));
        }
        if (!c.standard) {
            session.document().removeStandard();
        }
        session.markChanged();
        const std::string before = session.filePath();
        const SaveResult result = session.save(at(c.file));
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.path, at(c.file));
        EXPECT_EQ(result.rows, c.rows);
        EXPECT_EQ(result.cap, c.cap);
        EXPECT_EQ(session.filePath(), before);
        EXPECT_TRUE(session.changed());
        // The unsaved rows are still journalled.
        EXPECT_TRUE(sessionJournalPending(session.journalPath()));
        EXPECT_FALSE(std::filesystem::exists(at(c.file)));
        session.endJournal();
    }
}

TEST_F(TestSessionTest, WhatOneSessionSavedOpensInAnotherAsSaved) {
    for (const char* file : {"day.vkg", "DAY.VKG", "day.xls", "day.XLSX"}) {
        SCOPED_TRACE(file);
        TestSession saving(hooks);
        fill(saving, 3);
        saving.setSampleCounter(7);
        const SaveResult result = saving.save(at(file));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.path, at(file));
        EXPECT_EQ(saving.filePath(), at(file));
        EXPECT_FALSE(saving.changed());
        // Saved work needs no journal.
        EXPECT_FALSE(sessionJournalPending(saving.journalPath()));

        TestSession opening(hooks);
        const OpenedFile opened = opening.read(at(file));
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(opening.take(opened, 0), 0);
        EXPECT_EQ(readingsOf(opening.document()), readingsOf(saving.document()));
        EXPECT_TRUE(opening.document().hasStandard());
        EXPECT_EQ(opening.filePath(), at(file));
        EXPECT_FALSE(opening.changed());
        saving.endJournal();
        std::filesystem::remove(at(file));
    }
}

TEST_F(TestSessionTest, AFileOpensWithinTheLimitOfTheInstrumentLinkedWhenItOpens) {
    TestSession saving(hooks);
    fill(saving, 5);
    ASSERT_TRUE(saving.save(at("five.vkg")).ok());
    saving.endJournal();

    // Unsaved work of its own; then the same instrument is linked again
    // after its capacity changed to fewer records than the file holds.
    TestSession opening(hooks);
    fill(opening, 1);
    const std::vector<Reading> own = readingsOf(opening.document());
    instrument = v8(true, 3);
    EXPECT_EQ(opening.recordLimit(), 3);
    const OpenedFile refused = opening.read(at("five.vkg"));
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(opening.take(refused, 0), 0);
    EXPECT_EQ(readingsOf(opening.document()), own);
    EXPECT_TRUE(opening.changed());
    EXPECT_EQ(opening.filePath(), "");

    // Unlinked, the link's capacity no longer bounds the rows.
    instrument.linked = false;
    EXPECT_EQ(opening.recordLimit(), kUnlinkedRecordLimit);
    const OpenedFile opened = opening.read(at("five.vkg"));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opening.take(opened, 0), 0);
    EXPECT_EQ(readingsOf(opening.document()), readingsOf(saving.document()));
    EXPECT_EQ(opening.filePath(), at("five.vkg"));
    EXPECT_FALSE(opening.changed());
    // The work given up for the file needs no journal any more.
    EXPECT_FALSE(sessionJournalPending(opening.journalPath()));
}

}  // namespace
