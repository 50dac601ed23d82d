// The test page's file commands: New, Open, Save, Save As and the question
// whether unsaved changes may be dropped.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>

#include "app_paths.h"
#include "graph_ctrl.h"
#include "measure/test_data_file.h"
#include "measure_texts.h"
#include "page_gloss.h"
#include "page_link.h"
#include "file_filter.h"
#include "prompts.h"
#include "sel_dlg.h"
#include "ui_text.h"

namespace lumetra {

namespace {

QString lastFour(const QString& path) {
    return path.right(4).toLower();
}

QString dataFolder() {
    return appPaths().resource(QStringLiteral("Data"));
}

QString withTitle(int id, const QString& path) {
    return uiText(id).replace(QStringLiteral("<%title%>"), path);
}

}  // namespace

bool CPageGloss::askSaveIfChanged() {
    if (!changed_) {
        return true;
    }
    const auto answer =
        prompts_->ask(this, uiText(text::kCaptionNotice), withTitle(text::kAskSaveChanges, filePath_),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        return saveFile();
    }
    return answer == QMessageBox::No;
}

void CPageGloss::newPage() {
    if (!askSaveIfChanged()) {
        return;
    }
    filePath_.clear();
    changed_ = false;
    updateTitle();
    graph_->removeAll();
    clearRows();
    statistics_acc_ = gloss::StatisticsAccumulator(model_.view() == ViewMode::Reflectance);
    rewriteStatusLine();
    showStatistics();
    sampleCounter_ = 0;
    updateScrollButtons();
}

bool CPageGloss::chooseSavePath() {
    QString selectedFilter;
    QString path =
        prompts_->saveFileName(this, dataFolder(), qtFileFilter(uiText(text::kFileFilter)), &selectedFilter);
    if (path.isEmpty()) {
        return false;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        const QString extension = extensionOfFilter(selectedFilter);
        path += u'.' + (extension.isEmpty() ? QStringLiteral("vkg") : extension);
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        const QString question = uiText(text::kAskOverwrite).replace(QStringLiteral("<r>"), path);
        if (prompts_->ask(this, uiText(text::kWarningCaption), question,
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return false;
        }
    }
    filePath_ = path;
    return true;
}

bool CPageGloss::saveFile() {
    const QString previousPath = filePath_;
    if (filePath_.isEmpty() && !chooseSavePath()) {
        return false;
    }
    const QString path = filePath_;
    if (!saveTo(path)) {
        // A save that wrote nothing keeps the page's file as it was.
        filePath_ = previousPath;
        updateTitle();
        return false;
    }
    changed_ = false;
    updateTitle();
    return true;
}

bool CPageGloss::saveFileAs() {
    const QString previousPath = filePath_;
    filePath_.clear();
    if (!saveFile()) {
        filePath_ = previousPath;
        updateTitle();
        return false;
    }
    return true;
}

bool CPageGloss::saveTo(const QString& path) {
    const QString ending = lastFour(path);
    if (ending == QLatin1String(".xls")) {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kWorkbookLater));
        return false;
    }
    if (ending != QLatin1String(".vkg")) {
        prompts_->tell(this, uiText(text::kCaptionNotice), withTitle(text::kSaveFailed, path));
        return false;
    }
    const gloss::StandardRecord* standard = model_.standard();
    if (standard == nullptr) {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kCannotSave));
        return false;
    }
    gloss::TestFileSource source;
    if (link_ != nullptr) {
        source.version = link_->version().toStdString();
        source.model = link_->model().toStdString();
        source.capacity = {link_->standardsCapacity(), link_->recordsPerStandard()};
    }
    // The file layout holds a bounded number of records per standard; a page
    // with more rows is not saved rather than saved without its last rows.
    if (const auto layout = gloss::testFileLayoutOf(source.version)) {
        const int cap =
            int(*layout == gloss::TestFileLayout::V8 ? gloss::kV8FileRecordCap : gloss::kV6V7FileRecordCap);
        if (model_.testRowCount() > cap) {
            QString message = uiText(text::kSaveTooManyRows);
            message.replace(QStringLiteral("<r0>"), QString::number(model_.testRowCount()));
            message.replace(QStringLiteral("<r1>"), QString::number(cap));
            prompts_->tell(this, uiText(text::kCaptionNotice), message);
            return false;
        }
    }
    // Test rows are saved under their row numbers, "1" for the first.
    for (int row = 1; row < model_.count(); ++row) {
        if (gloss::TestRecord* test = model_.mutableTest(row)) {
            test->setName(std::to_string(row));
        }
    }
    gloss::StandardList list;
    list.append(standard->entry());
    for (int row = 1; row < model_.count(); ++row) {
        if (const auto* test = std::get_if<gloss::TestRecord>(&model_.sample(row))) {
            list.appendRecord(0, test->entry());
        }
    }
    const gloss::TestFileResult result = gloss::writeTestFile(path.toStdString(), list, source);
    if (!result.ok()) {
        prompts_->tell(this, uiText(text::kCaptionNotice), withTitle(text::kSaveFailed, path));
        return false;
    }
    // What was written now carries the written flag, in the page as in the file.
    model_.mutableStandard()->setFlag(gloss::kValidFlag);
    for (int row = 1; row < model_.count(); ++row) {
        if (gloss::TestRecord* test = model_.mutableTest(row)) {
            test->setFlag(gloss::kValidFlag);
        }
    }
    return true;
}

