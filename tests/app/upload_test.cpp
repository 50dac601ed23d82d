// Upload commands 32813 and 32814 through the progress dialog, against the
// simulator: limits, completion, repeat, mismatch, failures told to the user.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/dialogs/calibration_dialog.h"
#include "app/dialogs/upload_dialog.h"
#include "measure/test_data_file.h"
#include "tests/app/app_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

using namespace lumetra;
using apptest::waitFor;

namespace {

// A test data file with `count` standards of `records` records each.
QString writeFile(const QTemporaryDir& dir, int count, int records, const std::string& version,
                  const std::string& model) {
    gloss::StandardList list;
    for (int i = 0; i < count; ++i) {
        gloss::StandardEntry e;
        e.name = "S" + std::to_string(i);
        e.gloss20 = 10.0f + float(i);
        e.gloss60 = 50.0f;
        e.gloss85 = 80.0f;
        e.tolerance = 1.5f;
        list.append(e.encode());
        for (int r = 0; r < records; ++r) {
            gloss::RecordEntry rec;
            rec.name = "R";
            rec.gloss60 = float(r);
            list.appendRecord(i, rec.encode());
        }
    }
    // The file name carries both counts, e.g. std40_0.vkg for 40 standards without records, so
    // files of different shapes can share one temporary directory.
    QString path = dir.path() + QStringLiteral("/std%1_%2.vkg").arg(count).arg(records);
    gloss::TestFileSource source;
    // The version and model go into the file's source fields; the mismatch test writes model
    // TR-999 here to get the file refused.
    source.version = version;
    source.model = model;
    gloss::TestFileResult result = gloss::writeTestFile(path.toStdString(), list, source);
    // EXPECT rather than ASSERT because the helper returns a value; the path is returned even when
    // writing failed, and the upload test then fails on its own checks.
    EXPECT_TRUE(result.ok());
    return path;
}

// The instrument reports version V6.20; the forty-standards test pairs it with a V6 file and
// expects only 29 of the 40 standards to be sent.
gloss::sim::SimOptions v6() {
    gloss::sim::SimOptions o;
    o.instrument.version = "V6.20";
    return o;
}

struct UploadRun {
    // Startup must finish and the instrument be identified before any command runs.
    explicit UploadRun(gloss::sim::SimOptions options) : w(std::move(options)) {
        w.window->startUp();
        EXPECT_TRUE(w.waitIdentified());
        // calibrationDialog() may be null; when a dialog is present it is dismissed with Skip.
        if (CalibrationDialog* c = w.window->calibrationDialog())
            c->skipButton()->click();
        // The chooser captures this and reads nextFile each time a command asks for a file, so a
        // test can change nextFile between open() calls.
        w.window->setUploadFileChooser([this] { return nextFile; });
    }
    // Yields the dialog only when it is visible, so a refused file or a cancelled choice gives
    // nullptr, which the mismatch test checks.
    UploadDialog* open(int command) {
        w.window->runCommand(command);
        UploadDialog* dlg = w.window->uploadDialog();
        return dlg && dlg->isVisible() ? dlg : nullptr;
    }
    apptest::LinkedWindow w;
    QTemporaryDir files;
    QString nextFile;
};

// 40 standards on a V6 instrument: 29 are sent, the bar's range is 40 and it
// stops at 29; "下载完成！"; closing after completion sends no end frame.
TEST(Upload, FortyStandardsToV6) {
    UploadRun run(v6());
    run.nextFile = writeFile(run.files, 40, 0, "V6.20", "TR-380");
    apptest::SentFrames sent;
    UploadDialog* dlg = run.open(CMD_UPLOAD_STANDARDS);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral(" 标样下载"));
    // The range is all 40 standards of the file although only 29 are sent, so the bar ends at 29
    // of 40.
    EXPECT_EQ(dlg->progress()->maximum(), 40);
    // While the upload runs, neither OK nor restart can be pressed.
    EXPECT_FALSE(dlg->okButton()->isEnabled());
    EXPECT_FALSE(dlg->restartButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return dlg->finished(); }, 30000));
    EXPECT_EQ(dlg->text()->text(), QStringLiteral("下载完成！"));
    EXPECT_EQ(dlg->progress()->value(), 29);
    EXPECT_TRUE(dlg->okButton()->isEnabled());
    EXPECT_TRUE(dlg->restartButton()->isEnabled());
    EXPECT_EQ(run.w.sim.sim->stats().uploadFramesStored, 29u);
    EXPECT_EQ(run.w.sim.sim->stats().uploadsCompleted, 1u);
    int data = 0, ends = 0;
    // Only 38-byte frames whose command byte is CMD_WRITE_STANDARD are counted; bytes 2 and 3 both
    // 0xFF mark the end frame, any other value a standard, giving 29 data frames and 1 end.
    for (const auto& f : sent.frames()) {
        if (f.size() != 38 || f[1] != gloss::CMD_WRITE_STANDARD)
            continue;
        if (f[2] == 0xFF && f[3] == 0xFF)
            ++ends;
        else
            ++data;
    }
    EXPECT_EQ(data, 29);
    EXPECT_EQ(ends, 1);
    // The frame count before closing lets the next check prove that closing added nothing.
    const std::size_t before = sent.frames().size();
    dlg->close();
    ASSERT_TRUE(waitFor([&] { return run.w.window->uploadDialog() == nullptr; }));
    EXPECT_EQ(sent.frames().size(), before) << "no end frame after completion";
    EXPECT_TRUE(run.w.messages.texts.isEmpty());
}

