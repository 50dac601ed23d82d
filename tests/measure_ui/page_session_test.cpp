// The unsaved session of the test page: every change is in the journal before
// the page shows it, a crash gives it back, and what ends unsaved work ends
// the journal.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>

#include "measure/session_journal.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CPageGloss;
using pagetest::PageTest;

std::vector<gloss::TestSample> rowsOf(const CPageGloss& page) {
    const auto rows = page.document().rows();
    return {rows.begin(), rows.end()};
}

class SessionPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        open();
    }
    void open() {
        page->setJournalPath(journal);
        page->show();
        page->onLinked();
    }
    bool pending() const { return gloss::sessionJournalPending(journal.toStdString()); }
    void fill() {
        page->modeCommand(CPageGloss::CmdCollect);
        measure({50.0f, 60.0f, 70.0f});
        page->modeCommand(CPageGloss::CmdManual);
        measure({51.0f, 61.0f, 71.0f});
        measure({52.0f, 63.5f, 72.0f});
        measure({53.0f, 60.5f, 73.0f});
    }
    // The program dies: its journal stays as it was, the next page starts.
    void crashAndRestart() {
        const QString kept = journal + QStringLiteral(".kept");
        ASSERT_TRUE(QFile::copy(journal, kept));
        page.reset();
        QFile::remove(journal);
        ASSERT_TRUE(QFile::rename(kept, journal));
        makePage();
        open();
    }
    QTemporaryDir dir;
    QString journal = dir.filePath(QStringLiteral("session.journal"));
};

TEST_F(SessionPageTest, ReadingsEditsAndDeletionsComeBackAfterACrash) {
    EXPECT_FALSE(pending()) << "nothing unsaved yet";
    fill();
    EXPECT_TRUE(pending());
    page->selectRow(2);
    page->deleteSelected();  // answered Yes
    page->selectRow(2);
    page->setSelectedAsStandard();
    measure({54.0f, 64.0f, 74.0f});
    const auto before = rowsOf(*page);
    ASSERT_EQ(before.size(), 4u);

    crashAndRestart();
    EXPECT_TRUE(page->hasUnendedSession());
    EXPECT_EQ(page->listModel().count(), 0);
    EXPECT_TRUE(page->offerSessionRestore());
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_TRUE(prompts.asked.back().contains(QStringLiteral("4条记录")))
        << prompts.asked.back().toStdString();
    EXPECT_EQ(rowsOf(*page), before);
    EXPECT_EQ(page->listModel().count(), 4);
    EXPECT_EQ(page->listModel().cellText(3, 0), QStringLiteral("3"));
    EXPECT_TRUE(page->isChanged());
    EXPECT_TRUE(page->windowTitleText().endsWith(QStringLiteral(" *]")));
    EXPECT_FALSE(page->statisticsLineText(1).isEmpty());
    EXPECT_EQ(page->viewState(), 1);

    // The restored work is journalled again: a second crash loses nothing either.
    measure({55.0f, 65.0f, 75.0f});
    const auto after = rowsOf(*page);
    crashAndRestart();
    EXPECT_TRUE(page->restoreSession());
    EXPECT_EQ(rowsOf(*page), after);
}

TEST_F(SessionPageTest, TheFileASessionCameFromComesBackInTheTitle) {
    fill();
    prompts.savePath = dir.filePath(QStringLiteral("batch 7.vkg"));
    ASSERT_TRUE(page->saveFile());
    EXPECT_FALSE(pending());
    measure({54.0f, 64.0f, 74.0f});
    crashAndRestart();
    ASSERT_TRUE(page->restoreSession());
    EXPECT_EQ(page->filePath(), prompts.savePath);
    EXPECT_EQ(page->windowTitleText(), QStringLiteral("Kavelo - [%1 *]").arg(prompts.savePath));
    EXPECT_EQ(page->listModel().testRowCount(), 4);
}

struct EndCase {
    const char* name;
    std::function<void()> act;
    bool journalStays;
};