bool CPageGloss::openFile() {
    if (changed_) {
        const auto answer =
            prompts_->ask(this, uiText(text::kCaptionNotice), withTitle(text::kAskSaveChanges, filePath_),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !saveFile())) {
            return false;
        }
    }
    origin_ = gloss::RowOrigin::Idle;
    const QString path = prompts_->openFileName(this, dataFolder(), qtFileFilter(uiText(text::kFileFilter)));
    if (path.isEmpty()) {
        return false;
    }
    if (!QFileInfo::exists(path)) {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kNoSuchFile));
        return false;
    }
    return openPath(path);
}

bool CPageGloss::openPath(const QString& path) {
    origin_ = gloss::RowOrigin::Stored;
    const QString ending = lastFour(path);
    if (ending == QLatin1String(".xls")) {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kWorkbookLater));
        return false;
    }
    if (ending != QLatin1String(".vkg")) {
        return false;
    }
    gloss::StandardList list;
    gloss::LinkedInstrument instrument;
    const bool checkInstrument = linked_ && link_ != nullptr;
    if (checkInstrument) {
        instrument.version = link_->version().toStdString();
        instrument.model = link_->model().toStdString();
        instrument.capacity = {link_->standardsCapacity(), link_->recordsPerStandard()};
    }
    const gloss::TestFileResult result =
        gloss::readTestFile(path.toStdString(), checkInstrument ? &instrument : nullptr, list, nullptr);
    if (!result.ok()) {
        prompts_->tell(this, uiText(text::kCaptionNotice),
                       result.isInstrumentMismatch() ? uiText(text::kModelMismatch)
                                                     : withTitle(text::kOpenUnreadable, path));
        return false;
    }
    if (list.count() == 0) {
        prompts_->tell(this, uiText(text::kCaptionNotice), uiText(text::kOpenFailed));
        return false;
    }
    int chosen = 0;
    if (list.count() > 1) {
        CSelDlg choice(this);
        choice.setList(&list);
        // Closing the choice without OK, or OK with nothing selected, loads nothing.
        if (!prompts_->run(choice) || choice.selection() < 0 || choice.selection() >= list.count()) {
            return false;
        }
        chosen = choice.selection();
    }

    graph_->removeAll();
    clearRows();
    statistics_acc_ = gloss::StatisticsAccumulator(model_.view() == ViewMode::Reflectance);
    const gloss::StandardItem* item = list.item(chosen);
    insertStandardRow(gloss::StandardRecord::fromEntry(item->entry));
    recomputeStatistics();
    limitTold_ = false;
    bool refused = false;
    const int records = list.recordCount(chosen);
    for (int j = 0; j < records; ++j) {
        const std::uint8_t* bytes = list.record(chosen, j);
        if (bytes == nullptr) {
            continue;
        }
        const auto record =
            gloss::TestRecord::fromEntry(std::span<const std::uint8_t>(bytes, gloss::kTestRecordSize));
        if (!appendTestRow(record, true)) {
            refused = true;
            break;
        }
    }
    list_->scrollToTop();
    selectRow(0);
    showStatistics();
    updateScrollButtons();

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
