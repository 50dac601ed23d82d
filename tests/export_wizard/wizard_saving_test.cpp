// The saving after Finish, through runExportWizard as the device data page
// calls it: workbooks into a folder that did not exist (read back by FreeXL),
// two standards of one name under each policy, CSV, the standard file read
// back by the test data reader, a failure reported at the end without
// stopping the others, Cancel between files, and the folder opened at the
// end even when every file was skipped.
#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <cstring>

#include "export/cexcel.h"
#include "measure/test_data_file.h"
#include "tests/common/suite_test_paths.h"
#include "tests/export/freexl_reader.h"
#include "tests/export_wizard/wizard_fixture.h"

namespace lumetra::testing {
namespace {

using gloss::xls::testing::readWithFreeXl;

// Returns the default folder that the folder formats save into when no other folder is chosen: the
// fixture's program folder plus "/GlossData".
QString glossData(const QString& program) {
    return program + QStringLiteral("/GlossData");
}

TEST_F(WizardTest, WorkbooksGoIntoTheCreatedDefaultFolderWhichIsOpened) {
    // The second number is the standard's record count; the test reads it back at cell {3, 2}. The
    // third name holds a path separator.
    fill({{"\xb1\xea\xd7\xbc", 3}, {"B", 1}, {"../x", 2}});
    prompts_.onSheet = walk({0, 2}, 0);
    ASSERT_TRUE(runExportWizard(nullptr, list_, context_, prompts_));
    const QString folder = glossData(program_);
    EXPECT_EQ(opened_, QStringList{folder});
    // An empty told list means no message was shown to the user. The join only prints the messages
    // if this check fails.
    EXPECT_TRUE(prompts_.told.isEmpty()) << prompts_.told.join(u'\n').toStdString();
    // The entry list is sorted by name, so "_._x.xls" comes before the CJK name. The name "../x"
    // is saved with its first dot and its slash replaced by underscores, so the file stays inside
    // the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("_._x.xls"), QStringLiteral("标准.xls")}));
    // Cells of sheet 0 are looked up by the same pair the workbook writer uses. {5, 0} holds the
    // name and {3, 2} holds the record count (3 here).
    const auto sheets = readWithFreeXl((folder + QStringLiteral("/标准.xls")).toStdString());
    ASSERT_TRUE(sheets);
    const auto& cells = sheets->at(0).text;
    EXPECT_EQ(cells.at({5, 0}), "标准");
    EXPECT_EQ(cells.at({3, 2}), "3");
    EXPECT_EQ(cells.at({6, 4}), "51.26");  // the first record's 60°
    // This is the value beside the 60° reading, the same 1.26 that follows 51.26 in the CSV row
    // checked in CsvFilesInAChosenFolder.
    EXPECT_EQ(cells.at({6, 5}), "1.26");
}

TEST_F(WizardTest, CancelOnAnyPageSavesNothing) {
    fill({{"A"}});
    // Cancel is clicked on the first page shown. The whole wizard then returns false before any
    // saving starts.
    prompts_.onSheet = [](CExportSheet& s) {
        s.button(CExportSheet::Button::Cancel)->click();
        return false;
    };
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_));
    // The default folder does not exist afterwards, so it is created only once saving begins, not
    // when the wizard opens.
    EXPECT_FALSE(QFileInfo::exists(glossData(program_)));
    EXPECT_TRUE(opened_.isEmpty());
}

