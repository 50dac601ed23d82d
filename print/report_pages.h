#pragma once
// How the test page's list is spread over the pages of the printed report:
// 20 rows when the report has one page, 35 on the first of several, 43 on a
// middle page, and a last page that takes at most 28 rows besides the result
// band and the trend graph. Rows are found by index, so a page of a long
// report costs the same as a page of a short one.
namespace lumetra {

// Row slots of one page, end exclusive. Slots at or past the list's row count
// are drawn as empty framed rows; an empty range means the page holds only
// the result band and the graph.
struct ReportRowRange {
    int first = 0;
    int end = 0;
    bool empty() const { return end <= first; }
    int size() const { return empty() ? 0 : end - first; }
};

class ReportPages {
public:
    static constexpr int kSinglePageRows = 20;
    static constexpr int kFirstPageRows = 35;
    static constexpr int kMiddlePageRows = 43;
    static constexpr int kMostLastPageRows = 28;

    explicit ReportPages(int rowCount);

    int rowCount() const { return rows_; }
    int pageCount() const { return pages_; }
    // Page numbers count from 1; a page outside 1 … pageCount() has no rows.
    ReportRowRange rowSlots(int page) const;
    // The table heading is drawn only on the page that starts with row 0.
    bool showsHeading(int page) const { return page == 1; }
    bool isLast(int page) const { return page == pages_; }

private:
    int rows_ = 0;
    int pages_ = 1;
};

}  // namespace lumetra
