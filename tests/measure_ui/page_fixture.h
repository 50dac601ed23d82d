/*
 * Builds a test page over scripted prompts and a scripted link, and records what the page tells,
 * asks and emits. ScriptedPrompts logs every message and question, hands back queued answers, and
 * returns preset paths for the file dialogs. FakeLink reports fixed version, model and capacities
 * and counts measurement requests. answerWith and measure close the loop: a request queues the
 * next reading, which reaches the page through the event loop. measure then waits until that
 * reading is used and requestState() is 2.
 */
#pragma once
// A test page with scripted answers to its questions and dialogs, and a
// scripted link that counts measurement requests.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "measure/detail/data_dlg.h"
#include "measure/detail/detail_state.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/page_link.h"
#include "measure/ui/sel_dlg.h"
#include "tests/common/suite_test_paths.h"
#include "ui/page_settings.h"
#include "ui/prompts.h"

namespace pagetest {

// Upper bound for every wait; QTest::qWaitFor keeps processing events until the condition holds
// and returns false on timeout, so a stalled measurement fails an ASSERT instead of hanging the
// run.
inline constexpr int kGuardMs = 30'000;

template <typename Condition>
bool waitUntil(Condition condition) {
    return QTest::qWaitFor(condition, kGuardMs);
}

struct ScriptedPrompts : lumetra::Prompts {
    struct Message {
        QString caption;
        QString text;
    };
    std::vector<Message> told;
    std::vector<QString> asked;
    // Each ask() takes the front answer, in order; once the queue runs dry every further question
    // is answered Yes.
    std::deque<QMessageBox::StandardButton> answers;  // Yes when empty
    QString savePath;
    // Counted so a test can check that a save really asked for a name instead of writing to a file
    // the page already named.
    int saveDialogs = 0;  // how often a name to save under was asked for
    // Reported back as the chosen file type; the save tests rely on this filter to have the .vkg
    // ending added to a name typed without one.
    QString saveFilter = QStringLiteral("光泽度仪测试文件(*.vkg)");
    QString openPath;
    QString openFolder;                      // the folder the last open dialog started in
    std::function<bool(QDialog&)> onDialog;  // default: OK
    int dialogs = 0;

    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        asked.push_back(text);
        if (answers.empty()) {
            return QMessageBox::Yes;
        }
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void tell(QWidget*, const QString& caption, const QString& text) override {
        told.push_back({caption, text});
    }
    // An empty savePath is how the tests express a cancelled save dialog; the counter goes up
    // either way.
    QString saveFileName(QWidget*, const QString&, const QString&, QString* selectedFilter) override {
        ++saveDialogs;
        if (selectedFilter != nullptr) {
            *selectedFilter = saveFilter;
        }
        return savePath;
    }
    QString openFileName(QWidget*, const QString& folder, const QString&) override {
        openFolder = folder;
        return openPath;
    }
    // prepare() runs on a detail or choice dialog before onDialog sees it; without an onDialog the
    // dialog is accepted, so run() returns true.
    bool run(QDialog& dialog) override {
        ++dialogs;
        if (auto* detail = qobject_cast<lumetra::CDataDlg*>(&dialog)) {
            detail->prepare();
        }
        if (auto* choice = qobject_cast<lumetra::CSelDlg*>(&dialog)) {
            choice->prepare();
        }
        if (onDialog) {
            return onDialog(dialog);
        }
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    }
    bool toldContains(const QString& part) const {
        for (const auto& m : told) {
            if (m.text.contains(part)) {
                return true;
            }
        }
        return false;
    }
};

struct FakeLink : lumetra::PageLink {
    bool linked = true;
    QString versionText = QStringLiteral("V8.01");
    QString modelText = QStringLiteral("TR-380");
    std::uint32_t records = 1000;
    std::uint32_t standards = 100;
    int requests = 0;
    std::function<void()> onRequest;

    bool isLinked() const override { return linked; }
    QString version() const override { return versionText; }
    QString model() const override { return modelText; }
    std::uint32_t recordsPerStandard() const override { return records; }
    std::uint32_t standardsCapacity() const override { return standards; }
    // onRequest runs inside the request itself, and the request always reports 0.
    int requestMeasurement() override {
        ++requests;
        if (onRequest) {
            onRequest();
        }
        return 0;
    }
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before makePage, because the page takes the settings object when it is built.
        settings.dispRef = 0;
        makePage();
    }
    void makePage() {
        page = std::make_unique<lumetra::CPageGloss>(settings, &prompts, detail);
        // savedDispRef keeps the last view the page switched to; the initial -7 means viewSwitched
        // has not been emitted since the test began.
        QObject::connect(page.get(), &lumetra::CPageGloss::viewSwitched, [this](int v) { savedDispRef = v; });
        page->setResourceDir(QString::fromStdString(suite_paths::resourceDir()));
        page->resize(900, 640);
        // The link is handed over last, after the resource folder and size are set.
        page->setLink(&link);
    }
    // A link whose instrument answers every request with the next reading.
    void answerWith(std::vector<gloss::Reading> readings) {
        queue = std::deque<gloss::Reading>(readings.begin(), readings.end());
        link.onRequest = [this] {
            if (queue.empty()) {
                return;
            }
            const gloss::Reading r = queue.front();
            queue.pop_front();
            // The reading is posted with a zero-delay timer, so onReading runs from the event loop
            // after requestMeasurement has returned, not while the page is still inside its own
            // request.
            QTimer::singleShot(0, page.get(), [this, r] { page->onReading(r); });
        };
    }
    void measure(const gloss::Reading& r) {
        answerWith({r});
        page->testPressed();
        // Both conditions are needed: an empty queue only shows the reading was taken, while
        // requestState() of 2 shows the page has finished handling it.
        ASSERT_TRUE(waitUntil([&] { return queue.empty() && page->requestState() == 2; }));
    }
    QString cell(int row, int column) const { return page->listModel().cellText(row, column); }
    bool marked(int row, int column) const { return page->listModel().cellMarked(row, column); }

    lumetra::TestPageSettings settings;
    lumetra::DetailState detail;
    int savedDispRef = -7;  // what the page gave to keep as PageGloss/DispRef
    ScriptedPrompts prompts;
    FakeLink link;
    std::deque<gloss::Reading> queue;
    // Declared last, so it is destroyed first, before the prompts, link and settings it was given.
    std::unique_ptr<lumetra::CPageGloss> page;
};

}  // namespace pagetest
