/*
 * Keeps the page's rows in one vector whose row 0 is the standard when there is one, followed by
 * the test samples, and keeps a statistics accumulator over every row in step with it. Every
 * change follows the same order: the rows are changed, the statistics are updated, and then each
 * observer is told through tell(). loadFromList and toList convert between the rows and one item
 * of a StandardList. writeFile builds such an item and passes it to the file writer.
 */
#include "measure/test_document.h"

#include <algorithm>

namespace gloss {

std::optional<int> fileRecordCap(std::string_view version) {
    const auto layout = testFileLayoutOf(version);
    if (!layout) {
        return std::nullopt;
    }
    // For example, a "V8…" version gives 1000, a "v7…" version gives 100, and any other prefix
    // gives none.
    return int(*layout == TestFileLayout::V8 ? kV8FileRecordCap : kV6V7FileRecordCap);
}

bool TestDocument::hasStandard() const {
    return !rows_.empty() && std::holds_alternative<StandardRecord>(rows_.front());
}

const StandardRecord* TestDocument::standard() const {
    return hasStandard() ? &std::get<StandardRecord>(rows_.front()) : nullptr;
}

void TestDocument::setStandard(const StandardRecord& standard) {
    if (hasStandard()) {
        rows_.front() = standard;
        // The statistics include the standard's reading, so replacing or inserting it means
        // counting every row again.
        recount();
        tell(DocumentChangeKind::StandardReplaced, 0);
        return;
    }
    rows_.insert(rows_.begin(), standard);
    recount();
    tell(DocumentChangeKind::StandardInserted, 0);
}

bool TestDocument::removeStandard() {
    if (!hasStandard()) {
        return false;
    }
    rows_.erase(rows_.begin());
    recount();
    tell(DocumentChangeKind::StandardRemoved, 0);
    return true;
}

int TestDocument::appendTest(const TestRecord& record) {
    rows_.push_back(record);
    // Appending only adds one reading, so the accumulator is updated in place rather than
    // recounted.
    statistics_.add(record.reading());
    // For example, with a standard and two tests the push makes count() 4, so the new row is 3.
    const int row = count() - 1;
    tell(DocumentChangeKind::TestAppended, row);
    return row;
}

bool TestDocument::replaceTest(int row, const TestRecord& record) {
    // Row 0 is refused while it holds the standard, so a test can never overwrite the standard.
    if (row < 0 || row >= count() || !std::holds_alternative<TestRecord>(rows_[std::size_t(row)])) {
        return false;
    }
    rows_[std::size_t(row)] = record;
    recount();
    tell(DocumentChangeKind::TestReplaced, row);
    return true;
}

bool TestDocument::removeAt(int row) {
    if (row < 0 || row >= count()) {
        return false;
    }
    // This has to be decided before the erase, because afterwards row 0 may be a test and
    // hasStandard() would describe the new front.
    const bool wasStandard = row == 0 && hasStandard();
    rows_.erase(rows_.begin() + row);
    recount();
    tell(wasStandard ? DocumentChangeKind::StandardRemoved : DocumentChangeKind::RowRemoved, row);
    return true;
}

void TestDocument::assign(std::optional<StandardRecord> standard, std::vector<TestRecord> tests) {
    rows_.clear();
    // The extra slot is room for the standard.
    rows_.reserve(tests.size() + 1);
    if (standard) {
        rows_.emplace_back(*standard);
    }
    for (TestRecord& t : tests) {
        rows_.emplace_back(std::move(t));
    }
    recount();
    tell(DocumentChangeKind::Reset, 0);
}

void TestDocument::setReflectance(bool reflectance) {
    // The accumulator is rebuilt in the other unit and then refilled, and observers are not told.
    statistics_ = StatisticsAccumulator(reflectance);
    recount();
}

void TestDocument::recount() {
    statistics_.clear();
    for (const TestSample& row : rows_) {
        statistics_.add(readingOf(row));
    }
}

int TestDocument::loadFromList(const StandardList& list, int index, int recordLimit) {
    const StandardItem* item = list.item(index);
    if (item == nullptr) {
        clear();
        return 0;
    }
    const int records = list.recordCount(index);
    std::vector<TestRecord> tests;
    // The reserve is clamped to the range 0 to the limit, so a negative count or limit reserves
    // nothing.
    tests.reserve(std::size_t(std::clamp(records, 0, std::max(0, recordLimit))));
    int refused = 0;
    for (int j = 0; j < records; ++j) {
        const std::uint8_t* bytes = list.record(index, j);
        // A missing record is skipped and is not counted against the limit.
        if (bytes == nullptr) {
            continue;
        }
        if (int(tests.size()) >= recordLimit) {
            // Everything from j on is counted as refused, including any missing records. For
            // example, 12 records with a limit of 10 stop at j = 10, so 2 are refused.
            refused = records - j;
            break;
        }
        tests.push_back(TestRecord::fromEntry(std::span<const std::uint8_t>(bytes, kTestRecordSize)));
    }
    assign(StandardRecord::fromEntry(item->entry), std::move(tests));
    return refused;
}

void TestDocument::toList(StandardList& out) const {
    const StandardRecord* s = standard();
    if (s == nullptr) {
        return;
    }
    out.append(s->entry());
    // The records go to the item just appended, which is the last one in out.
    const int item = out.count() - 1;
    for (const TestSample& row : rows_) {
        if (const auto* test = std::get_if<TestRecord>(&row)) {
            out.appendRecord(item, test->entry());
        }
    }
}

TestFileResult TestDocument::writeFile(const std::string& path, const TestFileSource& source) {
    if (!hasStandard()) {
        return {TestFileStatus::CannotWrite, TestFileNote::None};
    }
    for (std::size_t row = 1; row < rows_.size(); ++row) {
        if (auto* test = std::get_if<TestRecord>(&rows_[row])) {
            // The row index is used as the name, so with the standard at row 0 the first test is
            // named "1". The names are set before toList so that the file carries them.
            test->setName(std::to_string(row));
        }
    }
    StandardList list;
    toList(list);
    const TestFileResult result = writeTestFile(path, list, source);
    // The rows, the standard included, get the flag only after a successful write; a failed write
    // leaves them as they were.
    if (result.ok()) {
        for (TestSample& row : rows_) {
            std::visit([](auto& record) { record.setFlag(kValidFlag); }, row);
        }
    }
    return result;
}

void TestDocument::addObserver(TestDocumentObserver* observer) {
    // Null and duplicate observers are ignored, so each observer is told once for each change.
    if (observer != nullptr &&
        std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void TestDocument::removeObserver(TestDocumentObserver* observer) {
    // Removes every occurrence; a pointer that was never added changes nothing.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TestDocument::tell(DocumentChangeKind kind, int row) {
    const DocumentChange change{kind, row};
    for (TestDocumentObserver* observer : observers_) {
        observer->documentChanged(*this, change);
    }
}

}  // namespace gloss