// With records: the range is the file's frame total; "重新下载" opens the file
// choice again and repeats in the same mode.
TEST(Upload, StandardsWithRecordsAndRestart) {
    UploadRun run({});
    run.nextFile = writeFile(run.files, 2, 3, "V7.10", "TR-380");
    int choices = 0;
    // This chooser replaces the one set by UploadRun and counts each time a file is asked for.
    run.w.window->setUploadFileChooser([&] {
        ++choices;
        return run.nextFile;
    });
    UploadDialog* dlg = run.open(CMD_UPLOAD_RECORDS);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("下载标样和记录"));
    EXPECT_EQ(dlg->progress()->maximum(), 8);  // (1 + 3) per standard
    ASSERT_TRUE(waitFor([&] { return dlg->finished(); }, 30000));
    EXPECT_EQ(dlg->text()->text(), QStringLiteral("下载完成！"));
    EXPECT_EQ(dlg->progress()->value(), 8);
    // Restart asks the chooser again, so the wait needs a second choice and a dialog in place.
    dlg->restartButton()->click();
    ASSERT_TRUE(waitFor([&] { return choices == 2 && run.w.window->uploadDialog(); }));
    UploadDialog* again = run.w.window->uploadDialog();
    EXPECT_EQ(again->windowTitle(), QStringLiteral("下载标样和记录"));
    ASSERT_TRUE(waitFor([&] { return again->finished(); }, 30000));
    // Both runs reached the instrument, so it counts two completed uploads.
    EXPECT_EQ(run.w.sim.sim->stats().uploadsCompleted, 2u);
    again->okButton()->click();
}

// A file of another model is refused with 192 and nothing is sent; an
// unreadable file is said so too.
TEST(Upload, MismatchedOrUnreadableFileSendsNothing) {
    UploadRun run({});
    // A file for model TR-999, where the other tests write TR-380, is refused before any frame is
    // sent.
    run.nextFile = writeFile(run.files, 3, 0, "V7.10", "TR-999");
    apptest::SentFrames sent;
    EXPECT_EQ(run.open(CMD_UPLOAD_STANDARDS), nullptr);
    EXPECT_EQ(run.w.messages.last(), uiText(text::kModelMismatch));
    // No file is written at this path, so reading it fails.
    run.nextFile = run.files.path() + QStringLiteral("/missing.vkg");
    EXPECT_EQ(run.open(CMD_UPLOAD_STANDARDS), nullptr);
    EXPECT_EQ(run.w.messages.last(), uiText(text::kUploadFileUnreadable));
    run.nextFile.clear();  // cancelled
    EXPECT_EQ(run.open(CMD_UPLOAD_STANDARDS), nullptr);
    // None of the three refused attempts may have sent a standard-write frame.
    for (const auto& f : sent.frames()) EXPECT_NE(f[1], gloss::CMD_WRITE_STANDARD);
}

// The instrument reports a write error: the dialog says the upload failed and
// offers OK and repeat; closing it sends the end frame.
TEST(Upload, FailureIsToldAndClosingEndsTheUpload) {
    UploadRun run({});
    run.nextFile = writeFile(run.files, 5, 0, "V7.10", "TR-380");
    // The fault is set before the upload starts, so the first write already meets it.
    run.w.sim.sim->control("fault hwerror 3");
    apptest::SentFrames sent;
    UploadDialog* dlg = run.open(CMD_UPLOAD_STANDARDS);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(waitFor([&] { return dlg->finished(); }, 30000));
    EXPECT_EQ(dlg->text()->text(), uiText(text::kDownloadFailed));
    EXPECT_TRUE(dlg->okButton()->isEnabled());
    EXPECT_TRUE(dlg->restartButton()->isEnabled());
    dlg->close();
    ASSERT_TRUE(waitFor([&] { return run.w.window->uploadDialog() == nullptr; }));
    auto frames = sent.frames();
    ASSERT_FALSE(frames.empty());
    // After closing, the link must no longer report a standards upload in progress.
    if (run.w.link.standardsUploadActive())
        ADD_FAILURE() << "upload still active";
    // The last frame sent is the end frame, marked by 0xFF in bytes 2 and 3.
    const auto& last = frames.back();
    EXPECT_EQ(last[1], gloss::CMD_WRITE_STANDARD);
    EXPECT_EQ(last[2], 0xFF);
    EXPECT_EQ(last[3], 0xFF);
}

// The link is lost during an upload: the dialog says so and can be closed.
TEST(Upload, LostLinkIsTold) {
    gloss::sim::SimOptions o;
    UploadRun run(o);
    run.nextFile = writeFile(run.files, 20, 0, "V7.10", "TR-380");
    // Added latency keeps the upload running long enough to disconnect part way.
    run.w.sim.sim->control("fault latency 30");
    UploadDialog* dlg = run.open(CMD_UPLOAD_STANDARDS);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(waitFor([&] { return dlg->progress()->value() >= 2; }, 30000));
    // The checks that follow do not wait, so disconnecting must update the dialog at once.
    run.w.link.disconnectLink();
    EXPECT_TRUE(dlg->finished());
    EXPECT_EQ(dlg->text()->text(), uiText(text::kDownloadInterrupted));
    EXPECT_TRUE(dlg->okButton()->isEnabled());
    // Without a link a repeat is impossible, so restart stays disabled while OK allows closing.
    EXPECT_FALSE(dlg->restartButton()->isEnabled());
    dlg->okButton()->click();
    ASSERT_TRUE(waitFor([&] { return run.w.window->uploadDialog() == nullptr; }));
}

}  // namespace
