#include "print/report_pages.h"

#include <algorithm>

namespace lumetra {

ReportPages::ReportPages(int rowCount) : rows_(std::max(0, rowCount)) {
    int remaining = rows_;
    if (remaining > kSinglePageRows) {
        pages_ = 2;
        remaining -= kFirstPageRows;
    }
    // Whatever does not fit beside the band and the graph on the last page
    // takes a middle page.
    while (remaining > kMostLastPageRows) {
        ++pages_;
        remaining -= kMiddlePageRows;
    }
}

ReportRowRange ReportPages::rowSlots(int page) const {
    if (page < 1 || page > pages_) {
        return {};
    }
    if (page == 1) {
        return {0, pages_ == 1 ? kSinglePageRows : kFirstPageRows};
    }
    const int first = (page - 2) * kMiddlePageRows + kFirstPageRows;
    if (page < pages_) {
        return {first, first + kMiddlePageRows};
    }
    return {first, std::max(first, rows_)};
}

}  // namespace lumetra
