/*
 * Runs the export sheet through prompts, and saves what its pages chose only when the user
 * finished it.
 */
#include "export/wizard/export_wizard.h"

#include "export/wizard/export_saving.h"
#include "export/wizard/export_sheet.h"
#include "ui/prompts.h"

namespace lumetra {

bool runExportWizard(QWidget* parent, const gloss::StandardList& standards,
                     const ExportWizardContext& context, Prompts& prompts) {
    CExportSheet sheet(parent, standards, context,
                       defaultExportFolder(context.programDir, context.documentsDir), prompts);
    // A failed run, or any result but Accepted, gives false and saves nothing.
    if (!prompts.run(sheet) || sheet.result() != QDialog::Accepted)
        return false;
    return saveExport(parent, standards, sheet.state(), context, prompts);
}

}  // namespace lumetra
