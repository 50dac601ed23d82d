// The time column shows each entry's stamp as the instrument's wall-clock
// time, whatever time zone the computer is set to.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "measure/test_data_file.h"
#include "tests/measure_ui/page_fixture.h"

namespace {

using lumetra::GlossListModel;
using pagetest::PageTest;

// Sets TZ for its lifetime; the stamps must not move with it.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST_F(PageTest, TheTimeColumnShowsTheStampsWallClockTime) {
    struct Stamp {
        gloss::LocalSeconds seconds;
        const char* shown;
    } stamps[] = {
        {1709208000u, "2024-02-29 12:00:00"},  // a leap day
        {0u, "1970-01-01 00:00:00"},
        {1704067199u, "2023-12-31 23:59:59"},  // the last second of a year
        {4102444799u, "2099-12-31 23:59:59"},  // the last stamp the calendar keeps
    };
    QTemporaryDir dir;
    gloss::StandardList list;
    list.append(gloss::makeStandard({10, 20, 30}, stamps[0].seconds).entry());
    for (const Stamp& s : stamps) list.appendRecord(0, gloss::makeTest({11, 21, 31}, s.seconds).entry());
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.model = "TR-380";
    source.capacity = {100, 1000};
    const QString file = dir.filePath(QStringLiteral("stamps.vkg"));
    ASSERT_TRUE(gloss::writeTestFile(file.toStdString(), list, source).ok());

    for (const char* zone : {"UTC0", "Asia/Shanghai", "America/New_York", "Pacific/Kiritimati"}) {
        TimeZone tz(zone);
        makePage();
        ASSERT_TRUE(page->openPath(file)) << zone;
        ASSERT_EQ(page->listModel().count(), 1 + int(std::size(stamps))) << zone;
        EXPECT_EQ(cell(0, GlossListModel::Time), QString::fromLatin1(stamps[0].shown))
            << "standard, " << zone;
        for (std::size_t i = 0; i < std::size(stamps); ++i)
            EXPECT_EQ(cell(int(i) + 1, GlossListModel::Time), QString::fromLatin1(stamps[i].shown)) << zone;
    }
}

}  // namespace
