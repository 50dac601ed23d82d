#pragma once
// `lumetra --convert IN OUT.csv`: one standard of a test data file, or the
// rows of a workbook, as the CSV file the export wizard writes for a standard
// (headings of the current language, the standard's row, one row per record).
#include <QString>
#include <QTextStream>

namespace lumetra {

// Whether IN can become a CSV file (by its ending).
bool isCsvConversionInput(const QString& in);

// 0 written; 1 IN could not be read, holds no standard or ends inside the
// chosen standard's records, or OUT could not be written (then it is left as
// it was). Reasons go to err, one line each.
int convertToCsv(const QString& in, const QString& out, int standardNumber, QTextStream& err);

}  // namespace lumetra
