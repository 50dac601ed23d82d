#pragma once
// The test page's document: the current standard (row 0 when there is one)
// and the test samples after it, their statistics, and the conversion to and
// from the test data file. Qt-free; the page's list model, the session
// journal, the workbook writer and the printed report read it, and only the
// page changes it.
//
// Reading:
//   count(), rows(), sample(row)       every row, the standard first
//   hasStandard(), standard()          row 0 when it is the standard
//   testCount()                        rows that are test samples
//   statistics()                       of every row, standard included, in
//                                      gloss or reflectance (setReflectance)
// Changing (each change is made first and then told to every observer):
//   setStandard(), removeStandard(), appendTest(), replaceTest(), removeAt(),
//   assign() (one Reset), clear()
// Files:
//   loadFromList(list, i, limit)       standard i of a test data file's list
//   writeFile(path, source)            the test data file, rows named "1", "2", ...
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "measure/samples.h"
#include "measure/statistics.h"
#include "measure/test_data_file.h"
#include "protocol/standard_list.h"

namespace gloss {

class TestDocument;

enum class DocumentChangeKind {
    Reset,             // every row may have changed (assign, clear, load)
    StandardInserted,  // row 0 is a new standard; the test rows moved down by one
    StandardReplaced,  // row 0 was the standard and holds another now
    StandardRemoved,   // row 0 was the standard; the test rows moved up by one
    TestAppended,      // row is the new last row
    TestReplaced,      // row holds another test sample
    RowRemoved,        // row was removed; the rows after it moved up by one
};

struct DocumentChange {
    DocumentChangeKind kind = DocumentChangeKind::Reset;
    int row = 0;
    friend bool operator==(const DocumentChange&, const DocumentChange&) = default;
};

class TestDocumentObserver {
public:
    virtual ~TestDocumentObserver() = default;
    virtual void documentChanged(const TestDocument& document, const DocumentChange& change) = 0;
};

// The record cap of the file layout a version string selects; none when it
// selects no layout (then the writer refuses the file anyway).
std::optional<int> fileRecordCap(std::string_view version);

class TestDocument {
public:
    TestDocument() = default;
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;

    int count() const { return int(rows_.size()); }
    std::span<const TestSample> rows() const { return rows_; }
    const TestSample& sample(int row) const { return rows_.at(std::size_t(row)); }
    bool hasStandard() const;
    const StandardRecord* standard() const;
    int testCount() const { return count() - (hasStandard() ? 1 : 0); }

    // Row 0: replaces the standard there, or inserts this one before the tests.
    void setStandard(const StandardRecord& standard);
    bool removeStandard();
    int appendTest(const TestRecord& record);  // returns the new row
    bool replaceTest(int row, const TestRecord& record);
    bool removeAt(int row);
    void assign(std::optional<StandardRecord> standard, std::vector<TestRecord> tests);
    void clear() { assign(std::nullopt, {}); }

    void setReflectance(bool reflectance);
    bool reflectance() const { return statistics_.reflectance(); }
    std::optional<PageStatistics> statistics() const { return statistics_.result(); }

    // Takes standard `index` of list with at most `recordLimit` of its test
    // records; returns how many records were left out for the limit. An index
    // out of range clears the document.
    int loadFromList(const StandardList& list, int index, int recordLimit);
    // The standard and the test rows as one list item (nothing without a standard).
    void toList(StandardList& out) const;
    // Writes the test data file: test rows are named by their row numbers
    // ("1" for the first) first, and what was written carries the written
    // flag afterwards, in the document as in the file. The renaming and the
    // flags are not told to observers: they are what a save does, and a
    // save ends the unsaved session. Without a standard nothing is written.
    TestFileResult writeFile(const std::string& path, const TestFileSource& source);

    void addObserver(TestDocumentObserver* observer);
    void removeObserver(TestDocumentObserver* observer);

private:
    void recount();
    void tell(DocumentChangeKind kind, int row);

    std::vector<TestSample> rows_;
    StatisticsAccumulator statistics_;
    std::vector<TestDocumentObserver*> observers_;
};

}  // namespace gloss
