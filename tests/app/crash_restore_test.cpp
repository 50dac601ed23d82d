// A test session survives a crash: Lumetra runs as a process of its own (this
// test program started again in a child mode that runs Lumetra's start-up
// with the built-in pages, as the program's main does), linked to the
// simulator. Its test page takes readings as a technician's presses of the
// test button would; the process is killed with SIGKILL in the middle of the
// session; Lumetra starts again, says so, is told Yes, and every reading is
// back in the page.
//
// A headless (offscreen) Qt program takes no input from outside, so the child
// presses the page's test button and answers the questions itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/pages/page_factory.h"
#include "app/shell/startup.h"
#include "measure/session_journal.h"
#include "measure/ui/page_gloss.h"
#include "tests/app/app_fixture.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace apptest {

namespace {

lumetra::CPageGloss* findPage() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* page = qobject_cast<lumetra::CPageGloss*>(w))
            return page;
    return nullptr;
}

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Answers as the user would: Yes to the restore question, No to "save the
// changes?" and to anything else; messages go to standard error.
struct ChildPrompts : lumetra::Prompts {
    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        std::fprintf(stderr, "asked: %s\n", text.toUtf8().constData());
        return text.contains(lumetra::uiText(lumetra::text::kAskRestore).left(6)) ? QMessageBox::Yes
                                                                                  : QMessageBox::No;
    }
    void tell(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "told: %s\n", text.toUtf8().constData());
    }
    bool run(QDialog&) override { return false; }
};

}  // namespace

int runCrashChild(const QString& mode) {
    ChildPrompts prompts;
    QTimer driver;
    int rows = -1;
    bool reported = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        lumetra::CPageGloss* page = findPage();
        if (page == nullptr)
            return;
        if (mode == QLatin1String("record")) {
            if (!page->isLinked())
                return;
            if (rows < 0) {
                page->modeCommand(lumetra::CPageGloss::CmdCollect);
                page->testPressed();
                rows = 0;
                return;
            }
            const int now = page->listModel().count();
            if (now == rows || page->requestState() != 2)
                return;
            rows = now;
            say(QStringLiteral("rows %1").arg(rows));
            if (rows == 1)
                page->modeCommand(lumetra::CPageGloss::CmdManual);
            page->testPressed();  // the next reading; the parent kills us at some point
            return;
        }
        // restore: once the question was answered, tell what the page holds and end.
        if (reported || !page->isChanged())
            return;
        reported = true;
        say(QStringLiteral("title %1").arg(page->windowTitleText()));
        for (int row = 0; row < page->listModel().count(); ++row)
            say(QStringLiteral("row %1 %2")
                    .arg(page->listModel().cellText(row, 0),
                         page->listModel().cellText(row, lumetra::GlossListModel::Value60)));
        say(QStringLiteral("end"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("lumetra::MainWindow"))
                QTimer::singleShot(0, w, [w] { w->close(); });
    });
    driver.start(20);
    lumetra::StartupOptions options;
    options.programFile = qEnvironmentVariable("APPTEST_PROGRAM");
    options.lockDir = qEnvironmentVariable("APPTEST_LOCK_DIR");
    options.pages = lumetra::builtInPages();
    options.prompts = &prompts;
    return lumetra::runLumetra(options);
}

namespace {

struct Child {
    QProcess process;
    QStringList lines;
    explicit Child(const QString& mode, const QProcessEnvironment& base) {
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("APPTEST_CHILD"), mode);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits for a line starting with prefix; false when the child ended or took too long.
    bool waitForLine(const QString& prefix, int ms = 60000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            while (process.canReadLine()) {
                lines << QString::fromUtf8(process.readLine()).trimmed();
                if (lines.last().startsWith(prefix))
                    return true;
            }
            if (process.state() == QProcess::NotRunning && !process.canReadLine())
                return false;
            process.waitForReadyRead(200);
        }
        return false;
    }
};

TEST(CrashRestore, EveryReadingIsBackAfterSigkill) {
    const std::vector<gloss::Reading> readings = {
        {50.5f, 60.5f, 70.5f}, {51, 61.5f, 71}, {52, 62.5f, 72}, {53, 63.5f, 73}, {54, 64.5f, 74}};
    SimRun sim;
    QString list;
    for (const auto& r : readings)
        list += QStringLiteral(" %1,%2,%3").arg(r.gloss20).arg(r.gloss60).arg(r.gloss85);
    ASSERT_EQ(sim.sim->control("readings" + list.toStdString()), "ok");
    ProgramDir dir;
    dir.writeFile(QStringLiteral("lumetra.ini"),
                  QStringLiteral("[ScanComPort]\nPortName=%1\n[PageGloss]\nDispRef=0\n").arg(sim.path()));
    QTemporaryDir userData, lock;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), userData.path());
    env.insert(QStringLiteral("APPTEST_PROGRAM"), dir.program());
    env.insert(QStringLiteral("APPTEST_LOCK_DIR"), lock.path());

    {
        Child record(QStringLiteral("record"), env);
        // The standard and three test rows, then the process dies in the middle of the session.
        ASSERT_TRUE(record.waitForLine(QStringLiteral("rows 4"))) << record.lines.join(u'\n').toStdString();
        ASSERT_EQ(::kill(pid_t(record.process.processId()), SIGKILL), 0);
        ASSERT_TRUE(record.process.waitForFinished(10000));
        EXPECT_EQ(record.process.exitStatus(), QProcess::CrashExit);
    }
    // What the killed process had shown may include a fifth row on its way:
    // the restored page must hold at least the four rows it reported.
    dir.writeFile(QStringLiteral("lumetra.ini"),
                  QStringLiteral("[ScanComPort]\nPortName=%1\n[PageGloss]\nDispRef=0\n")
                      .arg(userData.filePath(QStringLiteral("no-port"))));
    Child restore(QStringLiteral("restore"), env);
    ASSERT_TRUE(restore.waitForLine(QStringLiteral("end"))) << restore.lines.join(u'\n').toStdString();
    ASSERT_TRUE(restore.process.waitForFinished(30000));
    EXPECT_EQ(restore.process.exitCode(), 0);
    QStringList rows = restore.lines.filter(QRegularExpression(QStringLiteral("^row ")));
    ASSERT_GE(rows.size(), 4) << restore.lines.join(u'\n').toStdString();
    EXPECT_EQ(rows[0].toStdString(), "row std 60.5");
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].toStdString(),
                  QStringLiteral("row %1 %2")
                      .arg(i)
                      .arg(double(readings[std::size_t(i) % readings.size()].gloss60), 0, 'f', 1)
                      .toStdString());
    EXPECT_TRUE(restore.lines.filter(QStringLiteral("title ")).value(0).endsWith(QStringLiteral(" *]")));
    // The clean exit (told not to save) ended the journal.
    EXPECT_FALSE(gloss::sessionJournalPending(QDir(userData.filePath(QStringLiteral("app_tests")))
                                                  .filePath(QStringLiteral("session.journal"))
                                                  .toStdString()));
}

}  // namespace
}  // namespace apptest
