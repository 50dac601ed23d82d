#pragma once
// The configuration file: the one place that knows its keys and defaults. Read
// once at start, written once at exit; the test page's view (PageGloss/DispRef)
// is written on every view switch.
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>

#include "ui/ini_file.h"
#include "ui/page_settings.h"

#include "protocol/link_policy.h"

namespace lumetra {

struct PrintSettings {
    bool fromOmit = true;         // PrintSet/FromEmp: "1" leaves the sender off the report
    QString fromText;             // FromString
    bool testerOmit = true;       // TestEmp
    QString testerText;           // TestString
    bool glossOmit = true;        // GlossEmp
    QString glossText;            // GlossString
    bool dateOmit = true;         // DateEmp
    QString dateText;             // DateString: today at start, never read
    bool capabilityPage = false;  // CapabilityPage: "1" adds the capability page to the report
};

// Who and where the archive says a session was measured (section Archive).
// Empty keys follow their defaults: the host name, the print header's tester.
struct ArchiveIdentitySettings {
    QString station;       // Archive/Station
    QString operatorName;  // Archive/Operator
};

struct Configuration {
    QString caption = QStringLiteral("Kavelo");  // App/Caption
    QRect window{100, 100, 500, 430};            // Wnd/PosX, PosY, Width, Height
    TestPageSettings testPage;                   // PageGloss and TestTool
    PrintSettings print;
    ArchiveIdentitySettings archive;
    int portNumber = 1;  // ScanComPort/PortNumber
    QString portName;    // ScanComPort/PortName: device path, wins when set
    // ScanComPort/AnswerTimeoutMs: how long a request waits for its answer
    // before the link counts as lost (values <= 0 mean the default).
    int answerTimeoutMs = kDefaultAnswerTimeoutMs;
    static constexpr int kDefaultAnswerTimeoutMs = int(gloss::LinkPolicy::lumetra().answerTimeoutMs);

    // Every key with its default where the file lacks it; PosX below 0 becomes
    // 0 and PosY of 700 or more becomes 700; DateString is today's date. The
    // window's place and size are kept within a screen's coordinate range, so a
    // damaged file cannot make the rectangle overflow.
    static Configuration read(const IniFile& ini, const QDate& today = QDate::currentDate());
    // The keys written at exit, into ini (other keys of the file are kept).
    void write(IniFile& ini) const;

    // The station and operator sessions are archived under.
    QString archiveStation() const;
    QString archiveOperator() const;
    // What empty Station and Operator keys stand for: the host name, the print header's tester.
    ArchiveIdentitySettings archiveDefaults() const;

    static Configuration load(const QString& path);
    bool save(const QString& path) const;
};

// [Archive] Station and Operator alone: written as soon as the user changes them.
bool writeArchiveIdentity(const QString& configFile, const ArchiveIdentitySettings& settings);

// PageGloss/DispRef alone (-1 when missing): written on every view switch.
int readDispRef(const QString& configFile);
bool writeDispRef(const QString& configFile, int value);

}  // namespace lumetra
