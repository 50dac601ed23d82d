/*
 * Tells file kinds by their ending in any letter case, so "REPORT.PDF" counts as a PDF; the
 * workbook test uses the export library's own rule.
 */
#include "app/shell/file_endings.h"

#include "export/cexcel.h"

namespace lumetra {

namespace {

bool endsWith(const QString& path, QLatin1StringView ending) {
    return path.endsWith(ending, Qt::CaseInsensitive);
}

}  // namespace

bool isTestDataFile(const QString& path) {
    return endsWith(path, QLatin1StringView(".vkg"));
}

bool isWorkbookFile(const QString& path) {
    return gloss::xls::hasWorkbookEnding(path.toStdString());
}

bool isPdfFile(const QString& path) {
    return endsWith(path, QLatin1StringView(".pdf"));
}

bool isCsvFile(const QString& path) {
    return endsWith(path, QLatin1StringView(".csv"));
}

}  // namespace lumetra
