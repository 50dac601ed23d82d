#pragma once
// Lumetra's command line. With no arguments (or a file to open and Qt's own
// options, start_arguments.h) Lumetra opens its window; these run without one (no window, no single-copy
// lock) and end with an exit status:
//
//   lumetra --convert IN OUT [--language 0|1|2] [--standard N]
//       converts a test data file to a workbook or back, by the endings
//       (".vkg" -> ".xls"/".xlsx", ".xls"/".xlsx" -> ".vkg"), with the test page's
//       layouts, checks and messages (on standard error); OUT ".pdf" the report,
//       OUT ".csv" the export wizard's CSV file (csv_conversion.h)
//   lumetra --read-meter PORT OUT [--language 0|1|2] [--answer-timeout MS]
//       reads the meter's memory and saves it (read_meter.h)
//   lumetra --help
//
// Exit status 0 on success; 1 when the conversion or the read failed, 2 for wrong
// arguments, each with a one-line reason on standard error.
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace lumetra {

// Whether the arguments (without the program name) ask for the command line
// rather than the window.
bool wantsCommandLine(const QStringList& arguments);
// A report (an output ending in .pdf) is drawn by the test page's widgets:
// the command line then needs a widget application, on the offscreen platform.
bool commandLineNeedsWidgets(const QStringList& arguments);

// Keeps Qt's own notes about the platform and the environment off standard
// error, where a script expects only the command line's lines; fatal errors
// still go out, and GLOSS_DEBUG keeps everything. Call before the application.
void quietQtMessages();

// Says why the arguments are wrong, then the usage, on err; returns 2.
int refuseArguments(const QString& reason, QTextStream& err);

// Runs the command line; programDir holds Language.ini, Language/ and Template/.
int runCommandLine(const QStringList& arguments, const QString& programDir, QTextStream& out,
                   QTextStream& err);

}  // namespace lumetra