// Two standards named "A" and, from an earlier save, a file "A.xls".
TEST_F(WizardTest, TwoStandardsOfOneNameUnderEachPolicy) {
    fill({{"A", 1}, {"A", 2}});
    const QString folder = glossData(program_);
    // The cases hold the following fields. policyControl is the page-3 radio button to click.
    // answer is what the overwrite question gets. firstReplaced says whether the old 5-byte A.xls
    // ends up rewritten. questions is how many overwrite questions must be asked.
    const struct {
        int policyControl;
        QMessageBox::StandardButton answer;
        bool firstReplaced;
        int questions;
    } cases[] = {
        {CExportPage3::Skip, QMessageBox::Yes, false, 0},
        {CExportPage3::Overwrite, QMessageBox::Yes, true, 0},
        {CExportPage3::Ask, QMessageBox::No, false, 1},
        {CExportPage3::Ask, QMessageBox::Yes, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policyControl);
        // Each case starts from a fresh folder holding only a 5-byte "older" file. Because of
        // this, the size check below can tell a replaced file from a kept one.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile old(folder + QStringLiteral("/A.xls"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        // The recorders are reset per case, so each case's counts and opened folder are its own.
        prompts_.asked.clear();
        prompts_.answer = c.answer;
        opened_.clear();
        prompts_.onSheet = walk({0, 1}, 0, c.policyControl);
        ASSERT_TRUE(runExportWizard(nullptr, list_, context_, prompts_));
        EXPECT_EQ(prompts_.asked.size(), c.questions);
        if (c.questions > 0) {
            // The question names the full path of the existing file, not just its name.
            EXPECT_EQ(prompts_.asked[0], QStringLiteral("文件 %1/A.xls 已经存在, 是否覆盖?").arg(folder));
        }
        // "older" is 5 bytes long. Under Skip the size stays 5 (not replaced). Under Overwrite or
        // Ask+Yes a workbook is written there and the size differs.
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/A.xls")).size() != 5, c.firstReplaced);
        // The second "A" is saved beside it under every policy.
        const auto second = readWithFreeXl((folder + QStringLiteral("/A (2).xls")).toStdString());
        ASSERT_TRUE(second);
        // The second "A" was filled with 2 records. Reading 2 at {3, 2} shows this file holds the
        // second standard, not a copy of the first.
        EXPECT_EQ(second->at(0).text.at({3, 2}), "2");
        EXPECT_EQ(opened_, QStringList{folder});
    }
    // All skipped: the folder is opened all the same.
    opened_.clear();
    // After the last case, both A.xls and A (2).xls exist. Skip therefore passes over both
    // selected standards and no file is written.
    prompts_.onSheet = walk({0, 1}, 0, CExportPage3::Skip);
    ASSERT_TRUE(runExportWizard(nullptr, list_, context_, prompts_));
    EXPECT_EQ(opened_, QStringList{folder});
}

