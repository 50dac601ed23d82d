// Start-up: configuration file, language choice, resource paths, one running copy.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/shell/configuration.h"
#include "app/shell/single_instance.h"
#include "app/shell/startup.h"
#include "tests/app/app_fixture.h"
#include "ui/app_paths.h"
#include "ui/ini_file.h"
#include "ui/language.h"
#include "ui/language_module.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

using namespace lumetra;

namespace {

// A path that does not exist in an empty folder: every setting falls back to its default, dateText
// is today's date as yyyy-MM-dd, and readDispRef gives -1 for the missing file.
TEST(Configuration, MissingFileGivesEveryDefault) {
    QTemporaryDir dir;
    Configuration c = Configuration::load(dir.path() + QStringLiteral("/none.ini"));
    EXPECT_EQ(c.caption, QStringLiteral("Kavelo"));
    EXPECT_EQ(c.window, QRect(100, 100, 500, 430));
    EXPECT_EQ(c.testPage.testToolPos, QPoint(210, 210));
    EXPECT_EQ(c.testPage.statusFont.faceName, QStringLiteral("黑体"));
    EXPECT_EQ(c.testPage.statusFont.color, 7033363);
    EXPECT_EQ(c.testPage.statusFont.weight, 700);
    EXPECT_EQ(c.testPage.statusFont.width, 14);
    EXPECT_EQ(c.testPage.statusFont.height, 26);
    EXPECT_EQ(c.testPage.statusFont.charSet, 134);
    EXPECT_EQ(c.testPage.statusFont.tipColor, 3618615);
    // All four omit flags are on by default, since a missing *Emp key counts as 1.
    EXPECT_TRUE(c.print.fromOmit && c.print.testerOmit && c.print.glossOmit && c.print.dateOmit);
    EXPECT_EQ(c.print.dateText, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(c.portNumber, 1);
    EXPECT_EQ(readDispRef(dir.path() + QStringLiteral("/none.ini")), -1);
}

// Position clamps, text numbers, keys in any case, DateString ignored.
TEST(Configuration, ReadsValuesWithTheStartRules) {
    // Each case's text is written as a file and loaded; the window must come out as given. Traced:
    // PosX -30 rises to 0 and PosY 900 falls to 700; "abc" reads as 0 and "7x" as 7; in the last
    // case the extreme values end at 32767 and -32767, and Height -5 at 0.
    struct Case {
        const char* text;
        QRect window;
    } cases[] = {
        {"[Wnd]\nPosX=-30\nPosY=900\nWidth=640\nHeight=480\n", QRect(0, 700, 640, 480)},
        {"[wnd]\nposx=12\nPOSY=699\n", QRect(12, 699, 500, 430)},
        {"[Wnd]\nPosX=abc\nPosY=700\nWidth=7x\n", QRect(0, 700, 7, 430)},
        // Damaged values: the rectangle's far edge must not overflow.
        {"[Wnd]\nPosX=2147483647\nPosY=-2147483647\nWidth=2147483647\nHeight=-5\n",
         QRect(32767, -32767, 32767, 0)},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::load(QString());
        QTemporaryDir dir;
        QString path = dir.path() + QStringLiteral("/c.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        // The text goes into the message so a failing case shows which file it was.
        EXPECT_EQ(Configuration::load(path).window, c.window) << c.text;
    }
    IniFile ini;
    ini.setValue(QStringLiteral("PrintSet"), QStringLiteral("DateString"), QStringLiteral("1999-01-01"));
    ini.setValue(QStringLiteral("PrintSet"), QStringLiteral("FromEmp"), QStringLiteral("0"));
    // A FromString holding commas, semicolons and '=' must come back whole.
    ini.setValue(QStringLiteral("PrintSet"), QStringLiteral("FromString"), QStringLiteral("A, B; C=D"));
    // read takes the date to use; the file's DateString is ignored, so dateText is the given date
    // rather than the stored one.
    Configuration c = Configuration::read(ini, QDate(2026, 3, 4));
    EXPECT_EQ(c.print.dateText, QStringLiteral("2026-03-04"));
    EXPECT_FALSE(c.print.fromOmit);
    EXPECT_EQ(c.print.fromText, QStringLiteral("A, B; C=D"));
}

// Writing keeps the rest of the file, writes every exit key and replaces the
// file without leaving a temporary beside it.
TEST(Configuration, WriteKeepsOtherKeysAndRoundTrips) {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/lumetra.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; comment\n[App]\nCaption=Mine\n[PageGloss]\nDispRef=0\nStatusFaceName=Sans\n");
    f.close();
    Configuration c = Configuration::load(path);
    EXPECT_EQ(c.caption, QStringLiteral("Mine"));
    c.window = QRect(5, 6, 700, 500);
    c.print.testerText = QStringLiteral("张三");
    c.portName = QStringLiteral("/dev/ttyACM0");
    ASSERT_TRUE(c.save(path));
    // Only the settings file is left in the folder: replacing it leaves no temporary file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("lumetra.ini")});
    IniFile ini = IniFile::load(path);
    for (const char* key : {"PosX", "PosY", "Width", "Height"}) EXPECT_TRUE(ini.contains("Wnd", key)) << key;
    for (const char* key : {"FromEmp", "FromString", "TestEmp", "TestString", "GlossEmp", "GlossString",
                            "DateEmp", "DateString"})
        EXPECT_TRUE(ini.contains("PrintSet", key)) << key;
    EXPECT_TRUE(ini.contains("TestTool", "PosX"));
    // PortNumber stays 1 even though portName was changed, so the port name does not overwrite
    // that key.
    EXPECT_EQ(ini.value("ScanComPort", "PortNumber"), QStringLiteral("1"));
    EXPECT_EQ(ini.value("App", "Caption"), QStringLiteral("Mine"));
    // A key the exit does not write, and the comment at the top, both survive the save.
    EXPECT_EQ(ini.value("PageGloss", "StatusFaceName"), QStringLiteral("Sans"));
    EXPECT_TRUE(ini.text().startsWith(QStringLiteral("; comment\n")));
    Configuration back = Configuration::load(path);
    EXPECT_EQ(back.window, QRect(5, 6, 700, 500));
    EXPECT_EQ(back.print.testerText, QStringLiteral("张三"));
    EXPECT_EQ(back.portName, QStringLiteral("/dev/ttyACM0"));
    // The view setting is written into the same file save produced and reads back as 1.
    EXPECT_TRUE(writeDispRef(path, 1));
    EXPECT_EQ(readDispRef(path), 1);
}

// The configuration file is named after the program and sits beside it: "other" gives other.ini,
// and "Lumetra.exe" loses its extension to give Lumetra.ini.
TEST(AppPaths, ConfigurationIsNamedAfterTheProgram) {
    QTemporaryDir dir;
    AppPaths p = AppPaths::forProgram(dir.path() + QStringLiteral("/other"));
    EXPECT_EQ(p.programDir, dir.path() + u'/');
    EXPECT_EQ(p.programName, QStringLiteral("other"));
    EXPECT_EQ(p.configFile, dir.path() + QStringLiteral("/other.ini"));
    EXPECT_FALSE(p.configPerUser);
    EXPECT_EQ(AppPaths::forProgram(dir.path() + QStringLiteral("/Lumetra.exe")).configFile,
              dir.path() + QStringLiteral("/Lumetra.ini"));
}

TEST(AppPaths, ReadOnlyProgramFolderUsesThePerUserFolder) {
    QTemporaryDir dir, user;
    // Root writes into folders without write permission; /proc refuses everyone.
    QString ro = QStringLiteral("/proc");
    if (geteuid() != 0) {
        QDir(dir.path()).mkdir(QStringLiteral("ro"));
        ro = dir.path() + QStringLiteral("/ro");
        // Owner may read and enter but not write, so the program folder cannot hold the file.
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // The second argument is the per-user folder, used because the program folder cannot be
    // written; programDir still points at the program's folder.
    AppPaths p = AppPaths::forProgram(ro + QStringLiteral("/lumetra"), user.path());
    EXPECT_TRUE(p.configPerUser);
    EXPECT_EQ(p.configFile, user.path() + QStringLiteral("/lumetra.ini"));
    EXPECT_EQ(p.programDir, ro + u'/');
    Configuration c;
    c.window = QRect(1, 2, 600, 400);
    EXPECT_TRUE(c.save(p.configFile));
    EXPECT_EQ(Configuration::load(p.configFile).window, c.window);
    // Write permission is given back so the temporary folder can be removed.
    if (geteuid() != 0)
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(AppPaths, ResourcePathsIgnoreCaseAndSeparator) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("res/Sub"));
    QFile f(dir.path() + QStringLiteral("/res/Sub/TopLogo.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString expected = dir.path() + QStringLiteral("/res/Sub/TopLogo.bmp");
    // Each part of the path is matched against the existing entries ignoring case, either
    // separator is accepted, and leading or doubled separators are dropped; all four spellings
    // resolve to the file as it exists on disk.
    for (const char* rel :
         {"res/Sub/TopLogo.bmp", "Res\\sub\\toplogo.BMP", "RES/SUB/TOPLOGO.BMP", "\\res\\\\Sub/TopLogo.bmp"})
        EXPECT_EQ(resolvePath(dir.path(), QLatin1String(rel)), expected) << rel;
    // Missing parts are joined as written.
    EXPECT_EQ(resolvePath(dir.path(), QStringLiteral("RES\\new\\x.txt")),
              dir.path() + QStringLiteral("/res/new/x.txt"));
}

// Index n picks the module of section n; the language index is 0, 1 or 2.
TEST(Language, IndexRuleAndModuleChoice) {
    // Traced from the cases: no Language.ini gives section 0 with the English index and
    // "ResEN.dll"; Index=1 gives the simplified index with no module; 5 and -3 both give the
    // traditional index, and -3, having no section, falls back to "ResEN.dll".
    struct Case {
        const char* ini;
        int section, index;
        const char* module;
    } cases[] = {
        {nullptr, 0, LANG_ENGLISH, "ResEN.dll"},
        {"[Default]\nIndex=1\n[Language1]\nDll=\n", 1, LANG_SIMPLIFIED, ""},
        {"[Default]\nIndex=5\n[Language5]\nDll=ResTW.dll\n", 5, LANG_TRADITIONAL, "ResTW.dll"},
        {"[Default]\nIndex=-3\n", -3, LANG_TRADITIONAL, "ResEN.dll"},
    };
    for (const Case& c : cases) {
        apptest::ProgramDir dir;
        // Any Language.ini the program folder came with is removed so the nullptr case really has
        // no file; the other cases write "language.INI", so the name is found regardless of case.
        QFile::remove(dir.path() + QStringLiteral("Language.ini"));
        if (c.ini)
            dir.writeFile(QStringLiteral("language.INI"), QLatin1String(c.ini));
        LanguageChoice choice = readLanguageChoice(dir.path());
        EXPECT_EQ(choice.section, c.section);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.moduleName, QLatin1String(c.module));
    }
}

// String 142 shows which texts are active after selectLanguage: a Dll value holding a path, or
// naming a file that is not there, leaves the built-in simplified texts in place.
TEST(Language, SelectLoadsTheModuleOrKeepsBuiltIn) {
    struct Case {
        int section;
        QString extra;
        const char* expected142;
    } cases[] = {
        {0, {}, "The software is already running!"},
        {2, {}, "該軟體已經執行了!"},
        {1, {}, "该软件已经运行了!"},
        {7, QStringLiteral("[Language7]\nDll=../Language/ResEN.dll\n"), "该软件已经运行了!"},  // no paths
        {8, QStringLiteral("[Language8]\nDll=nothere.dll\n"), "该软件已经运行了!"},
    };
    for (const Case& c : cases) {
        apptest::ProgramDir dir(c.section);
        if (!c.extra.isEmpty())
            dir.writeFile(QStringLiteral("Language.ini"),
                          QStringLiteral("[Default]\nIndex=%1\n").arg(c.section) + c.extra);
        selectLanguage(dir.path());
        EXPECT_EQ(uiText(text::kAlreadyRunning), QString::fromUtf8(c.expected142)) << c.section;
        EXPECT_EQ(languageIndex(), languageIndexFor(c.section));
    }
    // selectLanguage changes the language for the whole process, so later tests get the simplified
    // texts back.
    apptest::useLanguage(LANG_SIMPLIFIED);
}

TEST(SingleInstance, SecondLockRefusedUntilReleased) {
    QTemporaryDir dir;
    SingleInstance first(dir.path()), second(dir.path());
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    first.release();
    EXPECT_TRUE(second.acquire());
}

// A copy that died holding the lock leaves no stuck lock.
TEST(SingleInstance, CrashedOwnerDoesNotBlock) {
    // The child takes the lock and exits without destructors, so the lock file stays; a new
    // instance must still acquire it, so the file's presence alone does not mean the lock is held.
    QTemporaryDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance lock(dir.path());
        _exit(lock.acquire() ? 0 : 1);  // no destructor: the lock file stays
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Tintaro.lock")));
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}

// Without XDG_RUNTIME_DIR the lock goes to a folder in the user's home, never
// into the shared temporary folder where anyone could hold it: neither into the
// runtime folder Qt would make there (/tmp/runtime-<user>) nor beside it when
// that name is taken (here a file in its place).
TEST(SingleInstance, WithoutARuntimeFolderTheLockStaysInTheUsersHome) {
    // Both cases run with TMPDIR pointed at a throwaway "shared" folder and HOME at a throwaway
    // home, with the XDG runtime and cache variables unset.
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "runtime-<user> taken by a file" : "runtime-<user> free");
        QTemporaryDir sharedTemp, home;
        const QByteArray saved[] = {qgetenv("TMPDIR"), qgetenv("HOME"), qgetenv("XDG_RUNTIME_DIR"),
                                    qgetenv("XDG_CACHE_HOME")};
        const bool had[] = {qEnvironmentVariableIsSet("TMPDIR"), qEnvironmentVariableIsSet("HOME"),
                            qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"),
                            qEnvironmentVariableIsSet("XDG_CACHE_HOME")};
        const char* names[] = {"TMPDIR", "HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
        qputenv("TMPDIR", sharedTemp.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
        const passwd* user = ::getpwuid(::geteuid());
        ASSERT_NE(user, nullptr);
        if (nameTaken) {
            QFile planted(
                sharedTemp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)));
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            planted.close();
        }

        // The default folder is read under the same environment as the lock, so the path check at
        // the end compares like with like.
        const QString dir = SingleInstance::defaultLockDir();
        SingleInstance lock;
        const bool acquired = lock.acquire();
        const QString path = lock.lockPath();
        lock.release();
        // The saved variables are restored, or unset again if they were unset, before any check
        // runs.
        for (std::size_t i = 0; i < 4; ++i) had[i] ? qputenv(names[i], saved[i]) : qunsetenv(names[i]);

        EXPECT_TRUE(acquired);
        // With XDG_CACHE_HOME unset, the lock lands under HOME/.cache.
        EXPECT_EQ(path, home.path() + QStringLiteral("/.cache/Lumetra/Tintaro.lock"));
        EXPECT_FALSE(path.startsWith(sharedTemp.path())) << path.toStdString();
        EXPECT_TRUE(path.startsWith(dir));
    }
}

// The second copy says string 142, in the language of its Language.ini, and
// opens no window.
TEST(Startup, SecondCopyIsRefusedWithString142) {
    // Section 1 expects the simplified text and section 0 the English one.
    for (int section : {1, 0}) {
        apptest::ProgramDir dir(section);
        QTemporaryDir lockDir;
        SingleInstance running(lockDir.path());
        ASSERT_TRUE(running.acquire());
        apptest::MessageCatcher messages;
        StartupOptions options;
        options.programFile = dir.program();
        options.lockDir = lockDir.path();
        options.prompts = &messages;
        // The refused copy returns 0 after showing exactly one message.
        EXPECT_EQ(runLumetra(options), 0);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_EQ(messages.texts[0], uiText(text::kAlreadyRunning));
        EXPECT_EQ(messages.texts[0], section == 1 ? QStringLiteral("该软件已经运行了!")
                                                  : QStringLiteral("The software is already running!"));
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                    std::none_of(QApplication::topLevelWidgets().begin(),
                                 QApplication::topLevelWidgets().end(),
                                 [](QWidget* w) { return w->isVisible(); }));
        // The refused copy leaves the running copy's lock held.
        EXPECT_TRUE(running.held());
    }
    apptest::useLanguage(LANG_SIMPLIFIED);
}

}  // namespace

