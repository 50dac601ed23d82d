// Lumetra started from the desktop: the arguments a start that opens the
// window takes (Qt's options and one file; anything else gets the usage and
// status 2), and a file given to a second start, which reaches the window of
// the copy already running instead of a second window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/pages/page_factory.h"
#include "app/shell/single_instance.h"
#include "app/shell/start_arguments.h"
#include "app/shell/startup.h"
#include "measure/test_data_file.h"
#include "measure/ui/page_gloss.h"
#include "tests/app/app_fixture.h"
#include "tests/app/program_run.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::SingleInstance;

TEST(StartArguments, QtOptionsAndOneFileOpenTheWindowAnythingElseIsRefused) {
    struct Case {
        QStringList arguments;
        bool ok;
        QString file;
    };
    const Case cases[] = {
        {{}, true, {}},
        {{"session.vkg"}, true, "session.vkg"},
        {{"-platform", "offscreen", "session.vkg"}, true, "session.vkg"},
        {{"--platform", "offscreen"}, true, {}},
        {{"-style=Fusion", "-reverse", "book.xls"}, true, "book.xls"},
        {{"-qwindowtitle", "-not-an-option", "book.xls"},
         true,
         "book.xls"},  // a value, whatever it looks like
        {{"--", "-odd name.vkg"}, true, "-odd name.vkg"},
        {{"--bogus"}, false, {}},
        {{"-x", "session.vkg"}, false, {}},
        {{"--language", "0"}, false, {}},  // a command-line option, not the window's
        {{"-reverse=1"}, false, {}},
        {{"session.vkg", "-platform"}, false, {}},
        {{"a.vkg", "b.vkg"}, false, {}},
    };
    for (const Case& c : cases) {
        const lumetra::WindowStart start = lumetra::windowStartOf(c.arguments);
        EXPECT_EQ(start.ok, c.ok) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(start.file, c.file) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(start.problem.isEmpty(), c.ok) << c.arguments.join(' ').toStdString();
    }
}

// The real program: a mistaken option ends at once with the usage and status
// 2, with or without Qt's own options beside it, and opens no window (a run
// that opened one would not end).
TEST(StartArguments, TheProgramRefusesWhatItDoesNotKnowWithTheUsage) {
    const QStringList refused[] = {
        {"--bogus"},
        {"-platform", "offscreen", "--convrt", "a.vkg", "b.xls"},
        {"a.vkg", "b.vkg"},
    };
    for (const QStringList& arguments : refused) {
        const apptest::ProgramRun run = apptest::runLumetra(arguments, 30000);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("lumetra: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: lumetra [FILE]"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// Hands path over from another thread (the running copy serves on this one)
// and waits, processing events, until that ended.
bool handOverFromAnotherStart(const QString& lockDir, const QString& path, int timeoutMs = 5000) {
    auto done = std::async(std::launch::async, [&] {
        SingleInstance second(lockDir);
        return !second.acquire() && second.handFileOver(path, timeoutMs);
    });
    apptest::waitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return done.get();
}

// Names that a plain text line or a URL would cut or change: spaces, a
// newline, '#', '%', '?', Chinese.
TEST(FileHandover, TheRunningCopyGetsTheFileWithItsNameWhole) {
    QTemporaryDir lockDir, files;
    SingleInstance first(lockDir.path());
    ASSERT_TRUE(first.acquire());
    QStringList received;
    ASSERT_TRUE(first.listenForFiles([&](const QString& path) { received << path; }));

    const QString names[] = {QStringLiteral("测试 样品#1 100%?.vkg"), QStringLiteral("two\nlines.xls")};
    for (const QString& name : names) {
        const QString path = files.filePath(name);
        ASSERT_TRUE(handOverFromAnotherStart(lockDir.path(), path)) << name.toStdString();
        ASSERT_TRUE(apptest::waitFor([&] { return !received.isEmpty(); })) << name.toStdString();
        EXPECT_EQ(received.takeFirst(), path);
    }
    // A relative name is the second start's, made absolute there.
    ASSERT_TRUE(handOverFromAnotherStart(lockDir.path(), QStringLiteral("here.vkg")));
    ASSERT_TRUE(apptest::waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.takeFirst(), QDir::current().absoluteFilePath(QStringLiteral("here.vkg")));
}

// A peer on the socket that sends bytes and reads until the running copy
// hangs up (processing events meanwhile); "<no end>" when it never does.
std::string peerSays(const QString& socketPath, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, name.constData(),
                std::min(sizeof address.sun_path - 1, std::size_t(name.size())));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return "<no connection>";
    }
    std::string said;
    qsizetype sent = 0;
    bool ended = false;
    apptest::waitFor(
        [&] {
            if (sent < bytes.size()) {
                const ssize_t n =
                    ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n > 0)
                    sent += n;
            }
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                said.append(buffer, std::size_t(n));
            ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            return ended;
        },
        10000);
    ::close(fd);
    return ended ? said : "<no end>";
}

