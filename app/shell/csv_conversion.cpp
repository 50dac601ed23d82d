/*
 * Turns a test data file or a workbook into the export wizard's CSV file. convertToCsv sends a
 * .vkg ending down the test-file path and anything else down the workbook path. Each path builds a
 * StandardList, and write adds the current language's headings and writes the file. Each failure
 * prints one "lumetra: " line on err and returns 1. CsvConversion holds references to the caller's
 * strings and stream, so it lives only within convertToCsv.
 */
#include "app/shell/csv_conversion.h"

#include <QStringList>

#include "app/shell/file_endings.h"
#include "app/shell/file_instrument.h"
#include "export/cexcel.h"
#include "export/instrument_export.h"
#include "export/workbook_layouts.h"
#include "measure/test_data_file.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

class CsvConversion {
public:
    CsvConversion(const QString& in, const QString& out, QTextStream& err) : in_(in), out_(out), err_(err) {}

    int fromTestFile(int standardNumber) {
        gloss::StandardList list;
        const auto result = gloss::readTestFile(in_.toStdString(), nullptr, list, nullptr);
        if (!result.ok())
            return fail(uiText(result.isInstrumentMismatch() ? text::kModelMismatch : text::kOpenFailed) +
                        QStringLiteral(" (%1)").arg(in_));
        if (list.count() == 0)
            return fail(uiText(text::kOpenFailed) + QStringLiteral(" (%1: no standard)").arg(in_));
        // standardNumber counts from 1; asking for 3 from a file of two standards is refused with
        // both numbers named.
        if (standardNumber < 1 || standardNumber > list.count())
            return fail(QStringLiteral("%1 holds %2 standard(s); there is no standard %3.")
                            .arg(in_)
                            .arg(list.count())
                            .arg(standardNumber));
        const int chosen = standardNumber - 1;
        // Reading stops inside the last standard it took when the file ends there.
        if (result.note == gloss::TestFileNote::Incomplete && chosen == list.count() - 1)
            return fail(QStringLiteral("%1 ends inside the records of standard %2; %3 was not written.")
                            .arg(in_)
                            .arg(standardNumber)
                            .arg(out_));
        // The model comes from the file's own header, which instrumentOfFile reads again.
        return write(list, chosen, instrumentOfFile(in_).model);
    }

    int fromWorkbook() {
        gloss::xls::WorkbookMessages messages;
        messages.engineError = [this](const std::string& t) { tell(QString::fromStdString(t)); };
        messages.modelMismatch = [this] { tell(uiText(text::kWorkbookModelMismatch)); };
        gloss::xls::TestWorkbookContent content;
        // Only a return of 1 counts as read; the reader's messages reach err before the failure
        // line.
        if (gloss::xls::readTestWorkbook(in_.toStdString(), {}, content, messages) != 1)
            return fail(uiText(text::kOpenFailed) + QStringLiteral(" (%1)").arg(in_));
        if (!content.standard)
            return fail(uiText(text::kCannotSave));
        gloss::StandardList list;
        // The workbook becomes a one-standard list with its samples as records of standard 0, so
        // write is given index 0.
        list.append(content.standard->entry());
        for (const gloss::TestRecord& record : content.samples) list.appendRecord(0, record.entry());
        return write(list, 0, content.fileModel);
    }

private:
    int write(const gloss::StandardList& list, int index, const std::string& model) {
        gloss::xls::DataRow headings;
        // One title per line of kCsvHeadings; extra lines are dropped, and missing ones leave
        // those headings as the DataRow was made.
        const QStringList titles = uiText(text::kCsvHeadings).split(u'\n');
        for (int c = 0; c < gloss::xls::kDataColumns && c < titles.size(); ++c)
            headings[std::size_t(c)] = titles[c].toStdString();
        if (gloss::xls::writeInstrumentCsv(list, index, out_.toStdString(), headings, model) != 1)
            return fail(QStringLiteral("%1 was not written.").arg(out_));
        return 0;
    }

    void tell(const QString& text) { err_ << "lumetra: " << text << Qt::endl; }
    int fail(const QString& text) {
        tell(text);
        return 1;
    }

    const QString& in_;
    const QString& out_;
    QTextStream& err_;
};

}  // namespace

bool isCsvConversionInput(const QString& in) {
    return isTestDataFile(in) || isWorkbookFile(in);
}

int convertToCsv(const QString& in, const QString& out, int standardNumber, QTextStream& err) {
    CsvConversion conversion(in, out, err);
    return isTestDataFile(in) ? conversion.fromTestFile(standardNumber) : conversion.fromWorkbook();
}

}  // namespace lumetra
