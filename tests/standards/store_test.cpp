// The standards store against SQLite and PostgreSQL: what goes in comes back,
// the search rules, paging by key, rows the program never wrote, and two
// stations sharing one library.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <limits>
#include <thread>

#include "standards/library_search.h"
#include "standards/library_text.h"
#include "tests/common/event_wait.h"
#include "tests/common/suite_test_paths.h"
#include "tests/standards/store_fixture.h"

namespace lumetra::testing {
namespace {

// Model name for queries that show all angles; with "TR-300" the 20° and 85° values come back as
// 0, and an empty model still allows name and 60° searches.
const QString kTr380 = QStringLiteral("TR-380");

// Builds a standard whose name is converted to the instrument's byte text.
gloss::StandardEntry entry(const QString& name, float g20, float g60, float g85, float tolerance) {
    gloss::StandardEntry e;
    e.name = toInstrumentText(name);
    e.gloss20 = g20;
    e.gloss60 = g60;
    e.gloss85 = g85;
    e.tolerance = tolerance;
    return e;
}

void insert(StandardsStore& store, const gloss::StandardEntry& e, const QString& remark = {}) {
    QString error;
    // One written row is the only success; anything else fails the test at once.
    ASSERT_EQ(store.insertStandard(e, remark, error), 1) << error.toStdString();
}

// Every row of a search, page by page as the standards page walks it.
std::vector<LibraryStandard> walk(StandardsStore& store, LibraryQuery query, int* lastCode = nullptr) {
    // Walks with skip = page × pageSize; with 65 rows and 30 per page it asks at 0, 30, 60 and 90,
    // and the empty fourth page ends the walk. A code other than kQueryLoaded also ends it.
    std::vector<LibraryStandard> all;
    for (int page = 0;; ++page) {
        std::vector<LibraryStandard> rows;
        QString error;
        query.skip = page * query.pageSize;
        const int code = store.queryPage(query, rows, error);
        if (lastCode)
            *lastCode = code;
        if (code != kQueryLoaded || rows.empty())
            break;
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

QStringList namesOf(const std::vector<LibraryStandard>& rows) {
    QStringList names;
    for (const LibraryStandard& r : rows) names << fromInstrumentText(r.entry.name);
    return names;
}

using StoreTest = StoreFixture;

// Names hold at most 6 bytes; as the comments on the inserts count, each Chinese character takes
// two. "红色标样" (8) keeps three characters, "A红色标" (7) keeps A, 红, 色 and the first byte of 标.
TEST_P(StoreTest, RowsComeBackAsStoredWithNamesCutToSixBytes) {
    auto store = openStore();
    const QDateTime when(QDate(2026, 12, 16), QTime(14, 25, 19));
    // Fixed clock, so the stored date is known exactly.
    store->setClock([&] { return when; });
    insert(*store, entry(QStringLiteral("O'Br"), 20.5f, 50.0004f, 90.3f, 1.5f),
           QStringLiteral("it's 'quoted'"));
    insert(*store, entry(QStringLiteral("红色标样"), 1, 2, 3, 4));  // 8 bytes: three characters fit
    insert(*store, entry(QStringLiteral("A红色标"), 1, 2, 3, 4));   // 7 bytes: 标 loses its second byte

    std::vector<LibraryStandard> rows;
    QString error;
    // Column 0, no text, skip 0, 30 rows, all angles; rows come back in id order.
    ASSERT_EQ(store->queryPage({0, {}, 0, 30, kTr380}, rows, error), kQueryLoaded) << error.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry.name, "O'Br");
    EXPECT_EQ(rows[0].remark, QStringLiteral("it's 'quoted'"));
    EXPECT_FLOAT_EQ(rows[0].entry.gloss20, 20.5f);
    EXPECT_FLOAT_EQ(rows[0].entry.gloss60, 50.0004f);
    EXPECT_FLOAT_EQ(rows[0].entry.gloss85, 90.3f);
    EXPECT_FLOAT_EQ(rows[0].entry.tolerance, 1.5f);
    // Dates are stored as seconds since the epoch in 32 bits.
    EXPECT_EQ(rows[0].entry.time, std::uint32_t(when.toSecsSinceEpoch()));
    EXPECT_GT(rows[0].id, 0);
    EXPECT_LT(rows[0].id, rows[1].id);
    EXPECT_EQ(fromInstrumentText(rows[1].entry.name), QStringLiteral("红色标"));
    EXPECT_TRUE(rows[1].nameCut);
    EXPECT_EQ(rows[2].entry.name.size(), 6u);
    EXPECT_EQ(rows[2].entry.name.substr(0, 5), toInstrumentText(QStringLiteral("A红色")));
    EXPECT_EQ(rows[2].entry.name[5], toInstrumentText(QStringLiteral("标"))[0]);
}

TEST_P(StoreTest, SearchRulesPerColumn) {
    auto store = openStore();
    QDateTime when(QDate(2026, 12, 16), QTime(14, 25, 19));
    store->setClock([&] { return when; });
    insert(*store, entry(QStringLiteral("A50"), 10.0f, 50.0004f, 80.0f, 0.1f), QStringLiteral("first coat"));
    insert(*store, entry(QStringLiteral("B51"), 0.0f, 50.001f, 0.0f, 2.0f), QStringLiteral("Second O'Neil"));
    // The last two rows are dated 2025-01-02, the first two 2026-12-16 14:25.
    when = QDateTime(QDate(2025, 1, 2), QTime(8, 0, 0));
    insert(*store, entry(QStringLiteral("O'Br"), 10.0004f, 30.0f, 80.2f, 0.5f));
    insert(*store, entry(QStringLiteral("红色"), 0.0f, 95.5f, 0.0f, 0.1f), QStringLiteral("红色面板"));

    const QStringList all{"A50", "B51", "O'Br", "红色"};
    struct Case {
        int column;
        const char* text;
        QString model;
        int code;
        QStringList names;
    };
    // Each case is column, text, model, code and the names expected in id order. ">50.0005" keeps
    // 50.001 and 95.5 but not 50.0004; "<1" keeps tolerances 0.1, 0.5 and 0.1 but not 2.0; the
    // quote-laden name text matches as plain text and finds nothing.
    const Case cases[] = {
        {kSearchName, "", kTr380, kQueryLoaded, all},
        {kSearchName, "a", kTr380, kQueryLoaded, {"A50"}},  // ASCII case does not matter
        {kSearchName, "'", kTr380, kQueryLoaded, {"O'Br"}},
        {kSearchName, "红", kTr380, kQueryLoaded, {"红色"}},
        {kSearchName, "' OR '1'='1", kTr380, kQueryNoMatch, {}},
        {kSearchName, "zz", kTr380, kQueryNoMatch, {}},
        {kSearchRemark, "o'neil", kTr380, kQueryLoaded, {"B51"}},
        {kSearchRemark, "面板", kTr380, kQueryLoaded, {"红色"}},
        {kSearchDate, "2025-01", kTr380, kQueryLoaded, {"O'Br", "红色"}},
        {kSearchDate, "12-16 14:25", kTr380, kQueryLoaded, {"A50", "B51"}},
        {kSearch60, "50", kTr380, kQueryLoaded, {"A50"}},  // 50.0004 is within the window, 50.001 not
        {kSearch60, "50.001", kTr380, kQueryLoaded, {"B51"}},
        {kSearch60, "50", QString(), kQueryLoaded, {"A50"}},  // 60° needs no "TR-380"
        {kSearch60, "abc", kTr380, kQueryNoMatch, {}},        // no number: 0
        {kSearch60, ">50.0005", kTr380, kQueryLoaded, {"B51", "红色"}},
        {kSearch60, "< 40", kTr380, kQueryLoaded, {"O'Br"}},
        {kSearch20, "10", kTr380, kQueryLoaded, {"A50", "O'Br"}},
        {kSearch20, "10", QStringLiteral("TR-300"), kQueryFailed, {}},
        {kSearch85, "80", QString(), kQueryFailed, {}},
        {kSearch85, "80", kTr380, kQueryLoaded, {"A50"}},
        {kSearchTolerance, "0.1", kTr380, kQueryLoaded, {"A50", "红色"}},  // single-precision equality
        {kSearchTolerance, "2", kTr380, kQueryLoaded, {"B51"}},
        {kSearchTolerance, "<1", kTr380, kQueryLoaded, {"A50", "O'Br", "红色"}},
    };
    for (const Case& c : cases) {
        // Marks which case failed, since all run in one test.
        SCOPED_TRACE(::testing::Message() << "column " << c.column << " text \"" << c.text << "\" model "
                                          << c.model.toStdString());
        std::vector<LibraryStandard> rows;
        QString error;
        const int code = store->queryPage({c.column, QString::fromUtf8(c.text), 0, 30, c.model}, rows, error);
        EXPECT_EQ(code, c.code) << error.toStdString();
        EXPECT_EQ(namesOf(rows), c.names);
        // A refused search must explain itself, and here the only reason is the missing side
        // angles.
        if (code == kQueryFailed) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(store->lastProblem(), StoreProblem::NoSideAngles);
        }
    }
}

TEST_P(StoreTest, RowsOfOtherInstrumentsHideTheSideAnglesAndUpdatesKeepThem) {
    auto store = openStore();
    // 60 Chinese characters, 120 bytes, far past what a row shows.
    insert(*store, entry(QStringLiteral("ABCDEFGH"), 10.0f, 50.0f, 80.0f, 1.0f), QString(60, QChar(0x7EA2)));
    std::vector<LibraryStandard> rows;
    QString error;
    ASSERT_EQ(store->queryPage({0, {}, 0, 30, QStringLiteral("TR-300")}, rows, error), kQueryLoaded);
    ASSERT_EQ(rows.size(), 1u);
    LibraryStandard row = rows[0];
    // Under TR-300 the side angles come back as 0 although 10 and 80 are stored.
    EXPECT_EQ(row.entry.gloss20, 0.0f);
    EXPECT_EQ(row.entry.gloss85, 0.0f);
    EXPECT_EQ(row.entry.name, "ABCDEF");
    EXPECT_EQ(row.remark.size(), 49);  // 98 of 120 bytes: a character is never split

    // Reads the single row under TR-380, where every angle shows.
    auto reload = [&] {
        rows.clear();
        EXPECT_EQ(store->queryPage({0, {}, 0, 30, kTr380}, rows, error), kQueryLoaded);
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? LibraryStandard{} : rows[0];
    };
    // Only shown values change: the stored name, remark, 20° and 85° stay.
    row.entry.gloss60 = 55.0f;
    row.entry.tolerance = 3.0f;
    // The row still carries the shown name and remark and zeros for 20° and 85°; the update keeps
    // the stored values behind them.
    ASSERT_EQ(store->updateStandard(row, row.shownRemark, error), 1) << error.toStdString();
    LibraryStandard stored = reload();
    EXPECT_FLOAT_EQ(stored.entry.gloss20, 10.0f);
    EXPECT_FLOAT_EQ(stored.entry.gloss60, 55.0f);
    EXPECT_FLOAT_EQ(stored.entry.gloss85, 80.0f);
    EXPECT_FLOAT_EQ(stored.entry.tolerance, 3.0f);
    // Still cut: the stored name keeps its 8 bytes and the remark its 120.
    EXPECT_TRUE(stored.nameCut);
    EXPECT_TRUE(stored.remarkCut);

    // What the user typed over a hidden or cut value is written.
    row.entry.gloss20 = 12.0f;
    row.entry.name = "XY";
    ASSERT_EQ(store->updateStandard(row, QStringLiteral("new"), error), 1);
    stored = reload();
    EXPECT_FLOAT_EQ(stored.entry.gloss20, 12.0f);
    // 85° was never typed over, so it stays 80 although the row shows 0.
    EXPECT_FLOAT_EQ(stored.entry.gloss85, 80.0f);
    EXPECT_EQ(stored.entry.name, "XY");
    EXPECT_EQ(stored.remark, QStringLiteral("new"));
    EXPECT_FALSE(stored.nameCut);

    // A row shown in full is written in full, zeros included; the date stays.
    const std::uint32_t date = stored.entry.time;
    stored.entry.gloss85 = 0.0f;
    ASSERT_EQ(store->updateStandard(stored, QString(), error), 1);
    LibraryStandard again = reload();
    EXPECT_EQ(again.entry.gloss85, 0.0f);
    // An empty remark also goes in as typed.
    EXPECT_EQ(again.remark, QString());
    EXPECT_EQ(again.entry.time, date);
}

TEST_P(StoreTest, PagesHoldThirtyRowsAndEndWithAnEmptyPage) {
    struct Case {
        int rows;
        std::vector<int> pageSizes;  // until the first empty page
        int endCode;
    };
    // 0 rows: the first page is empty and says no match; 30 rows: 30, then an empty page that
    // still says loaded; 65 rows: 30, 30, 5.
    const Case cases[] = {{0, {}, kQueryNoMatch},
                          {29, {29}, kQueryLoaded},
                          {30, {30}, kQueryLoaded},
                          {65, {30, 30, 5}, kQueryLoaded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // All cases share one library, so each starts from an empty table.
        exec(QStringLiteral("DELETE FROM stand"));
        auto store = openStore();
        for (int i = 0; i < c.rows; ++i)
            insert(*store, entry(QStringLiteral("S%1").arg(i), 0, float(i), 0, 1));
        std::vector<int> sizes;
        QSet<int> ids;
        int code = 0;
        for (int page = 0;; ++page) {
            std::vector<LibraryStandard> rows;
            QString error;
            code = store->queryPage({0, {}, page * 30, 30, kTr380}, rows, error);
            if (rows.empty())
                break;
            sizes.push_back(int(rows.size()));
            for (const LibraryStandard& r : rows) ids.insert(r.id);
        }
        EXPECT_EQ(sizes, c.pageSizes);
        EXPECT_EQ(code, c.endCode);
        // Counts distinct ids, so a row repeated across pages shows as a shortfall.
        EXPECT_EQ(ids.size(), c.rows);
    }
}

TEST_P(StoreTest, PagingKeepsTheSearchAndAJumpMatchesTheWalk) {
    auto store = openStore();
    for (int i = 0; i < 130; ++i)
        insert(*store, entry(QStringLiteral("%1%2").arg(i % 2 ? "odd" : "even").arg(i), 0, float(i), 0, 1));
    const LibraryQuery even{kSearchName, QStringLiteral("even"), 0, 30, kTr380};
    const std::vector<LibraryStandard> walked = walk(*store, even);
    ASSERT_EQ(walked.size(), 65u);
    for (const LibraryStandard& r : walked) EXPECT_EQ(r.entry.name.substr(0, 4), "even");

    // Another store goes straight to the third page (no page starts known yet).
    auto other = openStore();
    std::vector<LibraryStandard> page;
    QString error;
    // Skip 60 on a fresh store: five rows, the first the 61st match of the walk.
    ASSERT_EQ(other->queryPage({kSearchName, QStringLiteral("even"), 60, 30, kTr380}, page, error),
              kQueryLoaded);
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page[0].id, walked[60].id);
    // Skipping past the end of a search that matches: 0 and no rows.
    page.clear();
    EXPECT_EQ(other->queryPage({kSearchName, QStringLiteral("even"), 300, 30, kTr380}, page, error),
              kQueryLoaded);
    EXPECT_TRUE(page.empty());
}

// 90 rows S0 to S89; two rows on pages already read are deleted before the third page.
TEST_P(StoreTest, RowsRemovedBeforeTheNextPageNeitherRepeatNorHideRows) {
    auto store = openStore();
    for (int i = 0; i < 90; ++i) insert(*store, entry(QStringLiteral("S%1").arg(i), 0, float(i), 0, 1));
    std::vector<LibraryStandard> first, second, third;
    QString error;
    ASSERT_EQ(store->queryPage({0, {}, 0, 30, kTr380}, first, error), kQueryLoaded);
    ASSERT_EQ(store->queryPage({0, {}, 30, 30, kTr380}, second, error), kQueryLoaded);
    ASSERT_EQ(store->deleteStandard(first[3].id, error), 1);
    ASSERT_EQ(store->deleteStandard(second[7].id, error), 1);
    // Had skip counted rows still present, the third page would start at S62; it starts at S60
    // because it continues after the last row already shown.
    ASSERT_EQ(store->queryPage({0, {}, 60, 30, kTr380}, third, error), kQueryLoaded);
    ASSERT_EQ(third.size(), 30u);
    EXPECT_EQ(fromInstrumentText(third.front().entry.name), QStringLiteral("S60"));
    EXPECT_EQ(fromInstrumentText(third.back().entry.name), QStringLiteral("S89"));
    // Deleting again, or updating what is gone: the row is gone either way,
    // but an update cannot say it was saved.
    EXPECT_EQ(store->deleteStandard(first[3].id, error), 1);
    // 0 and an error text: nothing was saved.
    EXPECT_EQ(store->updateStandard(first[3], QString(), error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(StoreTest, RowsTheProgramNeverWroteLoadWithoutGarbage) {
    // Raw rows with columns left unset, including a null name.
    exec(QStringLiteral("INSERT INTO stand (Gloss_Name) VALUES (NULL)"));
    // A date before 1970 cannot be held as seconds since the epoch in 32 bits.
    exec(QStringLiteral("INSERT INTO stand (Gloss_Name, Gloss_Date) VALUES ('old', '1960-05-01 00:00:00')"));
    // A date past the 32-bit range.
    exec(QStringLiteral("INSERT INTO stand (Gloss_Name, Gloss_Date) VALUES ('far', '2200-01-01 00:00:00')"));
    exec(QStringLiteral("INSERT INTO stand (Gloss_Name, Gloss_Remark) VALUES ('rem', ?)"),
         {QStringLiteral("a") + QString(50, QChar(0x7EA2))});  // 101 bytes
    auto store = openStore();
    std::vector<LibraryStandard> rows;
    QString error;
    ASSERT_EQ(store->queryPage({0, {}, 0, 30, kTr380}, rows, error), kQueryLoaded) << error.toStdString();
    ASSERT_EQ(rows.size(), 4u);
    // Null and unset columns load as empty text and zeros.
    EXPECT_EQ(rows[0].entry.name, "");
    EXPECT_EQ(rows[0].entry.time, 0u);
    EXPECT_EQ(rows[0].entry.gloss60, 0.0f);
    EXPECT_EQ(rows[0].entry.tolerance, 0.0f);
    EXPECT_EQ(rows[0].remark, QString());
    EXPECT_EQ(rows[1].entry.time, 0u);
    // 1960 loads as 0, 2200 as the largest 32-bit value.
    EXPECT_EQ(rows[2].entry.time, std::numeric_limits<std::uint32_t>::max());
    // 101 bytes are cut to 99: the character that would end past the limit is dropped whole.
    EXPECT_EQ(rows[3].remark, QStringLiteral("a") + QString(49, QChar(0x7EA2)));  // exactly 99 bytes
    EXPECT_TRUE(rows[3].remarkCut);
}

// Two stations add standards and page through the library at the same time.
TEST_P(StoreTest, TwoStationsInsertAndPageAtOnce) {
    // Each station inserts 120 rows and walks the whole library after every 20th.
    constexpr int kEach = 120;
    // Atomic because both threads count here.
    std::atomic<int> failures{0};
    auto station = [&](const QString& tag) {
        // Each thread opens its own store and connection, as two stations would.
        StandardsStore store;
        QString error;
        if (!store.open(settings_, file_, &error)) {
            ++failures;
            return;
        }
        for (int i = 0; i < kEach; ++i) {
            if (store.insertStandard(entry(QStringLiteral("%1%2").arg(tag).arg(i), 0, float(i), 0, 1), tag,
                                     error) != 1)
                ++failures;
            if (i % 20 == 19) {
                QSet<int> seen;
                for (const LibraryStandard& r : walk(store, {0, {}, 0, 30, kTr380})) {
                    if (seen.contains(r.id))
                        ++failures;  // listed twice within one walk
                    seen.insert(r.id);
                }
            }
        }
    };
    std::thread a(station, QStringLiteral("a"));
    std::thread b(station, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    auto store = openStore();
    const std::vector<LibraryStandard> all = walk(*store, {0, {}, 0, 30, kTr380});
    QSet<QString> names;
    for (const QString& n : namesOf(all)) names.insert(n);
    // 240 rows and 240 different names: every insert arrived once.
    EXPECT_EQ(all.size(), std::size_t(2 * kEach));
    EXPECT_EQ(names.size(), 2 * kEach);
}

// Two stations on one library: station A changes a row it read earlier,
// after station B (or an older program writing the table directly) changed
// or deleted it. A never overwrites what it did not see; once it has read the
// row again its change goes in.
TEST_P(StoreTest, AChangeBasedOnAnOldReadOfTheRowIsRefused) {
    enum class A { EditName, EditTolerance, Delete, EditTwice };
    struct Case {
        const char* what;
        // B works on rowsB[1] (S1) after both stations read; A then acts on its older copy.
        std::function<void(StandardsStore& b, LibraryStandard row)> stationB;
        A a;
        int code;         // of A's first attempt
        bool rowLeft;     // the row is still there afterwards
        float tolerance;  // what it then holds
        const char* name;
    };
    auto bTolerance = [](float tolerance) {
        return [tolerance](StandardsStore& b, LibraryStandard row) {
            QString error;
            row.entry.tolerance = tolerance;
            EXPECT_EQ(b.updateStandard(row, row.remark, error), 1) << error.toStdString();
        };
    };
    auto bDeletes = [](StandardsStore& b, LibraryStandard row) {
        QString error;
        EXPECT_EQ(b.deleteStandard(row, error), 1) << error.toStdString();
    };
    auto nothing = [](StandardsStore&, LibraryStandard) {};
    // Code 0 is a refused change that leaves the row as B left it; a delete of a row already gone
    // still reports 1. In the last case B updates S2 with its stored copy cleared, and A's edit on
    // S1 goes in.
    const Case cases[] = {
        {"A edits the name, B changed the tolerance", bTolerance(7), A::EditName, 0, true, 7, "S1"},
        {"A edits, B deleted the row", bDeletes, A::EditName, 0, false, 0, ""},
        {"both edit the tolerance", bTolerance(7), A::EditTolerance, 0, true, 7, "S1"},
        {"A deletes a row B changed", bTolerance(7), A::Delete, 0, true, 7, "S1"},
        {"A deletes a row B deleted", bDeletes, A::Delete, 1, false, 0, ""},
        {"nobody else wrote: A edits twice from one read", nothing, A::EditTwice, 1, true, 5, "A2"},
        {"B changed another row",
         [](StandardsStore& b, LibraryStandard row) {
             QString error;
             row.id += 1;
             row.stored.clear();
             row.entry.tolerance = 9;
             EXPECT_EQ(b.updateStandard(row, row.remark, error), 1);
         },
         A::EditName, 1, true, 1, "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM stand"));
        auto a = openStore();
        auto b = openStore();
        for (int i = 0; i < 3; ++i) insert(*a, entry(QStringLiteral("S%1").arg(i), 0, float(i), 0, 1));
        std::vector<LibraryStandard> rowsA, rowsB;
        QString error;
        ASSERT_EQ(a->queryPage({0, {}, 0, 30, kTr380}, rowsA, error), kQueryLoaded);
        ASSERT_EQ(b->queryPage({0, {}, 0, 30, kTr380}, rowsB, error), kQueryLoaded);
        // B writes only after both stations have read.
        c.stationB(*b, rowsB[1]);

        LibraryStandard mine = rowsA[1];
        auto attempt = [&] {
            switch (c.a) {
                case A::EditName:
                    mine.entry.name = "A1";
                    return a->updateStandard(mine, mine.remark, error);
                case A::EditTolerance:
                    mine.entry.tolerance = 3;
                    return a->updateStandard(mine, mine.remark, error);
                case A::Delete:
                    return a->deleteStandard(mine, error);
                // Two saves from one read: A's own first write does not make its second one
                // refused.
                case A::EditTwice:
                    mine.entry.name = "A1";
                    EXPECT_EQ(a->updateStandard(mine, mine.remark, error), 1) << error.toStdString();
                    mine.entry.name = "A2";
                    mine.entry.tolerance = 5;
                    return a->updateStandard(mine, mine.remark, error);
            }
            return -1;
        };
        EXPECT_EQ(attempt(), c.code) << error.toStdString();
        // A refused attempt reports Changed and a text.
        if (c.code == 0) {
            EXPECT_EQ(a->lastProblem(), StoreProblem::Changed);
            EXPECT_FALSE(error.isEmpty());
        }
        const std::vector<LibraryStandard> now = walk(*a, {0, {}, 0, 30, kTr380});
        const auto it =
            std::find_if(now.begin(), now.end(), [&](const LibraryStandard& r) { return r.id == mine.id; });
        ASSERT_EQ(it != now.end(), c.rowLeft);
        if (!c.rowLeft)
            continue;
        EXPECT_FLOAT_EQ(it->entry.tolerance, c.tolerance);
        EXPECT_EQ(it->entry.name, c.name);
        // Nothing to re-read after an accepted change or a delete.
        if (c.code == 1 || c.a == A::Delete)
            continue;
        // Read again, A's change goes in over B's.
        LibraryStandard reread = *it;
        reread.entry.name = "A1";
        ASSERT_EQ(a->updateStandard(reread, reread.remark, error), 1) << error.toStdString();
        // Read through B, so A's write is visible to the other station; the row is at index 1.
        const std::vector<LibraryStandard> after = walk(*b, {0, {}, 0, 30, kTr380});
        EXPECT_EQ(after[1].entry.name, "A1");
        EXPECT_FLOAT_EQ(after[1].entry.tolerance, c.tolerance);
    }
}

// A program that writes the table itself, knowing nothing of the check, is
// noticed as well; so are hidden side angles and a name longer than shown.
TEST_P(StoreTest, ChangesToValuesTheRowDoesNotShowAreNoticedToo) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // Each SQL changes only what the TR-300 row cannot show: the hidden 85°, the name past 6
    // bytes, or the remark.
    const Case cases[] = {
        {"85° of a row loaded without side angles", "UPDATE stand SET Gloss_A85 = 81"},
        {"the end of a long name", "UPDATE stand SET Gloss_Name = 'ABCDEFGX'"},
        {"a remark made empty", "UPDATE stand SET Gloss_Remark = NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM stand"));
        auto a = openStore();
        insert(*a, entry(QStringLiteral("ABCDEFGH"), 10, 50, 80, 1), QStringLiteral("r"));
        std::vector<LibraryStandard> rows;
        QString error;
        // Loaded without side angles and with the name cut to ABCDEF.
        ASSERT_EQ(a->queryPage({0, {}, 0, 30, QStringLiteral("TR-300")}, rows, error), kQueryLoaded);
        exec(QString::fromLatin1(c.sql));
        // Only the shown 60° changes, yet both update and delete must be refused.
        rows[0].entry.gloss60 = 51;
        EXPECT_EQ(a->updateStandard(rows[0], rows[0].remark, error), 0);
        EXPECT_EQ(a->lastProblem(), StoreProblem::Changed);
        EXPECT_EQ(a->deleteStandard(rows[0], error), 0);
    }
}

// A station learns that another one wrote: on a server by a notice, on
// SQLite by asking the file. Its own writes do not count.
TEST_P(StoreTest, OtherStationsWritesAreNoticedAndOwnWritesAreNot) {
    auto a = openStore();
    auto b = openStore();
    int heard = 0;
    a->setChangeListener([&] { ++heard; });
    const bool server = settings_.isServer();
    // Waits for a notice on a server; asks the file on SQLite.
    auto noticed = [&](int expected) {
        if (server) {
            // Up to 5000 ms while a notice is still due, else 300 ms to see that no extra one
            // comes.
            testwait::runEventsUntil([&] { return heard >= expected; }, expected > heard ? 5000 : 300);
        } else {
            a->checkForChanges();
        }
        return heard;
    };
    insert(*a, entry(QStringLiteral("own"), 0, 1, 0, 1));
    // The station's own insert raises nothing.
    EXPECT_EQ(noticed(0), 0);
    insert(*b, entry(QStringLiteral("B"), 0, 2, 0, 1));
    EXPECT_EQ(noticed(1), 1);
    // Asking again with nothing new keeps the count.
    EXPECT_EQ(noticed(1), 1);  // once per change
    std::vector<LibraryStandard> rows;
    QString error;
    // rows[0] is "own", rows[1] is B's row; B updates one and deletes the other.
    ASSERT_EQ(b->queryPage({0, {}, 0, 30, kTr380}, rows, error), kQueryLoaded);
    rows[0].entry.tolerance = 4;
    ASSERT_EQ(b->updateStandard(rows[0], rows[0].remark, error), 1);
    EXPECT_EQ(noticed(2), 2);
    ASSERT_EQ(b->deleteStandard(rows[1], error), 1);
    EXPECT_EQ(noticed(3), 3);
}

// The server drops the station's connection and for a while takes no new
// ones: statements fail with the lost connection at once, nothing is
// written, and the store connects again once the server lets it.
TEST_P(StoreTest, ALostServerConnectionFailsFastUntilItIsBack) {
    if (!settings_.isServer())
        GTEST_SKIP() << "a library file has no connection to lose";
    auto a = openStore();
    insert(*a, entry(QStringLiteral("S0"), 0, 1, 0, 1));
    // New connections are blocked first, so the store cannot simply connect again after losing its
    // own.
    allowConnections(false);
    // Ends every other connection to this database, the store's included; the raw connection
    // running this keeps its own.
    exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND pid <> pg_backend_pid()"));
    std::vector<LibraryStandard> rows;
    QString error;
    EXPECT_EQ(a->queryPage({0, {}, 0, 30, kTr380}, rows, error), kQueryFailed);
    EXPECT_EQ(a->lastProblem(), StoreProblem::ConnectionLost);
    EXPECT_TRUE(a->connectionLost());
    EXPECT_EQ(a->insertStandard(entry(QStringLiteral("lost"), 0, 1, 0, 1), {}, error), 0);
    EXPECT_EQ(a->lastProblem(), StoreProblem::ConnectionLost);
    // The server still refuses, so reconnecting fails and the store stays marked lost.
    EXPECT_FALSE(a->reconnect());
    EXPECT_TRUE(a->connectionLost());

    allowConnections(true);
    ASSERT_TRUE(a->reconnect(&error)) << error.toStdString();
    EXPECT_FALSE(a->connectionLost());
    const std::vector<LibraryStandard> all = walk(*a, {0, {}, 0, 30, kTr380});
    // Only S0: the insert attempted while lost wrote nothing.
    EXPECT_EQ(namesOf(all), QStringList{QStringLiteral("S0")});
    insert(*a, entry(QStringLiteral("back"), 0, 1, 0, 1));
}

// Every TEST_P runs twice, named /Sqlite and /Postgres by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// ---------------------------------------------------------------- opening

TEST(StoreOpen, RefusesLibrariesItCannotUse) {
    QTemporaryDir dir;
    // An SQLite file that holds only an unrelated table.
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-empty"));
        db.setDatabaseName(empty);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE other (x INTEGER)"));
        // The handle goes out of scope before removeDatabase, which Qt expects of a connection
        // being removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-empty"));
    const QString newer = dir.filePath(QStringLiteral("newer.db"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()), newer));
    QFile(newer).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-newer"));
        db.setDatabaseName(newer);
        ASSERT_TRUE(db.open());
        // A library whose layout claims a newer version than the store knows.
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE lumetra_schema SET version = 99")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-newer"));

