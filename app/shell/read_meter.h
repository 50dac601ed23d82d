#pragma once
// `lumetra --read-meter PORT OUT`: links the meter on PORT without a window,
// reads its memory as the device data page does and saves what it holds, by
// OUT's ending: ".vkg" one standard file in the meter's own version and model;
// ".xls", ".xlsx" or ".csv" one workbook or CSV file per standard in the folder OUT
// without its ending ("night/meter1.xls" fills "night/meter1/"), replacing
// files of the same names. Progress and failures go to standard error, one
// line each.
#include <QString>
#include <QTextStream>

namespace lumetra {

struct ReadMeterRequest {
    QString port;  // a device path: /dev/ttyACM0, the simulator's terminal
    QString out;
    QString programDir;  // holds Template/ for workbooks
    int answerTimeoutMs = 10'000;
};

// Whether OUT names something --read-meter can write (by its ending).
bool isReadMeterOutput(const QString& out);

// 0 saved; 1 the port did not open, the meter did not answer, the link was
// lost, or what it holds could not be written (all of it: nothing is
// half-saved as a standard file).
int readMeter(const ReadMeterRequest& request, QTextStream& err);

}  // namespace lumetra
