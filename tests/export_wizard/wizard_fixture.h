/*
 * Builds a throwaway program folder with the three language templates and the wizard's bitmap, and
 * fills an ExportWizardContext that points at it and records each folder it is asked to open.
 * ScriptedPrompts stands in for every dialog: tests set its answers in advance, and it records the
 * messages, questions, folder requests and save filter it sees. When the code under test runs a
 * CExportSheet through prompts_.run, the test's onSheet callback plays the user's part. walk
 * builds such a callback from lines to check, a format and an optional policy control. The static
 * helpers reach the shown pages' controls by page and control number.
 */
#pragma once
// A program folder of its own (templates, and the wizard's picture unless a
// test leaves it out), prompts that tests script, and helpers that drive the
// wizard's pages as a user would.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>

#include "export/wizard/export_saving.h"
#include "export/wizard/export_sheet.h"
#include "export/wizard/export_wizard.h"
#include "tests/common/suite_test_paths.h"
#include "tests/export/instrument_list_fixture.h"
#include "ui/prompts.h"

namespace lumetra::testing {

struct ScriptedPrompts : Prompts {
    QStringList told;
    QStringList captions;
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString folder;                              // the folder chooser's answer
    QString saveFile;                            // the save dialog's answer
    QStringList folderCalls;                     // caption|prompt|start
    std::function<bool(CExportSheet&)> onSheet;  // the user's part in the wizard
    std::function<void()> onAsk;                 // while a question is open

    // Each question is recorded, onAsk runs while the question counts as open, and the fixed
    // answer is returned (Yes unless a test sets another).
    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        asked << text;
        if (onAsk)
            onAsk();
        return answer;
    }
    void tell(QWidget*, const QString& caption, const QString& text) override {
        captions << caption;
        told << text;
    }
    QString folderName(QWidget*, const QString& caption, const QString& prompt,
                       const QString& start) override {
        // The three texts are joined with '|' so a test can compare one string per call.
        folderCalls << caption + u'|' + prompt + u'|' + start;
        return folder;
    }
    QString saveFileName(QWidget*, const QString&, const QString& filter, QString*) override {
        lastFilter = filter;
        return saveFile;
    }
    // Only a CExportSheet can be run, and only when onSheet is set. Otherwise, or when onSheet
    // returns false, the dialog counts as cancelled. Otherwise it counts as accepted only if the
    // script left the sheet's result at Accepted.
    bool run(QDialog& dialog) override {
        auto* sheet = qobject_cast<CExportSheet*>(&dialog);
        if (sheet == nullptr || !onSheet)
            return false;
        sheet->show();
        if (!onSheet(*sheet))
            return false;
        return sheet->result() == QDialog::Accepted;
    }
    QString lastFilter;
};

class WizardTest : public ::testing::Test {
protected:
    // An ASSERT here stops the test before its body runs. programDir ends with '/', so file names
    // are appended to it directly.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        program_ = temp_.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(program_ + QStringLiteral("/Template")));
        ASSERT_TRUE(QDir().mkpath(program_ + QStringLiteral("/res")));
        for (const char* name : {"Excel01.xls", "Excel01_en.xls", "Excel01_TW.xls"})
            ASSERT_TRUE(
                QFile::copy(QString::fromStdString(suite_paths::templateDir() + "/") + QLatin1String(name),
                            program_ + QStringLiteral("/Template/") + QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::resourceDir() + "/ExportWizard.BMP"),
                                program_ + QStringLiteral("/res/ExportWizard.BMP")));
        context_.programDir = program_ + u'/';
        context_.model = QStringLiteral("TR-380");
        context_.version = QStringLiteral("V7.02");
        context_.documentsDir = temp_.filePath(QStringLiteral("documents"));
        context_.openFolder = [this](const QString& folder) { opened_ << folder; };
    }

    void fill(const std::vector<gloss::xls::testing::StandardToMake>& wanted) {
        gloss::xls::testing::fillList(list_, wanted);
    }
    // The sheet is shown so that its pages' controls are visible, which on() requires of a button.
    std::unique_ptr<CExportSheet> makeSheet() {
        auto sheet = std::make_unique<CExportSheet>(
            nullptr, list_, context_, defaultExportFolder(context_.programDir, context_.documentsDir),
            prompts_);
        sheet->show();
        return sheet;
    }

    // Controls of the shown pages.
    static QListWidget* lines(CExportSheet& s) { return static_cast<CExportPage1*>(s.page(1))->list(); }
    static QCheckBox* selectAll(CExportSheet& s) {
        return static_cast<CExportPage1*>(s.page(1))->selectAll();
    }
    static QString countText(CExportSheet& s) {
        return static_cast<CExportPage1*>(s.page(1))->count()->text();
    }
    static void check(CExportSheet& s, int line, bool on = true) {
        lines(s)->item(line)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // qobject_cast is checked, so a wrong control number fails the test with the page and control
    // named, instead of crashing.
    static void click(CExportSheet& s, int page, int control) {
        auto* button = qobject_cast<QAbstractButton*>(s.page(page)->control(control));
        ASSERT_NE(button, nullptr) << "page " << page << " control " << control;
        button->click();
    }
    static bool on(CExportSheet& s, CExportSheet::Button b) {
        return s.button(b)->isVisible() && s.button(b)->isEnabled();
    }
    static QString edit(CExportSheet& s, int page, int control) {
        return qobject_cast<QLineEdit*>(s.page(page)->control(control))->text();
    }

    // Through the wizard: check lines, choose format (and policy), then Finish.
    std::function<bool(CExportSheet&)> walk(std::vector<int> checkLines, int format, int policyControl = 0) {
        // Format 0 chooses the workbook, 1 the standard file, 3 the xlsx workbook, and any other
        // value CSV. The standard file is browsed for on page 5; the other formats use page 3's
        // Browse only when the folder answer is set. After the third next the sheet must be on
        // page 4 before finish. Returning true leaves run() to decide by the sheet's result.
        return [=, this](CExportSheet& s) {
            for (int line : checkLines) check(s, line);
            s.next();
            click(s, 2,
                  format == 0   ? CExportPage2::Workbook
                  : format == 1 ? CExportPage2::StandardFile
                  : format == 3 ? CExportPage2::XlsxWorkbook
                                : CExportPage2::Csv);
            s.next();
            if (format == 1) {
                click(s, 5, CExportPage5::Browse);
            } else {
                if (!prompts_.folder.isEmpty())
                    click(s, 3, CExportPage3::Browse);
                if (policyControl != 0)
                    click(s, 3, policyControl);
            }
            s.next();
            EXPECT_EQ(s.currentPage(), 4);
            s.finish();
            return true;
        };
    }

    QTemporaryDir temp_;
    QString program_;
    gloss::StandardList list_;
    ExportWizardContext context_;
    ScriptedPrompts prompts_;
    QStringList opened_;
};

}  // namespace lumetra::testing
