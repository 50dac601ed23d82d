/*
 * Builds the pieces the shell's tests share. ProgramDir makes a throwaway program folder whose
 * res, Language and help files are symbolic links into the build directory, and whose Language.ini
 * picks a language section. LinkedWindow puts a ProgramDir and a SimRun together with a main
 * window whose lumetra.ini names the simulator's terminal as its port. SentFrames installs a debug
 * sink that turns the link's ">> " hex lines into byte frames for as long as it lives. waitFor
 * runs the event loop, flushing deferred deletes, until a condition holds or the time runs out.
 */
#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <mutex>

#include "protocol/debug_log.h"
#include "tests/common/event_wait.h"
#include "tests/common/suite_test_paths.h"
#include "ui/language.h"
#include "ui/language_module.h"

namespace apptest {

bool waitFor(const std::function<bool()>& pred, int ms) {
    // Objects let go with deleteLater() go meanwhile, as under QTest::qWaitFor.
    return testwait::runEventsUntil(
        [&] {
            // Deferred deletes are flushed before each check, so a QPointer to a widget closed
            // with deleteLater() already reads null when pred runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        },
        ms);
}

ProgramDir::ProgramDir(int languageSection) {
    const QString bin = QString::fromStdString(suite_paths::binDir());
    QFile::link(bin + QStringLiteral("/res"), path() + QStringLiteral("res"));
    QFile::link(bin + QStringLiteral("/Language"), path() + QStringLiteral("Language"));
    for (const char* help : {"English.html", "Chinese.html", "ChineseTW.html"})
        QFile::link(bin + u'/' + QLatin1String(help), path() + QLatin1String(help));
    // Index selects the [LanguageN] section: with languageSection 2 the program reads [Language2]
    // and loads ResTW.dll.
    writeFile(QStringLiteral("Language.ini"),
              QStringLiteral("[Default]\nIndex=%1\n[Language0]\nDll=ResEN.dll\n[Language1]\nDll=\n"
                             "[Language2]\nDll=ResTW.dll\n")
                  .arg(languageSection));
}

void ProgramDir::writeFile(const QString& name, const QString& text) const {
    QFile f(path() + name);
    // A failed ASSERT here returns from writeFile only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QString ProgramDir::readFile(const QString& name) const {
    QFile f(path() + name);
    // A missing or unreadable file reads as an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void useLanguage(int index) {
    // Unloading first keeps a module from an earlier test from serving the new index; any index
    // other than English or Traditional loads no module and uses the built-in texts.
    lumetra::unloadLanguageModule();
    const QString dir = QString::fromStdString(suite_paths::binDir() + "/Language/");
    if (index == lumetra::LANG_ENGLISH) {
        ASSERT_TRUE(lumetra::loadLanguageModule(dir + QStringLiteral("ResEN.dll")));
    } else if (index == lumetra::LANG_TRADITIONAL) {
        ASSERT_TRUE(lumetra::loadLanguageModule(dir + QStringLiteral("ResTW.dll")));
    }
    lumetra::setLanguageIndex(index);
}

SimRun::SimRun(gloss::sim::SimOptions options) {
    options.linkPath.clear();
    options.controlOnStdin = false;
    sim = std::make_unique<gloss::sim::Simulator>(options);
    std::string error;
    // EXPECT rather than ASSERT: a failed start is reported with the simulator's error text, and
    // the object is still built, so the destructor's stop() still runs.
    EXPECT_TRUE(sim->start(error)) << error;
}

SimRun::~SimRun() {
    sim->stop();
}

namespace {
std::mutex g_framesMutex;
std::vector<std::vector<std::uint8_t>> g_frames;
}  // namespace

SentFrames::SentFrames() {
    {
        std::lock_guard lock(g_framesMutex);
        // The frames live in one static list shared by every instance, so each new capture clears
        // it under the lock.
        g_frames.clear();
    }
    gloss::setDebugSink([](std::string_view line) {
        if (line.substr(0, 3) != ">> ")
            return;
        std::vector<std::uint8_t> bytes;
        // Each byte takes three characters, two hex digits and a space: ">> 0A FF" gives i = 3 and
        // 6, so bytes 0x0A and 0xFF; the i + 1 bound keeps a final lone digit from being read.
        for (std::size_t i = 3; i + 1 < line.size(); i += 3)
            bytes.push_back(std::uint8_t(std::stoi(std::string(line.substr(i, 2)), nullptr, 16)));
        std::lock_guard lock(g_framesMutex);
        g_frames.push_back(bytes);
    });
}

SentFrames::~SentFrames() {
    gloss::setDebugSink({});
}

std::vector<std::vector<std::uint8_t>> SentFrames::frames() const {
    std::lock_guard lock(g_framesMutex);
    return g_frames;
}

LinkedWindow::LinkedWindow(gloss::sim::SimOptions options, lumetra::PageFactory pages)
    : sim(std::move(options)) {
    useLanguage(lumetra::LANG_SIMPLIFIED);
    // All members, sim included, are built before this body runs, so the simulator's terminal path
    // already exists when it is stored as the port.
    dir.writeFile(QStringLiteral("lumetra.ini"),
                  QStringLiteral("[ScanComPort]\nPortName=%1\n").arg(sim.path()));
    // The empty standards library delivered beside the program.
    QFile::copy(QString::fromStdString(suite_paths::binDir() + "/Standbase.db"),
                dir.path() + QStringLiteral("Standbase.db"));
    link.setDeviceFinder([] { return QString(); });
    window = std::make_unique<lumetra::MainWindow>(lumetra::AppPaths::forProgram(dir.program()), link,
                                                   std::move(pages));
    window->setPrompts(&messages);
}

// Resetting here destroys the window before any member, including messages, whose address it was
// given in setPrompts and which, declared last, would otherwise be destroyed first.
LinkedWindow::~LinkedWindow() {
    // Dialogs first, then the window, then the link.
    window.reset();
}

bool LinkedWindow::waitIdentified() {
    return waitFor([this] { return window->started() && !window->statusPart(2)->text().isEmpty(); });
}

}  // namespace apptest
