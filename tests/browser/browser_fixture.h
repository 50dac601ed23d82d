/*
 * Sets up the device data page tests against a simulated meter: a test data file written into a
 * temporary directory, a simulator that loads it, an InstrumentLink opened on the simulator's
 * slave port, and the page made by createBrowserPage. Tests call start() with options from
 * threeStandards(), which starts the simulator, builds and wires the page, and links; readMemory()
 * then runs a read to its end. ScriptedPrompts and MenuSpy stand in for every message box, dialog
 * and popup menu, recording what the page asked or offered and returning the answers the test set
 * beforehand. The page holds the link through its context, so TearDown drops the page hooks before
 * the link and the link before the simulator.
 */
#pragma once
// The device data page against the simulated meter: a V8 meter whose memory
// holds three standards from a test data file made here, the real link, and
// the page created by the shell's adapter and wired to the link as the main
// window wires it. Questions, dialogs and the popup menu are answered by the
// test.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/browser_page_adapter.h"
#include "browser/edit_std_dlg.h"
#include "browser/my_list_box.h"
#include "browser/page_browser.h"
#include "browser/record_rows.h"
#include "link/instrument_link.h"
#include "measure/detail/data_dlg.h"
#include "measure/detail/detail_state.h"
#include "measure/local_time.h"
#include "measure/test_data_file.h"
#include "protocol/records.h"
#include "sim/simulator.h"
#include "tests/common/event_wait.h"
#include "tests/common/suite_test_paths.h"
#include "ui/prompts.h"

