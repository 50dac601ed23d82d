// A [Database] section that cannot be used as written is said once at start,
// with its reason, and stays on the library tab; the library is never quietly
// the local file instead (there is one beside the program in every case).
#include <gtest/gtest.h>

#include <QWidget>

#include "app/pages/library_settings.h"
#include "app/pages/standards_page_adapter.h"
#include "measure/detail/detail_state.h"
#include "standards/page/page_standbase.h"
#include "tests/app/app_fixture.h"
#include "tests/common/suite_test_paths.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {
namespace {

struct SettingsCase {
    const char* what;
    const char* section;  // the configuration file's text
    // Qt's answer for the driver's plugin; null: Qt's own (through the page adapter).
    bool (*driverInstalled)(const QString&);
    QStringList told;     // what the single message holds, besides 148; empty: the library opens
    bool refused = true;  // refused as written (the message names the file), no connection tried
};

bool noDriverInstalled(const QString&) {
    return false;
}

TEST(LibrarySettings, UnusableDatabaseSectionsAreToldNeverReplacedByTheLocalFile) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    const QString comment = uiText(text::kDatabaseComment);
    const SettingsCase cases[] = {
        {"no section: the library beside the program", "", nullptr, {}},
        {"the local driver named", "[Database]\nDriver=qsqlite\n", nullptr, {}},
        {"a comment after the driver",
         "[Database]\nDriver=QPSQL          ; QSQLITE when missing\nHost=db.lab.local\n",
         nullptr,
         {comment, QStringLiteral("Driver=QPSQL          ; QSQLITE when missing")}},
        {"a comment after the host",
         "[Database]\nDriver=QPSQL\nHost=db.lab.local     ; name or address\n",
         nullptr,
         {comment, QStringLiteral("Host=db.lab.local     ; name or address")}},
        {"a driver Lumetra does not use", "[Database]\nDriver=QMYSQL\n", nullptr, {QStringLiteral("QMYSQL")}},
        {"a driver Qt does not have", "[Database]\nDriver=Access\n", nullptr, {QStringLiteral("Access")}},
        {"the server driver's plugin missing",
         "[Database]\nDriver=QPSQL\nHost=127.0.0.1\n",
         noDriverInstalled,
         {QStringLiteral("QPSQL"), QStringLiteral("libqt6sql6-psql")}},
        {"the local driver's plugin missing",
         "[Database]\n",
         noDriverInstalled,
         {QStringLiteral("libqt6sql6-sqlite")}},
        {"a port that is no number",
         "[Database]\nDriver=QPSQL\nHost=127.0.0.1\nPort=5433x\n",
         nullptr,
         {QStringLiteral("Port=5433x")}},
        // Nothing listens on port 1: the driver's own text names the server.
        {"a server that cannot be reached",
         "[Database]\nDriver=QPSQL\nHost=127.0.0.1\nPort=1\nName=standbase\nUser=lumetra\n",
         nullptr,
         {QStringLiteral("127.0.0.1")},
         false},
    };
    const AppPaths saved = appPaths();
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::ProgramDir dir;
        ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::binDir() + "/Standbase.db"),
                                dir.path() + QStringLiteral("Standbase.db")));
        dir.writeFile(QStringLiteral("lumetra.ini"), QString::fromUtf8(c.section));
        const AppPaths paths = AppPaths::forProgram(dir.program());
        setAppPaths(paths);

        apptest::MessageCatcher prompts;
        DetailState detail;
        QWidget parent;
        std::unique_ptr<StandardsPageHooks> hooks;
        std::unique_ptr<CPageStandbase> direct;
        CPageStandbase* page = nullptr;
        if (c.driverInstalled == nullptr) {
            PageContext context;
            context.parent = &parent;
            context.prompts = &prompts;
            context.detail = &detail;
            hooks = createStandardsPage(context);
            page = qobject_cast<CPageStandbase*>(hooks->widget());
        } else {
            direct = std::make_unique<CPageStandbase>(librarySettings(paths.configFile, c.driverInstalled),
                                                      paths.programDir + QStringLiteral("Standbase.db"),
                                                      StandbaseServices{}, &prompts, detail);
            page = direct.get();
        }
        ASSERT_NE(page, nullptr);

        if (c.told.isEmpty()) {
            EXPECT_NE(page->store(), nullptr);
            EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(u'|').toStdString();
            EXPECT_TRUE(page->openProblemText().isEmpty());
            continue;
        }
        EXPECT_EQ(page->store(), nullptr) << "the local library was opened instead";
        ASSERT_EQ(prompts.texts.size(), 1);
        const QString told = prompts.texts[0];
        EXPECT_TRUE(told.startsWith(uiText(text::kLibraryOpenFailed))) << told.toStdString();
        for (const QString& part : c.told) EXPECT_TRUE(told.contains(part)) << told.toStdString();
        EXPECT_EQ(page->openProblemText(), told);
        EXPECT_EQ(told.contains(paths.configFile), c.refused) << told.toStdString();
    }
    setAppPaths(saved);
}

}  // namespace
}  // namespace lumetra
