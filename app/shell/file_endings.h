#pragma once

#include <QString>

namespace lumetra {

// What a file named on the command line holds, told by its ending in any case,
// as the file dialogs tell it.
bool isTestDataFile(const QString& path);  // .vkg
bool isWorkbookFile(const QString& path);  // .xls, .xlsx
bool isPdfFile(const QString& path);
bool isCsvFile(const QString& path);

}  // namespace lumetra