TEST_F(WizardTest, CsvFilesInAChosenFolder) {
    fill({{"\xb1\xea", 2}, {"B", 0}});
    // The chosen folder is two levels deep and the test does not create it. Opening the CSV below
    // succeeds only if the save made both levels.
    prompts_.folder = temp_.filePath(QStringLiteral("chosen/deeper"));
    // Format 2 is CSV, one file per standard, named after the standard.
    prompts_.onSheet = walk({0, 1}, 2);
    ASSERT_TRUE(runExportWizard(nullptr, list_, context_, prompts_));
    QFile csv(prompts_.folder + QStringLiteral("/标.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The file starts with the UTF-8 byte-order mark followed by the header row. Rows end in CRLF,
    // readings have two decimals, and each row ends with a trailing comma.
    EXPECT_TRUE(
        bytes.startsWith("\xEF\xBB\xBF"
                         "名称/序号,测试时间,20度,20度差值,60度,"));
    EXPECT_TRUE(bytes.contains("\r\n1,2024-05-06 07:09:09,11.00,0.75,51.26,1.26,79.00,-1.50,\r\n"));
    EXPECT_TRUE(QFileInfo::exists(prompts_.folder + QStringLiteral("/B.csv")));
    EXPECT_EQ(opened_, QStringList{prompts_.folder});
}

TEST_F(WizardTest, XlsxWorkbooksInAChosenFolder) {
    fill({{"\xb1\xea", 2}, {"B", 0}});
    prompts_.folder = temp_.filePath(QStringLiteral("xlsx"));
    prompts_.onSheet = walk({0, 1}, 3);
    ASSERT_TRUE(runExportWizard(nullptr, list_, context_, prompts_));
    // The xlsx is read back through the program's own Excel class rather than FreeXL. The asserts
    // treat a return of 1 from open and getCell as success.
    gloss::xls::CExcel book((prompts_.folder + QStringLiteral("/标.xlsx")).toStdString(), "Sheet1");
    ASSERT_EQ(book.open(), 1);
    std::string name, value, count;
    ASSERT_EQ(book.getCell(5, 0, name), 1);
    ASSERT_EQ(book.getCell(6, 2, value), 1);
    ASSERT_EQ(book.getCell(3, 2, count), 1);
    EXPECT_EQ(name, "标");
    // At cell {6, 2}, the first record's 20° reading comes out as 11.00, the same value as in the
    // CSV row.
    EXPECT_EQ(value, "11.00");
    EXPECT_EQ(count, "2");
    EXPECT_TRUE(QFileInfo::exists(prompts_.folder + QStringLiteral("/B.xlsx")));
    // Exactly two files are written, so format 3 produces only .xlsx workbooks.
    EXPECT_EQ(QDir(prompts_.folder).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(opened_, QStringList{prompts_.folder});
}

TEST_F(WizardTest, StandardFileReadsBackWithTheChosenStandards) {
    fill({{"S0", 1}, {"S1", 3, 70.0f}, {"S2", 2}});
    prompts_.saveFile = temp_.filePath(QStringLiteral("out.vkg"));
    // These fields describe the linked meter to the save. A V8 version is set here, unlike the
    // "v6.0" of the next test, whose layout caps a standard at 100 records.
    context_.version = QStringLiteral("V8.10");
    context_.capacity = {314, 127};
    prompts_.onSheet = walk({1, 2}, 1);
    ASSERT_TRUE(runExportWizard(nullptr, list_, context_, prompts_));
    EXPECT_TRUE(prompts_.told.isEmpty());
    EXPECT_TRUE(opened_.isEmpty());  // no folder to show
    gloss::StandardList back;
    // The read-back discards its other outputs (passed as nullptr) and keeps only the standard
    // list.
    ASSERT_TRUE(gloss::readTestFile(prompts_.saveFile.toStdString(), nullptr, back, nullptr).ok());
    ASSERT_EQ(back.count(), 2);
    // The first 28 bytes of the first entry decode to "S1". This shows the unchosen S0 was dropped
    // and the chosen ones kept their order.
    EXPECT_EQ(gloss::StandardEntry::decode(std::span(back.item(0)->entry, 28)).name, "S1");
    EXPECT_EQ(back.recordCount(0), 3);
    EXPECT_EQ(back.recordCount(1), 2);
    // Record 2 of the file's first standard matches record 2 of list_'s standard 1 byte for byte
    // over its 28 bytes.
    EXPECT_EQ(std::memcmp(back.record(0, 2), list_.record(1, 2), 28), 0);

    // A file that cannot be written is reported, not passed over, and not
    // called saved.
    prompts_.saveFile = temp_.filePath(QStringLiteral("no/such/folder/out.vkg"));
    // Unlike the folder formats, the standard file's parent folders are not created. The save
    // fails and the wizard reports false.
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_));
    ASSERT_EQ(prompts_.told.size(), 1);
    EXPECT_TRUE(prompts_.told[0].startsWith(QStringLiteral("标样文件 %1 没有保存").arg(prompts_.saveFile)))
        << prompts_.told[0].toStdString();
}

// Without a linked meter's version the file takes the V6/V7 layout, which
// keeps 100 records a standard: a longer standard is not saved cut short.
TEST_F(WizardTest, StandardFileRefusesAStandardItsLayoutCannotHoldWhole) {
    // "LONG" has 101 records, one more than the 100 the layout named in the expected message can
    // hold.
    fill({{"S0", 1}, {"LONG", 101}});
    context_.version = QStringLiteral("v6.0");
    prompts_.saveFile = temp_.filePath(QStringLiteral("out.vkg"));
    prompts_.onSheet = walk({0, 1}, 1);
    // The whole file is refused, not just the long standard, and the message names the standard,
    // its count and the limit.
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_));
    EXPECT_EQ(prompts_.told, QStringList{QStringLiteral("标样文件 %1 没有保存: 标样 LONG 有 101 条记录, "
                                                        "此文件格式最多保存 100 条")
                                             .arg(prompts_.saveFile)});
    // No partial file is left at the path.
    EXPECT_FALSE(QFileInfo::exists(prompts_.saveFile));
}

TEST_F(WizardTest, AFailedFileIsReportedAtTheEndAndTheOthersAreSaved) {
    fill({{"A"}, {"B"}, {"C"}});
    const QString folder = glossData(program_);
    QDir().mkpath(folder + QStringLiteral("/B.xls"));  // a folder stands in B's way
    // Overwrite is chosen so that B's target is attempted; a folder at that path still cannot be
    // replaced by a file.
    prompts_.onSheet = walk({0, 1, 2}, 0, CExportPage3::Overwrite);
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_)) << "not every file was saved";
    // A and C are saved even though B, between them, failed.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/A.xls")).isFile());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/C.xls")).isFile());
    ASSERT_EQ(prompts_.told.size(), 1);
    // The report comes once, after all files. It gives the failure count, then one line per failed
    // path with its reason.
    EXPECT_EQ(prompts_.told[0],
              QStringLiteral("有 1 个文件没有保存:\n%1/B.xls: 此位置已有一个文件夹").arg(folder));

    // Without the template every workbook fails, each one named, with the
    // advice to reinstall where that is the cause, in one report captioned as
    // an error.
    QFile::remove(program_ + QStringLiteral("/Template/Excel01.xls"));
    prompts_.told.clear();
    prompts_.captions.clear();
    // B's folder from the first half is still there, so B fails for that reason and A and C fail
    // for the missing template.
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_));
    ASSERT_EQ(prompts_.told.size(), 1);
    // The captions recorder shows the report is captioned "错误".
    EXPECT_EQ(prompts_.captions, QStringList{QStringLiteral("错误")});
    EXPECT_TRUE(prompts_.told[0].startsWith(
        QStringLiteral("有 3 个文件没有保存:\n%1/A.xls: 没有找到EXCEL模板文件，请重新安装本程序！\n")
            .arg(folder)))
        << prompts_.told[0].toStdString();
    // Only A and C carry the reinstall advice, so it appears exactly twice.
    EXPECT_EQ(prompts_.told[0].count(QStringLiteral("请重新安装本程序")), 2)
        << "B's folder is still in its way";
}

