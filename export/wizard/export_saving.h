#pragma once
// What happens after the wizard's Finish: the chosen standards are saved as
// workbooks or CSV files in the folder (a missing folder is created first),
// or together in one standard file. Many files show a progress dialog with
// Cancel once the saving takes longer than a moment; a file that fails does
// not stop the others and all failures are listed at the end. After saving
// into a folder the folder is opened in the desktop's file browser, also when
// every file was skipped.
#include <QString>

#include "measure/test_data_file.h"
#include "protocol/standard_list.h"

class QWidget;

namespace lumetra {

class Prompts;
struct ExportWizardContext;
struct ExportWizardState;

// The folder page 3 starts with: "GlossData" in the program directory, or
// in documentsDir (empty: the user's documents folder) when the program
// directory does not let us write there.
QString defaultExportFolder(const QString& programDir, const QString& documentsDir = {});

// True when every chosen file was written (or, under the policy the user
// chose, left as it was); false after a failure or Cancel, which were told.
bool saveExport(QWidget* parent, const gloss::StandardList& standards, const ExportWizardState& state,
                const ExportWizardContext& context, Prompts& prompts);

// Why a standard file was not written, in the user's language (what the
// standard-file failure text says in place of <r>); error: errno after the write.
QString standardFileFailureReason(const gloss::TestFileResult& result, int error);

}  // namespace lumetra
