// The test page's workbooks (".xls"): Save writes the current standard and
// the test rows through the workbook layout; Open reads one back. The layout,
// its checks and the file handling are the Qt-free export library's.
#include <QTableView>

#include "app_paths.h"
#include "export/workbook_layouts.h"
#include "graph_ctrl.h"
#include "language.h"
#include "measure_texts.h"
#include "page_gloss.h"
#include "page_link.h"
#include "prompts.h"
#include "ui_text.h"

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

bool CPageGloss::saveWorkbook(const QString& path) {
    gloss::xls::WorkbookWriteContext context;
    // The template of the user's language beside the program, unless told.
    const QString templatePath =
        workbookTemplate_.isEmpty()
            ? appPaths().resource(QStringLiteral("Template/") +
                                  QString::fromStdString(gloss::xls::templateFileName(languageIndex())))
            : workbookTemplate_;
    context.templatePath = templatePath.toStdString();
    context.model = link_ != nullptr ? link_->model().toStdString() : std::string();
    context.texts = workbookTexts();
    context.messages.engineError = [this](const std::string& reason) {
        prompts_->tell(this, uiText(text::kCaptionNotice), QString::fromStdString(reason));
    };
    context.messages.templateMissing = [this] {
        prompts_->tell(this, uiText(text::kErrorCaption), uiText(text::kTemplateMissing));
    };
    std::vector<gloss::TestRecord> samples;
    for (int row = 0; row < model_.count(); ++row) {
        if (const auto* test = std::get_if<gloss::TestRecord>(&model_.sample(row))) {
            samples.push_back(*test);
        }
    }
    return gloss::xls::writeTestWorkbook(path.toStdString(), model_.standard(), samples, context) == 1;
}

bool CPageGloss::openWorkbook(const QString& path) {
    gloss::xls::WorkbookInstrument instrument;
    if (linked_ && link_ != nullptr) {
        instrument = {true, link_->model().toStdString(), link_->version().toStdString(),
                      link_->recordsPerStandard()};
    }
    gloss::xls::WorkbookMessages messages;
    messages.engineError = [this](const std::string& reason) {
        prompts_->tell(this, uiText(text::kCaptionNotice), QString::fromStdString(reason));
    };
    messages.modelMismatch = [this] {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kWorkbookModelMismatch));
    };
    gloss::xls::TestWorkbookContent content;
    const bool read = gloss::xls::readTestWorkbook(path.toStdString(), instrument, content, messages) == 1;
    bool refused = false;
    if (content.cleared) {
        // The workbook opened: the page now holds what it gives. After a model
        // mismatch that is nothing (not an all-zero standard).
        graph_->removeAll();
        clearRows();
        statistics_acc_ = gloss::StatisticsAccumulator(model_.view() == ViewMode::Reflectance);
        // Workbook times are read as LocalSeconds already: rows keep them.
        origin_ = gloss::RowOrigin::Stored;
        if (content.standard && !content.modelMismatch) {
            insertStandardRow(*content.standard);
        }
        recomputeStatistics();
        limitTold_ = false;
        for (const gloss::TestRecord& record : content.samples) {
            if (!appendTestRow(record, true)) {
                refused = true;
                break;
            }
        }
        sampleCounter_ = content.sampleCounter;
        list_->scrollToTop();
        selectRow(0);
        rewriteStatusLine();
        showStatistics();
        updateScrollButtons();
    }
    if (!read) {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kOpenFailed));
        // Rows read before the failure stay, unsaved, under the previous file name.
        changed_ = model_.count() > 0;
        updateTitle();
        return false;
    }
    filePath_ = path;
    changed_ = false;
    updateTitle();
    if (viewState_ == 0) {
        viewState_ = 2;
    }
    showControls(true);
    updateToolVisibility();
    if (refused) {
        tellRecordLimit();
    }
    return true;
}

}  // namespace lumetra
