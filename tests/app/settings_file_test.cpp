// The settings file as stations keep it: written by Windows stations in the
// GBK code page with CRLF line ends, by editors with a byte-order mark. What
// the program did not change comes back byte for byte; a file it could not
// read is never written over.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/shell/configuration.h"
#include "protocol/gbk_codec.h"
#include "ui/ini_file.h"

using namespace lumetra;

namespace {

struct Form {
    bool gbk = false;
    bool crlf = false;
    bool bom = false;
};

// text (UTF-8, "\n" line ends, "{today}" for today's date) as a file's bytes.
QByteArray bytesOf(QString text, Form form) {
    text.replace(QStringLiteral("{today}"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    if (form.crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QByteArray bytes = text.toUtf8();
    if (form.gbk) {
        const auto gbk = gloss::utf8ToGbk(text.toStdString());
        EXPECT_TRUE(gbk.has_value());
        bytes = QByteArray::fromStdString(gbk.value_or(std::string()));
    }
    return form.bom ? QByteArray("\xEF\xBB\xBF") + bytes : bytes;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A Windows station's file with every key written at exit, spaced and quoted
// as people write them.
const char* const kStation =
    "; 上海实验室 2号工位\n"
    "[App]\n"
    "Caption=凯维洛光泽仪\n"
    "[Wnd]\n"
    "PosX = 100\n"
    "PosY=100\n"
    "Width=500\n"
    "Height=430\n"
    "[TestTool]\n"
    "PosX=210\n"
    "PosY=210\n"
    "[PrintSet]\n"
    "FromEmp=0\n"
    "FromString=\"华东涂料厂\"\n"
    "TestEmp=0\n"
    "TestString=张三\n"
    "GlossEmp=1\n"
    "GlossString=\n"
    "DateEmp=1\n"
    "DateString=2020-01-01\n"
    "[ScanComPort]\n"
    "PortNumber=1\n"
    "[Database]\n"
    "Driver=QPSQL\n"
    "Password=密码123\n";

// The same after an exit that changed the tester: DateString is today, the
// rest as it was.
QString stationAfter(const QString& tester) {
    QString text = QString::fromUtf8(kStation);
    text.replace(QStringLiteral("TestString=张三"), QStringLiteral("TestString=") + tester);
    text.replace(QStringLiteral("DateString=2020-01-01"), QStringLiteral("DateString={today}"));
    return text;
}

TEST(SettingsFile, UnchangedLinesComeBackByteForByte) {
    const QString station = QString::fromUtf8(kStation);
    struct Case {
        const char* name;
        QByteArray before;
        QString tester;  // typed into the print settings before the exit
        QByteArray after;
    } cases[] = {
        {"GBK, CRLF", bytesOf(station, {true, true, false}), QStringLiteral("李四"),
         bytesOf(stationAfter(QStringLiteral("李四")), {true, true, false})},
        {"GBK, LF", bytesOf(station, {true, false, false}), QStringLiteral("张三"),
         bytesOf(stationAfter(QStringLiteral("张三")), {true, false, false})},
        {"UTF-8 with a byte-order mark, CRLF", bytesOf(station, {false, true, true}), QStringLiteral("李四"),
         bytesOf(stationAfter(QStringLiteral("李四")), {false, true, true})},
        // A character GBK has no code for: the whole file turns UTF-8, so it
        // still reads back as one encoding.
        {"GBK given a character outside GBK", bytesOf(station, {true, true, false}),
         QStringLiteral("李四 \U0001F600"),
         bytesOf(stationAfter(QStringLiteral("李四 \U0001F600")), {false, true, false})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lumetra.ini"));
        writeAll(path, c.before);
        Configuration config = Configuration::load(path);
        EXPECT_EQ(config.caption, QStringLiteral("凯维洛光泽仪"));
        EXPECT_EQ(config.print.fromText, QStringLiteral("华东涂料厂"));
        EXPECT_EQ(IniFile::load(path).value(QStringLiteral("Database"), QStringLiteral("Password")),
                  QStringLiteral("密码123"));
        config.print.testerText = c.tester;
        ASSERT_TRUE(config.save(path));
        EXPECT_EQ(readAll(path), c.after);
        EXPECT_EQ(Configuration::load(path).print.testerText, c.tester);
    }
    // The GBK bytes themselves, not the codec's idea of them: 李四, 凯维洛光泽仪.
    const QByteArray written = cases[0].after;
    EXPECT_TRUE(written.contains("TestString=\xC0\xEE\xCB\xC4\r\n"));
    EXPECT_TRUE(written.contains("Caption=\xBF\xAD\xCE\xAC\xC2\xE5\xB9\xE2\xD4\xF3\xD2\xC7\r\n"));
}

// A file lacking the program's keys gets them in its own line ends; its last
// line, without an end, gets one as lines now follow it.
TEST(SettingsFile, AddedLinesTakeTheFilesLineEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lumetra.ini"));
    const QByteArray before =
        "[Database]\r\nHost=db.lab\r\nPassword=\xC3\xDC\xC2\xEB"
        "123";  // 密码123 in GBK
    writeAll(path, before);
    Configuration config = Configuration::load(path);
    config.print.fromText = QStringLiteral("华东涂料厂");
    ASSERT_TRUE(config.save(path));
    const QByteArray after = readAll(path);
    EXPECT_TRUE(after.startsWith(before + "\r\n")) << after.toStdString();
    EXPECT_EQ(after.count("\n"), after.count("\r\n"));
    EXPECT_TRUE(after.contains("FromString=\xBB\xAA\xB6\xAB\xCD\xBF\xC1\xCF\xB3\xA7\r\n"))
        << "GBK, as the file";
    const IniFile back = IniFile::load(path);
    EXPECT_EQ(back.value(QStringLiteral("Database"), QStringLiteral("Password")), QStringLiteral("密码123"));
    EXPECT_EQ(back.value(QStringLiteral("PrintSet"), QStringLiteral("FromString")),
              QStringLiteral("华东涂料厂"));
    EXPECT_EQ(back.value(QStringLiteral("Wnd"), QStringLiteral("Width")), QStringLiteral("500"));
}

// Runs fn as a user who cannot read the files root made unreadable: root
// reads everything, so a root test runs fn as "nobody" in a child process.
// Returns fn's result, or -1 when it could not run.
int asUnprivileged(const std::function<int()>& fn) {
    if (::geteuid() != 0)
        return fn();
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(100);
        ::_exit(fn());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -1;
    return WEXITSTATUS(status);
}

// A file over the size cap or without read permission loads as empty; the
// exit and the view switch then refuse to write it, so [Database] and every
// other section stay.
TEST(SettingsFile, AFileThatCannotBeReadIsNeverWritten) {
    const QByteArray settings = bytesOf(QString::fromUtf8(kStation), {true, true, false});
    struct Case {
        const char* name;
        QByteArray bytes;
        QFile::Permissions permissions;
    } cases[] = {
        {"over the size cap", settings + QByteArray(5 * 1024 * 1024, ';'),
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther},
        {"no read permission", settings, QFile::WriteOwner | QFile::WriteOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Open to the unprivileged user, who could replace the file.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions::fromInt(0x7777)));
        const QString path = dir.filePath(QStringLiteral("lumetra.ini"));
        writeAll(path, c.bytes);
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        const int outcome = asUnprivileged([&] {
            int result = 0;
            if (IniFile::load(path).source() == IniFile::Source::Unreadable)
                result |= 1;
            Configuration config = Configuration::load(path);
            config.window = QRect(5, 6, 700, 500);
            if (!config.save(path))
                result |= 2;
            if (!writeDispRef(path, 1))
                result |= 4;
            return result;
        });
        EXPECT_EQ(outcome, 7) << "1: seen as unreadable, 2: exit refused, 4: view switch refused";
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_TRUE(readAll(path) == c.bytes) << "the file is as it was";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("lumetra.ini")});
    }
    // A missing file is no loss: it is created.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("lumetra.ini"));
    EXPECT_EQ(IniFile::load(missing).source(), IniFile::Source::Missing);
    EXPECT_TRUE(Configuration::load(missing).save(missing));
}

// PrintSet's *Emp flags leave an entry off the report only for the value 1.
TEST(SettingsFile, PrintOmitFlagsAreOneOnly) {
    struct Case {
        const char* line;  // nullptr: the key is missing
        bool omitted;
    } cases[] = {
        {nullptr, true}, {"1", true}, {" 1 ", true},  {"0", false},  {"2", false},
        {"-1", false},   {"", false}, {"yes", false}, {"11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(missing)");
        IniFile ini;
        if (c.line != nullptr) {
            for (const char* key : {"FromEmp", "TestEmp", "GlossEmp", "DateEmp"})
                ini.setValue(QStringLiteral("PrintSet"), QLatin1String(key), QLatin1String(c.line));
        }
        const PrintSettings p = Configuration::read(ini).print;
        EXPECT_EQ(p.fromOmit, c.omitted);
        EXPECT_EQ(p.testerOmit, c.omitted);
        EXPECT_EQ(p.glossOmit, c.omitted);
        EXPECT_EQ(p.dateOmit, c.omitted);
    }
}

}  // namespace

namespace {

// The report's capability page is off unless PrintSet/CapabilityPage is 1, and is kept as set.
TEST(SettingsFile, CapabilityPageIsOffByDefaultAndKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lumetra.ini"));
    EXPECT_FALSE(Configuration::load(path).print.capabilityPage);
    for (bool printed : {true, false}) {
        Configuration config = Configuration::load(path);
        config.print.capabilityPage = printed;
        ASSERT_TRUE(config.save(path));
        EXPECT_EQ(Configuration::load(path).print.capabilityPage, printed);
        EXPECT_EQ(IniFile::load(path).value(QStringLiteral("PrintSet"), QStringLiteral("CapabilityPage")),
                  printed ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

}  // namespace
