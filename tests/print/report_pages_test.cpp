// How the list's rows are spread over the report's pages.
#include <gtest/gtest.h>

#include <vector>

#include "print/report_pages.h"

namespace {

using lumetra::ReportPages;

struct Slots {
    int first;
    int end;
};

TEST(ReportPages, PageCountsAndRowSlots) {
    const struct {
        int rows;
        std::vector<Slots> pages;  // row slots of each page, end exclusive; {x, x}: band and graph only
    } cases[] = {
        {0, {{0, 20}}},
        {1, {{0, 20}}},
        {20, {{0, 20}}},
        // 21 rows: 35 slots on page 1 (21–34 empty frames), page 2 only the band and graph.
        {21, {{0, 35}, {35, 35}}},
        {35, {{0, 35}, {35, 35}}},
        {36, {{0, 35}, {35, 36}}},
        // 60: the last page takes 25 rows (at most 28) besides the band and graph.
        {60, {{0, 35}, {35, 60}}},
        {63, {{0, 35}, {35, 63}}},
        // 64: 29 remain (> 28), so page 2 is a middle page with 43 slots.
        {64, {{0, 35}, {35, 78}, {78, 78}}},
        {78, {{0, 35}, {35, 78}, {78, 78}}},
        {106, {{0, 35}, {35, 78}, {78, 106}}},
        {107, {{0, 35}, {35, 78}, {78, 121}, {121, 121}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const ReportPages pages(c.rows);
        ASSERT_EQ(pages.pageCount(), int(c.pages.size()));
        for (int p = 1; p <= pages.pageCount(); ++p) {
            SCOPED_TRACE(p);
            const auto range = pages.rowSlots(p);
            const Slots& want = c.pages[std::size_t(p - 1)];
            EXPECT_EQ(range.first, want.first);
            EXPECT_EQ(range.end, want.end);
            EXPECT_EQ(pages.showsHeading(p), p == 1);
            EXPECT_EQ(pages.isLast(p), p == pages.pageCount());
        }
        EXPECT_TRUE(pages.rowSlots(0).empty());
        EXPECT_TRUE(pages.rowSlots(pages.pageCount() + 1).empty());
    }
}

// Every row lands on exactly one page, in order, whatever the count; the
// last page never holds more than 28 rows.
TEST(ReportPages, EveryRowOnceInOrder) {
    for (int rows : {0, 19, 20, 21, 34, 35, 62, 63, 64, 65, 120, 121, 999, 10000}) {
        SCOPED_TRACE(rows);
        const ReportPages pages(rows);
        int next = 0;
        for (int p = 1; p <= pages.pageCount(); ++p) {
            const auto range = pages.rowSlots(p);
            if (range.empty()) {
                continue;
            }
            EXPECT_EQ(range.first, next);
            next = std::max(next, std::min(range.end, rows));
            if (p > 1 && pages.isLast(p)) {
                EXPECT_LE(range.size(), ReportPages::kMostLastPageRows);
            }
        }
        EXPECT_EQ(next, rows);
    }
    EXPECT_EQ(ReportPages(10000).pageCount(), 234);
    EXPECT_EQ(ReportPages(-5).pageCount(), 1) << "a broken count is an empty list";
}

}  // namespace
