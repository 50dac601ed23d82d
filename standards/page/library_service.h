#pragma once
// The add-to-library service: the test page's "添加到标准库", the device data
// page and the main window's command 32796 add a standard to the library
// through it and the user is told the outcome (146, or 147 with the reason).
#include <QString>

#include "measure/samples.h"

class QWidget;

namespace lumetra {

class Prompts;
class StandardsStore;

// Adds the standard with remark (the detail dialog's standard remark text).
// Nothing happens without a store. 1 when added, 0 otherwise.
int addToLibrary(StandardsStore* store, const gloss::StandardRecord& standard, const QString& remark,
                 Prompts& prompts, QWidget* parent);

// The text shown for the last failure of the store: the database's own, or ours.
QString storeFailureText(const StandardsStore& store, const QString& error);

}  // namespace lumetra