// A peer that sends junk, or too much without a line end, is cut off and
// opens nothing; the next start still gets through. A socket a crashed copy
// left behind does not keep the next running copy from listening; with no
// copy listening, handing over fails within its time.
TEST(FileHandover, JunkStaleSocketsAndNoListenerAreHandled) {
    QTemporaryDir lockDir;
    {
        QFile stale(lockDir.filePath(QStringLiteral("Tintaro.socket")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(lockDir.path());
    ASSERT_TRUE(first.acquire());
    QStringList received;
    ASSERT_TRUE(first.listenForFiles([&](const QString& path) { received << path; }));

    const QByteArray junk[] = {QByteArray("open not a url at all\n"), QByteArray("open http://host/x.vkg\n"),
                               QByteArray("delete everything\n"), QByteArray(100 * 1024, 'a')};
    for (const QByteArray& bytes : junk) {
        const std::string said = peerSays(first.socketPath(), bytes);
        EXPECT_NE(said, "<no end>") << bytes.left(30).toStdString();
        EXPECT_EQ(said.find("ok"), std::string::npos) << bytes.left(30).toStdString();
    }
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(handOverFromAnotherStart(lockDir.path(), QStringLiteral("/data/after junk.vkg")));
    ASSERT_TRUE(apptest::waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.front(), QStringLiteral("/data/after junk.vkg"));

    first.release();  // the copy ended: nobody listens any more
    QTemporaryDir empty;
    SingleInstance alone(empty.path());
    EXPECT_FALSE(alone.handFileOver(QStringLiteral("/data/x.vkg"), 300));
}

// The whole road: Lumetra runs (its start-up, the built-in pages), and the
// real program started a second time with a file ends at once with status 0;
// the running window brings the file onto its test page.
TEST(FileHandover, ASecondStartWithAFileReachesTheFirstWindow) {
    apptest::ProgramDir dir;
    QTemporaryDir lockDir, files;
    dir.writeFile(
        QStringLiteral("lumetra.ini"),
        QStringLiteral("[ScanComPort]\nPortName=%1\n").arg(files.filePath(QStringLiteral("no-port"))));
    gloss::StandardList list;
    auto standard = gloss::makeStandard({88.4f, 92.5f, 97.1f}, 0);
    standard.setName("HAND");
    list.append(standard.entry());
    for (int k = 0; k < 3; ++k)
        list.appendRecord(0, gloss::makeTest({80.0f + float(k), 90.5f, 95.25f}, 0).entry());
    gloss::TestFileSource source;
    source.version = "V7.02";
    source.model = "TR-380";
    const QString file = files.filePath(QStringLiteral("样品 1.vkg"));
    ASSERT_TRUE(gloss::writeTestFile(file.toStdString(), list, source).ok());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), lockDir.path());  // the running copy's lock folder
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    QString shown;
    int rows = -1;
    int ticks = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        lumetra::MainWindow* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<lumetra::MainWindow*>(w))
                window = m;
        if (window == nullptr || !window->started())
            return;
        if (second.state() == QProcess::NotRunning && ticks == 0)
            second.start(QString::fromStdString(suite_paths::binDir() + "/lumetra"), {file});
        for (QWidget* w : QApplication::allWidgets())
            if (auto* page = qobject_cast<lumetra::CPageGloss*>(w); page && page->filePath() == file) {
                shown = page->filePath();
                rows = page->listModel().count();
            }
        if (!shown.isEmpty() || ++ticks > 1500) {
            driver.stop();
            window->close();
        }
    });
    driver.start(20);
    apptest::MessageCatcher messages;
    lumetra::StartupOptions options;
    options.programFile = dir.program();
    options.lockDir = lockDir.path();
    options.pages = lumetra::builtInPages();
    options.prompts = &messages;
    EXPECT_EQ(lumetra::runLumetra(options), 0);
    // It may have ended while the window still ran; waiting then says false.
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(30000));
    ASSERT_EQ(second.error(), QProcess::UnknownError) << "the second copy did not start or crashed";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(shown, file) << messages.texts.join(u'\n').toStdString();
    EXPECT_EQ(rows, 4);
    EXPECT_FALSE(messages.texts.contains(lumetra::uiText(lumetra::text::kAlreadyRunning)));
}

}  // namespace