    struct Case {
        const char* what;
        DatabaseSettings settings;
        QString file;
        const char* errorHas;
    };
    DatabaseSettings server;
    server.driver = QStringLiteral("QPSQL");
    // A folder with no socket in it, so the connection fails.
    server.host = dir.filePath(QStringLiteral("no-server-here"));
    // Lets the loop check the password never shows in an error text.
    server.password = QStringLiteral("s3cret-Pw");
    DatabaseSettings unknownDriver;
    unknownDriver.driver = QStringLiteral("QNOSUCH");
    // "no server" expects only failure: every text contains the empty string.
    const Case cases[] = {
        {"missing file", {}, dir.filePath(QStringLiteral("none.db")), "missing"},
        {"no table", {}, empty, "stand"},
        {"newer layout", {}, newer, "99"},
        {"no server", server, {}, ""},
        {"no driver", unknownDriver, {}, "QNOSUCH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandardsStore store;
        QString error;
        EXPECT_FALSE(store.open(c.settings, c.file, &error));
        EXPECT_FALSE(store.isOpen());
        EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
        // Every statement then fails with a text; nothing crashes.
        std::vector<LibraryStandard> rows;
        QString text;
        // An unopened store answers every call with failure and a text.
        EXPECT_EQ(store.queryPage({}, rows, text), kQueryFailed);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(store.lastProblem(), StoreProblem::NotOpen);
        EXPECT_EQ(store.insertStandard({}, {}, text), 0);
        EXPECT_EQ(store.deleteStandard(1, text), 0);
    }
    // Opening a missing file must not create it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.db"))));  // never made empty
}

TEST(StoreOpen, SettingsFromTheConfigurationSection) {
    QMap<QString, QString> ini{
        {"Driver", "qpsql"}, {"Host", " db.lab "}, {"Port", "5433"}, {"Name", "standbase"}};
    // Stands in for reading the configuration section: a key's value, or the fallback when absent.
    auto value = [&](const QString& key, const QString& fallback) { return ini.value(key, fallback); };
    DatabaseSettings s = DatabaseSettings::read(value);
    EXPECT_TRUE(s.isServer());
    // The host is trimmed of spaces.
    EXPECT_EQ(s.host, QStringLiteral("db.lab"));
    EXPECT_EQ(s.port, 5433);
    EXPECT_EQ(s.password, QStringLiteral("508913"));  // the library's password unless set
    // A driver it does not know is kept as written and refused, never read as
    // the local file; so is a port that is no port.
    auto installed = [](const QString&) { return true; };
    ini = {{"Driver", "Access"}, {"Port", "99999"}, {"Password", "x"}};
    s = DatabaseSettings::read(value);
    EXPECT_EQ(s.driver, QStringLiteral("Access"));
    EXPECT_EQ(s.setupProblem(installed), DatabaseSetupProblem::UnknownDriver);
    // 99999 is no port and reads as 0, which setupProblem reports as BadPort.
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.password, QStringLiteral("x"));
    ini = {{"Driver", "QPSQL"}, {"Port", "99999"}};
    EXPECT_EQ(DatabaseSettings::read(value).setupProblem(installed), DatabaseSetupProblem::BadPort);
    ini = {{"Driver", "QPSQL ; shared"}, {"Password", "a ;b"}};
    s = DatabaseSettings::read(value);
    // A ";" in the driver value counts as a comment written after the value.
    EXPECT_EQ(s.setupProblem(installed), DatabaseSetupProblem::CommentAfterValue);
    EXPECT_EQ(s.commentedValue(), QStringLiteral("Driver=QPSQL ; shared"));
    ini = {{"Driver", ""}, {"Password", "a ;b"}};  // a password may hold anything
    EXPECT_EQ(DatabaseSettings::read(value).setupProblem(installed), DatabaseSetupProblem::None);
    // An empty driver means the local library file.
    EXPECT_FALSE(DatabaseSettings::read(value).isServer());
}

