/*
 * Maps the configuration file's sections to a Configuration and back. read takes every key with
 * its default and keeps the window rectangle in range. write puts back the keys the program
 * changes, and save loads the file first so keys not handled here are kept. Several keys are
 * written only once set or already present, so a file that never set them keeps following the
 * defaults. readDispRef, writeDispRef and writeArchiveIdentity each load, change and save one
 * section without going through Configuration.
 */
#include "app/shell/configuration.h"

#include <QSysInfo>
#include <algorithm>

namespace lumetra {

namespace {
// Section names shared by read, write and the single-key helpers, so both directions use the same
// spelling.
const QString kApp = QStringLiteral("App");
const QString kWnd = QStringLiteral("Wnd");
const QString kTestTool = QStringLiteral("TestTool");
const QString kPageGloss = QStringLiteral("PageGloss");
const QString kPrintSet = QStringLiteral("PrintSet");
const QString kScan = QStringLiteral("ScanComPort");
const QString kArchive = QStringLiteral("Archive");

// X11 and Windows keep window coordinates in 16 bits; larger values are damage.
constexpr int kCoordinateLimit = 32767;

// A header entry is left off only for the value 1 (the default); 0, any other
// number and text print it.
bool omitted(const IniFile& ini, const QString& key) {
    // A missing key reads as 1, so a header entry is left off by default, matching PrintSettings'
    // initial true values.
    return ini.intValue(kPrintSet, key, 1) == 1;
}

// Writes the omit flags as "1" or "0", which omitted() reads back as 1 or not 1.
QString flag(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Written only once set, so that an unset key keeps following its default.
void writeArchiveKeys(IniFile& ini, const ArchiveIdentitySettings& archive) {
    // When the field is empty but the key exists, the empty value is written over it, so clearing
    // a name returns it to its default instead of leaving the old one.
    if (!archive.station.isEmpty() || ini.contains(kArchive, QStringLiteral("Station")))
        ini.setValue(kArchive, QStringLiteral("Station"), archive.station);
    if (!archive.operatorName.isEmpty() || ini.contains(kArchive, QStringLiteral("Operator")))
        ini.setValue(kArchive, QStringLiteral("Operator"), archive.operatorName);
}
}  // namespace

Configuration Configuration::read(const IniFile& ini, const QDate& today) {
    Configuration c;
    c.caption = ini.value(kApp, QStringLiteral("Caption"), QStringLiteral("Kavelo"));
    // Example: PosX -20 becomes 0, PosY 900 becomes 700, and Width 100000 becomes 32767, while
    // PosY may go as low as -32767.
    const int x = std::clamp(ini.intValue(kWnd, QStringLiteral("PosX"), 100), 0, kCoordinateLimit);
    const int y = std::clamp(ini.intValue(kWnd, QStringLiteral("PosY"), 100), -kCoordinateLimit, 700);
    const int width = std::clamp(ini.intValue(kWnd, QStringLiteral("Width"), 500), 0, kCoordinateLimit);
    const int height = std::clamp(ini.intValue(kWnd, QStringLiteral("Height"), 430), 0, kCoordinateLimit);
    // Each value is within 16 bits here, so x plus width stays far below int's limit and the
    // rectangle's right edge cannot overflow.
    c.window = QRect(x, y, width, height);
    // The test tool's position is taken unclamped.
    c.testPage.testToolPos = QPoint(ini.intValue(kTestTool, QStringLiteral("PosX"), 210),
                                    ini.intValue(kTestTool, QStringLiteral("PosY"), 210));
    c.testPage.dispRef = ini.intValue(kPageGloss, QStringLiteral("DispRef"), -1);
    // Each status-font key defaults to the field's own initial value from TestPageSettings, so a
    // missing key leaves that field unchanged.
    StatusFont& f = c.testPage.statusFont;
    f.faceName = ini.value(kPageGloss, QStringLiteral("StatusFaceName"), f.faceName);
    f.color = ini.intValue(kPageGloss, QStringLiteral("StatusColor"), f.color);
    f.weight = ini.intValue(kPageGloss, QStringLiteral("StatusWeight"), f.weight);
    f.width = ini.intValue(kPageGloss, QStringLiteral("StatusWidth"), f.width);
    f.height = ini.intValue(kPageGloss, QStringLiteral("StatusHeight"), f.height);
    f.charSet = ini.intValue(kPageGloss, QStringLiteral("StatusCharSet"), f.charSet);
    f.tipColor = ini.intValue(kPageGloss, QStringLiteral("TipColor"), f.tipColor);
    PrintSettings& p = c.print;
    p.fromOmit = omitted(ini, QStringLiteral("FromEmp"));
    // The header texts read as empty when their keys are missing.
    p.fromText = ini.value(kPrintSet, QStringLiteral("FromString"));
    p.testerOmit = omitted(ini, QStringLiteral("TestEmp"));
    p.testerText = ini.value(kPrintSet, QStringLiteral("TestString"));
    p.glossOmit = omitted(ini, QStringLiteral("GlossEmp"));
    p.glossText = ini.value(kPrintSet, QStringLiteral("GlossString"));
    p.dateOmit = omitted(ini, QStringLiteral("DateEmp"));
    // Only the value 1 turns the capability page on; unlike the omit flags, a missing key means
    // off.
    p.capabilityPage = ini.intValue(kPrintSet, QStringLiteral("CapabilityPage"), 0) == 1;
    // The stored DateString is ignored; the field is today's date as zero-padded year-month-day.
    p.dateText = QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day());
    c.portNumber = ini.intValue(kScan, QStringLiteral("PortNumber"), 1);
    c.portName = ini.value(kScan, QStringLiteral("PortName"));
    c.answerTimeoutMs = ini.intValue(kScan, QStringLiteral("AnswerTimeoutMs"), kDefaultAnswerTimeoutMs);
    // AnswerTimeoutMs=0 or a negative value falls back to kDefaultAnswerTimeoutMs.
    if (c.answerTimeoutMs <= 0)
        c.answerTimeoutMs = kDefaultAnswerTimeoutMs;
    // Trimmed, so a value of only spaces reads as empty and falls back to archiveDefaults().
    c.archive.station = ini.value(kArchive, QStringLiteral("Station")).trimmed();
    c.archive.operatorName = ini.value(kArchive, QStringLiteral("Operator")).trimmed();
    return c;
}

// Caption, the status font and DispRef are not written here; DispRef goes through writeDispRef.
void Configuration::write(IniFile& ini) const {
    ini.setValue(kWnd, QStringLiteral("PosX"), QString::number(window.x()));
    ini.setValue(kWnd, QStringLiteral("PosY"), QString::number(window.y()));
    ini.setValue(kWnd, QStringLiteral("Width"), QString::number(window.width()));
    ini.setValue(kWnd, QStringLiteral("Height"), QString::number(window.height()));
    ini.setValue(kTestTool, QStringLiteral("PosX"), QString::number(testPage.testToolPos.x()));
    ini.setValue(kTestTool, QStringLiteral("PosY"), QString::number(testPage.testToolPos.y()));
    ini.setValue(kPrintSet, QStringLiteral("FromEmp"), flag(print.fromOmit));
    ini.setValue(kPrintSet, QStringLiteral("FromString"), print.fromText);
    ini.setValue(kPrintSet, QStringLiteral("TestEmp"), flag(print.testerOmit));
    ini.setValue(kPrintSet, QStringLiteral("TestString"), print.testerText);
    ini.setValue(kPrintSet, QStringLiteral("GlossEmp"), flag(print.glossOmit));
    ini.setValue(kPrintSet, QStringLiteral("GlossString"), print.glossText);
    ini.setValue(kPrintSet, QStringLiteral("DateEmp"), flag(print.dateOmit));
    ini.setValue(kPrintSet, QStringLiteral("DateString"), print.dateText);
    // Written once it was ever turned on: a station's file gains no line for a page it never printed.
    if (print.capabilityPage || ini.contains(kPrintSet, QStringLiteral("CapabilityPage")))
        ini.setValue(kPrintSet, QStringLiteral("CapabilityPage"), flag(print.capabilityPage));
    // PortNumber is written every time, even at its default.
    ini.setValue(kScan, QStringLiteral("PortNumber"), QString::number(portNumber));
    // PortName is the user's (or the run script's) choice; written only when set
    // so that a file without it keeps following PortNumber.
    if (!portName.isEmpty() || ini.contains(kScan, QStringLiteral("PortName")))
        ini.setValue(kScan, QStringLiteral("PortName"), portName);
    // Like PortName: a file that never set it keeps following the default.
    if (answerTimeoutMs != kDefaultAnswerTimeoutMs || ini.contains(kScan, QStringLiteral("AnswerTimeoutMs")))
        ini.setValue(kScan, QStringLiteral("AnswerTimeoutMs"), QString::number(answerTimeoutMs));
    // Same set-or-present rule that writeArchiveIdentity uses, through the shared helper.
    writeArchiveKeys(ini, archive);
}

// Because read trims, a blank Station key also falls back to the host name.
QString Configuration::archiveStation() const {
    return archive.station.isEmpty() ? archiveDefaults().station : archive.station;
}

QString Configuration::archiveOperator() const {
    return archive.operatorName.isEmpty() ? archiveDefaults().operatorName : archive.operatorName;
}

// Computed on each call, so a changed TestString changes the default operator as well.
ArchiveIdentitySettings Configuration::archiveDefaults() const {
    return {QSysInfo::machineHostName(), print.testerText};
}

// Uses read's default date, so dateText is the current date.
Configuration Configuration::load(const QString& path) {
    return read(IniFile::load(path));
}

// Loading the existing file first keeps the keys write() does not touch; the result is
// IniFile::save's.
bool Configuration::save(const QString& path) const {
    IniFile ini = IniFile::load(path);
    write(ini);
    return ini.save(path);
}

// Changes only the Archive section; the rest of the file is saved as it was loaded.
bool writeArchiveIdentity(const QString& configFile, const ArchiveIdentitySettings& settings) {
    IniFile ini = IniFile::load(configFile);
    writeArchiveKeys(ini, settings);
    return ini.save(configFile);
}

int readDispRef(const QString& configFile) {
    return IniFile::load(configFile).intValue(kPageGloss, QStringLiteral("DispRef"), -1);
}

// Unlike the Archive keys, DispRef is written whatever its value.
bool writeDispRef(const QString& configFile, int value) {
    IniFile ini = IniFile::load(configFile);
    ini.setValue(kPageGloss, QStringLiteral("DispRef"), QString::number(value));
    return ini.save(configFile);
}

}  // namespace lumetra
