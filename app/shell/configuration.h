#pragma once
// The configuration file: read once at start, written once at exit (the test
// page also writes its own PageGloss/DispRef key on every view switch).
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>

#include "ini_file.h"

#include "protocol/link_policy.h"

namespace lumetra {

struct PrintSettings {
    bool fromOmit = true;    // PrintSet/FromEmp: "1" leaves the sender off the report
    QString fromText;        // FromString
    bool testerOmit = true;  // TestEmp
    QString testerText;      // TestString
    bool glossOmit = true;   // GlossEmp
    QString glossText;       // GlossString
    bool dateOmit = true;    // DateEmp
    QString dateText;        // DateString: today at start, never read
};

struct StatusFont {  // PageGloss: the test page's status line
    QString faceName = QStringLiteral("黑体");
    int color = 7033363;  // 0x00BBGGRR
    int weight = 700;
    int width = 14;
    int height = 26;
    int charSet = 134;
    int tipColor = 3618615;
};

struct Configuration {
    QString caption = QStringLiteral("Kavelo");  // App/Caption
    QRect window{100, 100, 500, 430};            // Wnd/PosX, PosY, Width, Height
    QPoint testToolPos{210, 210};                // TestTool/PosX, PosY
    StatusFont statusFont;
    PrintSettings print;
    int portNumber = 1;  // ScanComPort/PortNumber
    QString portName;    // ScanComPort/PortName: device path, wins when set
    // ScanComPort/AnswerTimeoutMs: how long a request waits for its answer
    // before the link counts as lost (values <= 0 mean the default).
    int answerTimeoutMs = kDefaultAnswerTimeoutMs;
    static constexpr int kDefaultAnswerTimeoutMs = int(gloss::LinkPolicy::lumetra().answerTimeoutMs);

    // Every key with its default where the file lacks it; PosX below 0 becomes
    // 0 and PosY of 700 or more becomes 700; DateString is today's date.
    static Configuration read(const IniFile& ini, const QDate& today = QDate::currentDate());
    // The keys written at exit, into ini (other keys of the file are kept).
    void write(IniFile& ini) const;

    static Configuration load(const QString& path);
    bool save(const QString& path) const;
};

// PageGloss/DispRef: the test page reads it when created and writes it on
// every view switch (-1 when missing).
int readDispRef(const QString& configFile);
bool writeDispRef(const QString& configFile, int value);

}  // namespace lumetra
