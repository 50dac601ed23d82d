#pragma once
// lumetra --capability SOURCE [--standard N] [--format csv|json]
//
// The capability of a test data file's standard (.vkg; --standard picks one
// of several, default 1) or of a workbook (.xls), written to standard output
// as CSV (default) or JSON (measure/capability_report.h). The file's own
// instrument model says whether it was a single-angle meter (60° only).
// Exit status as --convert: 0 written, 1 the source cannot be read, 2 wrong
// arguments.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <variant>

#include "measure/capability.h"

namespace lumetra {

enum class CapabilityFormat { Csv, Json };

struct CapabilityRequest {
    QString source;  // a test data file or a workbook
    int standardNumber = 1;
    CapabilityFormat format = CapabilityFormat::Csv;
    // The archive as source, with its filters (dates YYYY-MM-DD, empty: any).
    bool archive = false;
    QString from, to, standardName, station;
};

// What a source gives: the selection, or why there is none (a message for the user).
using CapabilitySource = std::variant<gloss::CapabilitySelection, QString>;

// The request's readings: the one place a SOURCE becomes a selection.
CapabilitySource capabilitySourceOf(const CapabilityRequest& request);
// A test data file's or workbook's standard and test rows.
CapabilitySource capabilitySelectionOfFile(const QString& path, int standardNumber);

std::string formatCapability(const gloss::CapabilitySelection& selection, CapabilityFormat format);

bool isCapabilityCommand(const QStringList& arguments);
// programDir holds Language.ini and Language/ (the messages' language).
int runCapabilityCommand(const QStringList& arguments, const QString& programDir, QTextStream& out,
                         QTextStream& err);

}  // namespace lumetra