namespace browsertest {

// The time limit, in milliseconds, passed to runEventsUntil for each single wait.
inline constexpr int kGuardMs = 30'000;

// Runs the Qt event loop until the condition holds; callers wrap it in ASSERT_TRUE, so the
// condition must become true through signals the loop delivers.
template <typename Condition>
bool waitUntil(Condition condition) {
    return testwait::runEventsUntil(condition, kGuardMs);
}

// Each question's text goes to asked and each notice's to told; answers come from the fields the
// test fills before the page acts.
struct ScriptedPrompts : lumetra::Prompts {
    std::vector<QString> told;
    std::vector<QString> asked;
    // Taken front to back, one per ask: a test that queues {No} gets No for the first question and
    // Yes for every later one.
    std::deque<QMessageBox::StandardButton> answers;  // Yes when empty
    QString openPath;
    // Decides the outcome after prepare() has filled the dialog's fields; its return value is what
    // run() reports to the page.
    std::function<bool(QDialog&)> onDialog;  // default: OK
    int dialogs = 0;

    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        asked.push_back(text);
        if (answers.empty())
            return QMessageBox::Yes;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void tell(QWidget*, const QString&, const QString& text) override { told.push_back(text); }
    QString openFileName(QWidget*, const QString&, const QString&) override { return openPath; }
    QString savePath;  // the save dialog's answer
    QString saveFileName(QWidget*, const QString&, const QString&, QString*) override { return savePath; }
    // Used in place of showing the dialog: the detail and edit dialogs get prepare() here because
    // nothing executes them, then either onDialog decides or the dialog is accepted and true
    // returned.
    bool run(QDialog& dialog) override {
        ++dialogs;
        if (auto* detail = qobject_cast<lumetra::CDataDlg*>(&dialog))
            detail->prepare();
        if (auto* edit = qobject_cast<lumetra::CEditStdDlg*>(&dialog))
            edit->prepare();
        if (onDialog)
            return onDialog(dialog);
        dialog.accept();
        return true;
    }
};

// What the popup menu offered, and the command the test picks (0: none).
struct MenuSpy {
    int shown = 0;
    // Refilled from the menu's actions each time the menu runner is called, so enabled() answers
    // only for the last menu shown and is false for a command that menu did not offer.
    std::vector<std::pair<int, bool>> commands;  // command, enabled
    int choose = 0;
    bool enabled(int command) const {
        for (const auto& [c, on] : commands)
            if (c == command)
                return on;
        return false;
    }
};

// A name and the readings at 20°, 60° and 85°, shared by standardBytes and recordBytes.
struct Sample {
    const char* name;
    float g20, g60, g85;
};

inline gloss::EntryBytes standardBytes(const Sample& s, float tolerance, gloss::LocalSeconds time) {
    gloss::StandardEntry e;
    e.name = s.name;
    e.gloss20 = s.g20;
    e.gloss60 = s.g60;
    e.gloss85 = s.g85;
    e.tolerance = tolerance;
    e.time = time;
    return e.encode();
}

inline gloss::EntryBytes recordBytes(const Sample& s, gloss::LocalSeconds time) {
    gloss::RecordEntry e;
    e.name = s.name;
    e.gloss20 = s.g20;
    e.gloss60 = s.g60;
    e.gloss85 = s.g85;
    e.time = time;
    return e.encode();
}

// Three standards: "A1" (50.0 at 60°) with two records, the first at 51.26;
// "B2" with three records; "C3" with none.
inline void writeThreeStandards(const QString& path, const std::string& version = "V8.01") {
    // Records follow their standard by 60 and 120 seconds; B2 is an hour after A1 and C3 two
    // hours, which the time column shows back, e.g. 11:00:00 for B2.
    const gloss::LocalSeconds t0 = gloss::toLocalSeconds(2026, 12, 1, 10, 0, 0);
    gloss::StandardList list;
    list.append(standardBytes({"A1", 40.0f, 50.0f, 60.0f}, 1.5f, t0));
    // The first argument is the standard's position in the list, so each standard is appended
    // before its records.
    list.appendRecord(0, recordBytes({"1", 41.0f, 51.26f, 59.0f}, t0 + 60));
    list.appendRecord(0, recordBytes({"2", 39.5f, 49.0f, 61.2f}, t0 + 120));
    list.append(standardBytes({"B2", 10.0f, 20.0f, 30.0f}, 2.0f, t0 + 3600));
    // The 20° readings are 11, 12 and 13 against B2's 10, which makes the third record's
    // difference 3.0.
    for (int k = 0; k < 3; ++k)
        list.appendRecord(1, recordBytes({"r", 11.0f + float(k), 21.0f, 31.0f}, t0 + 3700));
    list.append(standardBytes({"C3", 80.0f, 90.0f, 95.0f}, 1.0f, t0 + 7200));
    gloss::TestFileSource source;
    source.version = version;
    source.model = "TR-380";
    // Four slots with three filled; the read's first phase looks at all four. The simulator
    // options in threeStandards() give the same capacity.
    source.capacity = {4, 10};
    // An ASSERT in a void helper only leaves this function; the calling test goes on.
    ASSERT_TRUE(gloss::writeTestFile(path.toStdString(), list, source).ok());
}

class BrowserSimTest : public ::testing::Test {
protected:
    // The page's hooks hold a pointer to the link, so they go first; the link goes before the
    // simulator whose port it opened.
    void TearDown() override {
        hooks.reset();
        link.reset();
        sim.reset();
    }

    // The model lets a test run a single-angle meter (TR-300) over the same three standards.
    gloss::sim::SimOptions threeStandards(const std::string& model = "TR-380") {
        const QString file = dir.filePath(QStringLiteral("meter.vkg"));
        writeThreeStandards(file);
        gloss::sim::SimOptions options;
        options.instrument.version = "V8.01";
        options.instrument.model = model;
        options.instrument.capacity = {4, 10};
        options.capacityGiven = true;
        options.memory = gloss::sim::MemorySource::File;
        options.loadFile = file.toStdString();
        return options;
    }