namespace {

// Damaged files never crash the readers: they give defaults or no module.
TEST(DamagedFiles, IniAndModuleReadersTakeAnyBytes) {
    // The bytes come from a linear congruential step with a fixed seed, taking the top byte each
    // time, so every run feeds the same bytes.
    QTemporaryDir dir;
    QByteArray random(4096, '\0');
    quint32 x = 12345;
    for (char& c : random) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    // Random bytes, an unclosed section, empty names and values, a very long run of '[', numbers
    // past any integer, a BOM with CRLF, and a header line followed by random bytes for the module
    // reader.
    const QByteArray cases[] = {
        random,
        QByteArray("[Wnd"),
        QByteArray("[]\n=\n==\n[Wnd]\nPosX\nPosX=\n"),
        QByteArray(100000, '['),
        QByteArray("[Wnd]\nPosX=99999999999999999999\nPosY=-99999999999999999999\n"),
        QByteArray("\xEF\xBB\xBF[Wnd]\r\nPosX=7\r\n"),
        QByteArray("LUMETRA-LANGUAGE 1\n") + random,
    };
    for (const QByteArray& bytes : cases) {
        QString path = dir.path() + QStringLiteral("/f");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Configuration c = Configuration::load(path);
        // Whatever the bytes, the position rules still hold: x is at least 0 and y at most 700.
        EXPECT_GE(c.window.x(), 0);
        EXPECT_LE(c.window.y(), 700);
        auto module = LanguageModule::load(path);
        (void)module;
        IniFile ini = IniFile::load(path);
        // A value holding line breaks is saved with spaces in their place, so "1\n[Evil]\nX=1"
        // reads back as "1 [Evil] X=1" and no [Evil] section appears.
        ini.setValue(QStringLiteral("Wnd"), QStringLiteral("PosX"), QStringLiteral("1\n[Evil]\nX=1"));
        ASSERT_TRUE(ini.save(path));
        EXPECT_EQ(IniFile::load(path).value(QStringLiteral("Wnd"), QStringLiteral("PosX")),
                  QStringLiteral("1 [Evil] X=1"));
        EXPECT_FALSE(IniFile::load(path).contains(QStringLiteral("Evil"), QStringLiteral("X")));
    }
    // A BOM before the first section header does not hide it: PosX reads 7.
    QFile bom(dir.path() + QStringLiteral("/bom"));
    ASSERT_TRUE(bom.open(QIODevice::WriteOnly));
    bom.write("\xEF\xBB\xBF[Wnd]\r\nPosX=7\r\n");
    bom.close();
    EXPECT_EQ(Configuration::load(dir.path() + QStringLiteral("/bom")).window.x(), 7);
}

}  // namespace