TEST_F(WizardTest, CancelStopsBetweenFilesAndSaysWhatWasLeft) {
    fill({{"A"}, {"B"}, {"C"}, {"D"}});
    QList<int> seen;
    // The progress callback gets the number of files done and the total; returning false stops the
    // save. With done < 2, the call after file 1 continues and the call after file 2 stops, so
    // seen is {1, 2}.
    context_.progress = [&](int done, int total) {
        seen << done;
        EXPECT_EQ(total, 4);
        return done < 2;
    };
    // All four standards are chosen as CSV, so the report can count two left unsaved.
    prompts_.onSheet = walk({0, 1, 2, 3}, 2);
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_)) << "a cancelled save is not a success";
    EXPECT_EQ(seen, (QList<int>{1, 2}));
    const QString folder = glossData(program_);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("A.csv"), QStringLiteral("B.csv")}));
    // The message counts the files left (4 − 2 = 2) and lists the ones saved before cancelling.
    EXPECT_EQ(prompts_.told, QStringList{QStringLiteral("保存已取消, 还有 2 个文件没有保存.\n"
                                                        "取消之前已保存 2 个文件:\n%1/A.csv\n%1/B.csv")
                                             .arg(folder)});
    // The folder is opened even after a cancelled save.
    EXPECT_EQ(opened_, QStringList{folder});
}

// The progress dialog's own Cancel, pressed while the question about the
// second file is open: that file is finished, the third is not begun.
TEST_F(WizardTest, TheProgressDialogsCancelStopsBeforeTheNextFile) {
    fill({{"A"}, {"B"}, {"C"}});
    const QString folder = glossData(program_);
    QDir().mkpath(folder);
    // An empty B.xls makes the Ask policy put a question when the second file comes up, and only
    // then.
    QFile(folder + QStringLiteral("/B.xls")).open(QIODevice::WriteOnly);
    QProgressDialog* progress = nullptr;
    // onAsk runs while that question is open, so the progress dialog is found among the top-level
    // widgets in the middle of file 2.
    prompts_.onAsk = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(w))
                progress = dialog;
        }
        ASSERT_NE(progress, nullptr);
        progress->show();
        QDir().mkpath(QString::fromStdString(suite_paths::wizardScreenshotDir()));
        EXPECT_TRUE(progress->grab().save(
            QString::fromStdString(suite_paths::wizardScreenshotDir() + "/progress.png")));
        // The label counts the file being worked on, so file 2 of 3 reads "2 / 3".
        EXPECT_EQ(progress->labelText(), QStringLiteral("正在保存 2 / 3 ..."));
        // The dialog's cancel is pressed before the question returns. The question's answer still
        // applies to B, and the stop takes effect before C.
        progress->cancel();
    };
    prompts_.onSheet = walk({0, 1, 2}, 0, CExportPage3::Ask);
    EXPECT_FALSE(runExportWizard(nullptr, list_, context_, prompts_));
    ASSERT_NE(progress, nullptr);
    // Only B's question was asked; C was never reached.
    EXPECT_EQ(prompts_.asked.size(), 1);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/A.xls")).size() > 0);
    // B was created empty, so a size above 0 shows it was written after the question.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/B.xls")).size() > 0);  // answered Yes
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/C.xls")));
    EXPECT_EQ(prompts_.told, QStringList{QStringLiteral("保存已取消, 还有 1 个文件没有保存.\n"
                                                        "取消之前已保存 2 个文件:\n%1/A.xls\n%1/B.xls")
                                             .arg(folder)});
}

}  // namespace
}  // namespace lumetra::testing
