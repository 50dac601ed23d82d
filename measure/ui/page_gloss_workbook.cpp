// What the test page's workbooks (".xls", ".xlsx") take from the user interface: the
// template of the user's language, the texts written into the summary and
// the messages of the workbook engine. The session writes and reads them
// through the Qt-free export library.
#include "export/workbook_layouts.h"
#include "measure/chart/graph_ctrl.h"
#include "measure/ui/page_gloss.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

std::string utf8(int id) {
    return uiText(id).toStdString();
}

gloss::xls::WorkbookTexts workbookTexts() {
    return {utf8(text::kWorkbookSummaryStandards), utf8(text::kWorkbookSummarySamples),
            utf8(text::kWorkbookModel), utf8(text::kWorkbookRecordCount)};
}

}  // namespace

gloss::xls::WorkbookWriteContext CPageGloss::workbookWriting() {
    gloss::xls::WorkbookWriteContext context;
    // The template of the user's language beside the program, unless told.
    const QString templatePath =
        workbookTemplate_.isEmpty()
            ? appPaths().resource(QStringLiteral("Template/") +
                                  QString::fromStdString(gloss::xls::templateFileName(languageIndex())))
            : workbookTemplate_;
    context.templatePath = templatePath.toStdString();
    context.texts = workbookTexts();
    context.messages.engineError = [this](const std::string& reason) {
        prompts_->tell(this, uiText(text::kNotice), QString::fromStdString(reason));
    };
    context.messages.templateMissing = [this] {
        prompts_->tell(this, uiText(text::kErrorCaption), uiText(text::kTemplateMissing));
    };
    return context;
}

gloss::xls::WorkbookMessages CPageGloss::workbookReading() {
    gloss::xls::WorkbookMessages messages;
    messages.engineError = [this](const std::string& reason) {
        prompts_->tell(this, uiText(text::kNotice), QString::fromStdString(reason));
    };
    messages.modelMismatch = [this] {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kWorkbookModelMismatch));
    };
    return messages;
}

}  // namespace lumetra