TEST(StoreOpen, InstalledProgramsUseAPerUserCopyOfTheDeliveredLibrary) {
    QTemporaryDir program, user;
    const QString userDir = user.filePath(QStringLiteral("Lumetra"));
    // With no Standbase.db delivered in the program folder, neither mode finds a library.
    EXPECT_EQ(libraryFileFor(program.path(), false, userDir), QString());  // nothing delivered
    EXPECT_EQ(libraryFileFor(program.path(), true, userDir), QString());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()),
                            program.filePath(QStringLiteral("Standbase.db"))));
    EXPECT_EQ(libraryFileFor(program.path(), false, userDir),
              program.filePath(QStringLiteral("Standbase.db")));

    // Per-user mode gives the user folder's Standbase.db, made from the delivered one.
    const QString own = libraryFileFor(program.path(), true, userDir);
    EXPECT_EQ(own, QDir(userDir).filePath(QStringLiteral("Standbase.db")));
    {
        StandardsStore store;
        ASSERT_TRUE(store.open({}, own));
        insert(store, entry(QStringLiteral("mine"), 0, 1, 0, 1));
    }
    // The user's copy is kept from then on, rows and all.
    EXPECT_EQ(libraryFileFor(program.path(), true, userDir), own);
    StandardsStore store;
    ASSERT_TRUE(store.open({}, own));
    std::vector<LibraryStandard> rows;
    QString error;
    EXPECT_EQ(store.queryPage({}, rows, error), kQueryLoaded);
    EXPECT_EQ(rows.size(), 1u);
}

}  // namespace
}  // namespace lumetra::testing