TEST_F(SessionPageTest, WhatEndsTheJournal) {
    const EndCase cases[] = {
        {"save",
         [this] {
             prompts.savePath = dir.filePath(QStringLiteral("a.vkg"));
             ASSERT_TRUE(page->saveFile());
         },
         false},
        {"new, not saving",
         [this] {
             prompts.answers = {QMessageBox::No};
             page->newPage();
         },
         false},
        {"new, cancelled",
         [this] {
             prompts.answers = {QMessageBox::Cancel};
             page->newPage();
         },
         true},
        {"a deletion not confirmed",
         [this] {
             page->selectRow(1);
             prompts.answers = {QMessageBox::No};
             page->deleteSelected();
         },
         true},
        {"a failed save",
         [this] {
             prompts.savePath = dir.filePath(QStringLiteral("missing/b.vkg"));
             EXPECT_FALSE(page->saveFile());
         },
         true},
        {"the page ends (a clean exit)", [this] { page.reset(); }, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        makePage();
        open();
        fill();
        ASSERT_TRUE(pending());
        c.act();
        EXPECT_EQ(pending(), c.journalStays);
        if (page != nullptr) {
            page->setJournalPath({});
        }
        QFile::remove(journal);
    }
}

// The disk fills up while the user measures (a limit on the size of the
// files this process writes plays it): the status area says once that the
// rows are no longer kept safe, and again when they are; after a crash every
// row comes back, those taken while the disk was full too.
TEST_F(SessionPageTest, AFullDiskIsToldAndTheRowsTakenMeanwhileComeBackAfterACrash) {
    QSignalSpy status(page.get(), &CPageGloss::statusText);
    fill();
    ASSERT_TRUE(pending());
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = rlim_t(QFileInfo(journal).size() + 30);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    measure({54.0f, 64.0f, 74.0f});
    measure({55.0f, 65.0f, 75.0f});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_EQ(status.count(), 1) << "told once";
    EXPECT_EQ(status[0][0].toString(), lumetra::uiText(lumetra::text::kCrashGuardOff));
    EXPECT_TRUE(lumetra::uiText(lumetra::text::kCrashGuardOff).contains(QStringLiteral("崩溃保护已关闭")));

    measure({56.0f, 66.0f, 76.0f});
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status[1][0].toString(), lumetra::uiText(lumetra::text::kCrashGuardOn));
    measure({57.0f, 67.0f, 77.0f});
    const auto before = rowsOf(*page);
    ASSERT_EQ(before.size(), 8u);

    crashAndRestart();
    ASSERT_TRUE(page->restoreSession());
    EXPECT_EQ(rowsOf(*page), before);
}

// A start that finds what a crash left (the journal and the snapshot beside
// it) changes neither before the user has answered the question.
TEST_F(SessionPageTest, NothingACrashLeftIsTouchedBeforeTheAnswer) {
    fill();
    crashAndRestart();  // the journal a crash left,
    page.reset();       // and the snapshot beside it, as a crash in between leaves it
    const QString beside = journal + QStringLiteral(".new");
    {
        QFile file(beside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by the crash");
    }
    QFile kept(journal);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray journalBytes = kept.readAll();
    kept.close();
    makePage();
    open();
    QFile besideFile(beside);
    ASSERT_TRUE(besideFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(besideFile.readAll(), QByteArray("left by the crash"));
    besideFile.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), journalBytes);
    kept.close();

    prompts.answers = {QMessageBox::No};
    EXPECT_FALSE(page->offerSessionRestore());
    EXPECT_TRUE(QFile::exists(journal + QStringLiteral(".discarded")));
    measure({54.0f, 64.0f, 74.0f});
    EXPECT_TRUE(pending()) << "journalled again after the answer";
}

TEST_F(SessionPageTest, DecliningSetsTheJournalAsideAndACutJournalGivesWhatItHolds) {
    fill();
    crashAndRestart();
    prompts.answers = {QMessageBox::No};
    EXPECT_FALSE(page->offerSessionRestore());
    EXPECT_EQ(page->listModel().count(), 0);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(QFile::exists(journal + QStringLiteral(".discarded")));
    EXPECT_FALSE(page->offerSessionRestore()) << "asked once only";

    // A journal cut inside its last line: every whole line before it comes back.
    fill();
    crashAndRestart();
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 20));
    file.close();
    ASSERT_TRUE(page->restoreSession());
    EXPECT_EQ(page->listModel().testRowCount(), 2);
    EXPECT_EQ(page->listModel().cellText(2, 0), QStringLiteral("2"));
}

}  // namespace
