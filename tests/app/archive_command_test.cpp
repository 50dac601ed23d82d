// The archive's command line: --archive-import refuses wrong arguments before
// it touches any database, and the archive source of --capability reads its
// filter options strictly.
#include <gtest/gtest.h>

#include <QSysInfo>

#include "app/shell/archive_command.h"
#include "app/shell/configuration.h"
#include "tests/app/program_run.h"

namespace {

TEST(ArchiveImportCommand, WrongArgumentsExitTwo) {
    // The first case lacks the file argument and the second adds an unknown option; both must end
    // with status 2.
    const QStringList cases[] = {{"--archive-import"}, {"--archive-import", "a.vkg", "--bogus"}};
    for (const QStringList& arguments : cases) {
        // Each case runs the real program, with up to 60 s to finish.
        const apptest::ProgramRun run = apptest::runLumetra(arguments, 60000);
        EXPECT_EQ(run.status, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("lumetra: "))) << run.err.toStdString();
    }
}

TEST(ArchiveCapabilityOptions, FilterOfTheOptions) {
    struct Case {
        QStringList options;
        bool ok;
        QDate from, to;
        QString name, station;
    };
    // Dates must be real and written YYYY-MM-DD in full: 2026-02-30 does not exist, 2026-3-1 lacks
    // the zeros and 2026-03-01x has a trailing character; --station needs a value and --meter is
    // no filter option. No options at all give an empty filter.
    const Case cases[] = {
        {{}, true, {}, {}, {}, {}},
        {{"--from", "2026-03-01", "--to", "2026-03-31", "--standard-name", "红", "--station", "line 2"},
         true,
         QDate(2026, 3, 1),
         QDate(2026, 3, 31),
         QStringLiteral("红"),
         QStringLiteral("line 2")},
        {{"--from", "2026-02-30"}, false, {}, {}, {}, {}},
        {{"--to", "2026-3-1"}, false, {}, {}, {}, {}},
        {{"--to", "2026-03-01x"}, false, {}, {}, {}, {}},
        {{"--station"}, false, {}, {}, {}, {}},
        {{"--meter", "TR-380"}, false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        lumetra::ArchiveFilter filter;
        QString error;
        const std::string what = c.options.join(u' ').toStdString();
        // ASSERT stops the test at the first case whose acceptance differs, since the filter's
        // fields would mean nothing after it.
        ASSERT_EQ(lumetra::archiveFilterOf(c.options, filter, error), c.ok) << what;
        if (!c.ok) {
            // A refused case must say why; its filter is not checked.
            EXPECT_FALSE(error.isEmpty()) << what;
            continue;
        }
        EXPECT_EQ(filter.from, c.from) << what;
        EXPECT_EQ(filter.to, c.to) << what;
        EXPECT_EQ(filter.standardName, c.name) << what;
        EXPECT_EQ(filter.station, c.station) << what;
    }
}

// Sessions are archived under the host name and the print header's tester
// unless [Archive] names others; unset keys are not written back.
TEST(ArchiveIdentity, DefaultsAndOwnValues) {
    struct Case {
        const char* what;
        QString station, operatorName;  // [Archive] as set (empty: missing)
        QString expectedStation, expectedOperator;
    };
    const Case cases[] = {
        {"defaults", {}, {}, QSysInfo::machineHostName(), QStringLiteral("Li Wei")},
        {"own values", QStringLiteral("Line 3"), QStringLiteral("王丽"), QStringLiteral("Line 3"),
         QStringLiteral("王丽")},
    };
    for (const Case& c : cases) {
        lumetra::IniFile ini;
        // The print header's tester is set in every case, so the default operator has a known
        // value to fall back to.
        ini.setValue(QStringLiteral("PrintSet"), QStringLiteral("TestString"), QStringLiteral("Li Wei"));
        if (!c.station.isEmpty())
            ini.setValue(QStringLiteral("Archive"), QStringLiteral("Station"), c.station);
        if (!c.operatorName.isEmpty())
            ini.setValue(QStringLiteral("Archive"), QStringLiteral("Operator"), c.operatorName);
        const lumetra::Configuration config = lumetra::Configuration::read(ini);
        EXPECT_EQ(config.archiveStation(), c.expectedStation) << c.what;
        EXPECT_EQ(config.archiveOperator(), c.expectedOperator) << c.what;
        lumetra::IniFile written;
        // A fresh IniFile receives what the configuration writes, so any key found in it came from
        // write() alone.
        config.write(written);
        // Station is written only when it was set; in the defaults case the host name is not
        // written.
        EXPECT_EQ(written.contains(QStringLiteral("Archive"), QStringLiteral("Station")),
                  !c.station.isEmpty())
            << c.what;
        // Operator reads back as set, and as an empty string when it was not set: the tester is
        // not copied into it.
        EXPECT_EQ(written.value(QStringLiteral("Archive"), QStringLiteral("Operator")), c.operatorName)
            << c.what;
    }
}

}  // namespace
