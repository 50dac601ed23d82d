// The test page's workbooks (".xls"): Save writes the current standard and
// the test rows through the workbook layout; Open reads one back. The layout,
// its checks and the file handling are the Qt-free export library's.
#include <QTableView>
#include <algorithm>
#include <optional>
#include <vector>

#include "app_paths.h"
#include "export/workbook_layouts.h"
#include "graph_ctrl.h"
#include "language.h"
#include "page_gloss.h"
#include "page_link.h"
#include "prompts.h"
#include "ui/text_ids.h"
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
        prompts_->tell(this, uiText(text::kNotice), QString::fromStdString(reason));
    };
    context.messages.templateMissing = [this] {
        prompts_->tell(this, uiText(text::kErrorCaption), uiText(text::kTemplateMissing));
    };
    std::vector<gloss::TestRecord> samples;
    for (int row = 0; row < document_.count(); ++row) {
        if (const auto* test = std::get_if<gloss::TestRecord>(&document_.sample(row))) {
            samples.push_back(*test);
        }
    }
    return gloss::xls::writeTestWorkbook(path.toStdString(), document_.standard(), samples, context) == 1;
}

bool CPageGloss::openWorkbook(const QString& path) {
    gloss::xls::WorkbookInstrument instrument;
    if (linked_ && link_ != nullptr) {
        instrument = {true, link_->model().toStdString(), link_->version().toStdString(),
                      link_->recordsPerStandard()};
    }
    gloss::xls::WorkbookMessages messages;
    messages.engineError = [this](const std::string& reason) {
        prompts_->tell(this, uiText(text::kNotice), QString::fromStdString(reason));
    };
    messages.modelMismatch = [this] {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kWorkbookModelMismatch));
    };
    gloss::xls::TestWorkbookContent content;
    const bool read = gloss::xls::readTestWorkbook(path.toStdString(), instrument, content, messages) == 1;
    if (!read) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kOpenFailed));
        if (content.cleared) {
            // The page was given up for this workbook, and what it read
            // before failing is a fragment: keeping it would let Save put
            // that fragment over the file the page named before.
            showNoFile();
        }
        return false;
    }
    // The workbook opened: the page now holds what it gives. After a model
    // mismatch that is nothing (not an all-zero standard). Workbook times are
    // read as LocalSeconds already: rows keep them.
    endSession();  // the unsaved work, if any, is given up for the file
    model_.setSingleAngle(singleAngle());
    std::optional<gloss::StandardRecord> standard;
    if (content.standard && !content.modelMismatch) {
        standard = *content.standard;
    }
    std::vector<gloss::TestRecord> samples = content.samples;
    const std::size_t limit = std::size_t(std::max(recordLimit(), 0));
    bool refused = false;
    if (samples.size() > limit) {
        samples.resize(limit);
        refused = true;
    }
    document_.assign(standard, std::move(samples));
    limitTold_ = false;
    if (refused) {
        apply(control_.rowRefused());
    }
    sampleCounter_ = content.sampleCounter;
    showLoadedRows();
    showOpenedFile(path, refused);
    return true;
}

}  // namespace lumetra