    // The page as the shell creates it, wired to a link that is not connected yet.
    void makePage() {
        link = std::make_unique<lumetra::InstrumentLink>();
        // The finder gives no path; the tests link explicitly through connectPort().
        link->setDeviceFinder([] { return QString(); });
        lumetra::PageContext context;
        context.link = link.get();
        context.prompts = &prompts;
        context.detail = &detail;
        // Keeps the raw bytes of each row the detail dialog hands back, for the tests to decode.
        context.addToLibrary = [this](const gloss::StandardRecord& row) { added.push_back(row.bytes); };
        hooks = lumetra::createBrowserPage(context);
        ASSERT_NE(hooks, nullptr);
        page = qobject_cast<lumetra::CPageBrowser*>(hooks->widget());
        ASSERT_NE(page, nullptr);
        page->setResourceDir(QString::fromStdString(suite_paths::resourceDir()));
        // Records each action's command and enabled state, and returns menus.choose as the picked
        // command without showing the menu.
        page->setMenuRunner([this](QMenu& menu, const QPoint&) {
            ++menus.shown;
            menus.commands.clear();
            for (QAction* a : menu.actions()) menus.commands.emplace_back(a->data().toInt(), a->isEnabled());
            return menus.choose;
        });
        // With the wizard off, Save only records which list it was given.
        if (!useWizard)
            page->setExportService(
                [this](QWidget*, const gloss::StandardList& list, const gloss::TestFileSource*) {
                    exported = &list;
                    return true;
                });
        // The same three link signals the main window forwards to the page; the page is the
        // context object, so the connections end with it.
        QObject::connect(link.get(), &lumetra::InstrumentLink::readProgress, page,
                         [this](int r, int t, int phase) { hooks->readProgress(r, t, phase); });
        QObject::connect(link.get(), &lumetra::InstrumentLink::readDone, page, [this] { hooks->readDone(); });
        QObject::connect(link.get(), &lumetra::InstrumentLink::linkClosed, page,
                         [this] { hooks->linkDown(); });
        page->resize(900, 520);
        page->show();
    }

    // The simulator starts first so its slave path exists; the counters are connected before
    // connectLink() waits on them.
    void start(const gloss::sim::SimOptions& options) {
        sim = std::make_unique<gloss::sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(error)) << error;
        makePage();
        QObject::connect(link.get(), &lumetra::InstrumentLink::identification, page,
                         [this] { ++identified; });
        QObject::connect(link.get(), &lumetra::InstrumentLink::measurement, page, [this] { ++measured; });
        connectLink();
    }

    // Answers come in order: once a measurement asked after the identification
    // is back, the capacity answer before it has been handled too.
    void connectLink() {
        const int before = identified;
        ASSERT_EQ(link->connectPort(QString::fromStdString(sim->slavePath())), 1);
        // identification is awaited on the count from before connectPort(), so an earlier link
        // cannot satisfy the wait.
        ASSERT_TRUE(waitUntil([&] { return identified == before + 1; }));
        const int readings = measured;
        ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return measured == readings + 1; }));
    }

    // Selecting tab 1: the read runs to its end.
    void readMemory() {
        ASSERT_TRUE(hooks->startRead());
        // The state changes at once, before any block is answered.
        EXPECT_EQ(page->state(), lumetra::CPageBrowser::Reading);
        ASSERT_TRUE(waitUntil([&] { return page->state() == lumetra::CPageBrowser::ShowingData; }));
    }

    // Row 0 is the instrument header; each standard follows it, indented by two spaces.
    QString entryText(int row) const { return page->standardsList().item(row)->text(); }
    QString cell(int row, int column) const { return page->recordsList().topLevelItem(row)->text(column); }
    int rows() const { return page->recordsList().topLevelItemCount(); }
    // Positions count the header row: position 1 is the first standard.
    void select(int position) { page->standardsList().setCurrentRow(position); }

    QTemporaryDir dir;
    std::unique_ptr<gloss::sim::Simulator> sim;
    std::unique_ptr<lumetra::InstrumentLink> link;
    lumetra::DetailState detail;
    ScriptedPrompts prompts;
    std::unique_ptr<lumetra::BrowserPageHooks> hooks;
    lumetra::CPageBrowser* page = nullptr;
    MenuSpy menus;
    bool useWizard = false;  // Save runs the shell's export wizard instead of recording its list
    int identified = 0;
    int measured = 0;
    std::vector<std::array<std::uint8_t, 36>> added;
    // Points at the list the page passed to its export service; it stays valid only while that
    // list lives.
    const gloss::StandardList* exported = nullptr;
};

}  // namespace browsertest
