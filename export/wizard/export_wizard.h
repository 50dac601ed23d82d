#pragma once
// The export wizard: the device data page's Save (command 32777) runs it on
// the standards downloaded from the instrument. Five pages choose the
// standards, the format (workbooks, the standard file ".vkg", or CSV), the
// folder and what to do with files that exist, or the standard file's path;
// Finish saves them (export_saving.h).
#include <QString>
#include <functional>

#include "protocol/geometry.h"
#include "protocol/standard_list.h"

class QWidget;

namespace lumetra {

class Prompts;

struct ExportWizardContext {
    QString programDir;     // the program directory (templates, res\ExportWizard.BMP, GlossData)
    QString model;          // the instrument model string
    int languageIndex = 1;  // 0 English, 1 Simplified Chinese, 2 Traditional Chinese
    // For the standard file's header: the instrument version string selects
    // its layout ("V8" or V6/V7) and the capacity goes into a V8 header.
    QString version = QStringLiteral("v6.0");
    gloss::Capacity capacity;
    // Where the folder goes when the program directory is not writable; empty:
    // the user's documents folder.
    QString documentsDir;
    // Opens the folder in the desktop's file browser after a save; empty:
    // QDesktopServices (tests give their own and start no program).
    std::function<void(const QString& folder)> openFolder;
    // Told after each file (done of total); false stops the saving before the
    // next file. Empty: a progress dialog with Cancel appears when the saving
    // takes longer than a moment.
    std::function<bool(int done, int total)> progress;
};

// Runs the wizard modally through prompts.run(); true when it ended with
// Finish and every chosen file was saved (the caller then says so). Failures
// and a cancelled saving are reported through prompts, and give false.
bool runExportWizard(QWidget* parent, const gloss::StandardList& standards,
                     const ExportWizardContext& context, Prompts& prompts);

}  // namespace lumetra
