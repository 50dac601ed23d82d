// The test page's document: rows, what observers are told, statistics kept in
// step with every change, and the test data file both ways.
#include "measure/test_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace gloss;

// Keeps every change it is told of, in order, so the whole sequence can be compared at once.
struct Recorder : TestDocumentObserver {
    std::vector<DocumentChange> changes;
    void documentChanged(const TestDocument&, const DocumentChange& change) override {
        changes.push_back(change);
    }
};

// Row 0 "S<60°>" for the standard, "T<60°>" for a test sample.
std::string layout(const TestDocument& d) {
    std::string out;
    for (const TestSample& row : d.rows()) {
        out += std::holds_alternative<StandardRecord>(row) ? 'S' : 'T';
        out += std::to_string(int(readingOf(row).gloss60));
        out += ' ';
    }
    return out;
}

// Row indices count the standard: once it is inserted at row 0 the tests move to rows 1 and 2, so
// replaceTest(2, ...) hits the second test and row 0 is refused.
TEST(TestDocument, ChangesKeepTheStandardFirstAndTellWhatMoved) {
    using K = DocumentChangeKind;
    TestDocument d;
    Recorder seen;
    d.addObserver(&seen);
    d.appendTest(makeTest({1, 10, 1}, 0));
    d.appendTest(makeTest({1, 20, 1}, 0));
    d.setStandard(makeStandard({1, 50, 1}, 0));
    EXPECT_EQ(layout(d), "S50 T10 T20 ");
    // A second setStandard replaces row 0 rather than inserting another.
    d.setStandard(makeStandard({1, 60, 1}, 0));
    EXPECT_EQ(layout(d), "S60 T10 T20 ");
    EXPECT_EQ(d.testCount(), 2);
    EXPECT_TRUE(d.replaceTest(2, makeTest({1, 25, 1}, 0)));
    EXPECT_FALSE(d.replaceTest(0, makeTest({1, 99, 1}, 0))) << "row 0 is the standard";
    // Only three rows exist, so index 3 is refused.
    EXPECT_FALSE(d.removeAt(3));
    EXPECT_TRUE(d.removeAt(1));
    EXPECT_EQ(layout(d), "S60 T25 ");
    EXPECT_TRUE(d.removeStandard());
    EXPECT_FALSE(d.removeStandard());
    EXPECT_EQ(layout(d), "T25 ");
    EXPECT_EQ(d.standard(), nullptr);
    d.clear();
    EXPECT_EQ(d.count(), 0);
    // TestReplaced and RowRemoved carry row indices; StandardRemoved and Reset carry 0.
    const std::vector<DocumentChange> expected = {
        {K::TestAppended, 0}, {K::TestAppended, 1}, {K::StandardInserted, 0}, {K::StandardReplaced, 0},
        {K::TestReplaced, 2}, {K::RowRemoved, 1},   {K::StandardRemoved, 0},  {K::Reset, 0},
    };
    EXPECT_EQ(seen.changes, expected);
    d.removeObserver(&seen);
    // After removeObserver nothing more is recorded.
    d.appendTest(makeTest({1, 1, 1}, 0));
    EXPECT_EQ(seen.changes.size(), expected.size());
}

// 20° values 10 (standard), 20, 30, then the standard goes: the rows 20, 30
// give mean 25, maximum 30, minimum 20, spread 10 and a running deviation of
// sqrt(((20-20)^2 + (30-25)^2) / 2) = 3.5355.
TEST(TestDocument, StatisticsFollowEveryChange) {
    TestDocument d;
    // Empty while there are no rows.
    EXPECT_FALSE(d.statistics());
    d.setStandard(makeStandard({10, 40, 80}, 0));
    d.appendTest(makeTest({20, 40, 80}, 0));
    d.appendTest(makeTest({30, 40, 80}, 0));
    ASSERT_TRUE(d.statistics());
    // The standard counts while present: (10 + 20 + 30) / 3 = 20.
    EXPECT_DOUBLE_EQ((*d.statistics())[0].mean, 20.0);
    d.removeStandard();
    const AngleStatistics s = (*d.statistics())[0];
    EXPECT_DOUBLE_EQ(s.mean, 25.0);
    EXPECT_DOUBLE_EQ(s.maximum, 30.0);
    EXPECT_DOUBLE_EQ(s.minimum, 20.0);
    EXPECT_DOUBLE_EQ(s.spread, 10.0);
    EXPECT_NEAR(s.deviation, 3.5355339, 1e-6);
    // Row 1 now holds the 30; replacing it with 20 makes both rows equal, so the deviation is 0.
    d.replaceTest(1, makeTest({20, 40, 80}, 0));
    EXPECT_DOUBLE_EQ((*d.statistics())[0].deviation, 0.0);
    // Reflectance: 60° values are divided by their divisor.
    d.setReflectance(true);
    EXPECT_NEAR((*d.statistics())[1].mean, 40.0 / double(kReflectanceDivisors[1]), 1e-4);
    // Removing both remaining rows leaves no statistics.
    d.removeAt(0);
    d.removeAt(0);
    EXPECT_FALSE(d.statistics());
}

class TestDocumentFile : public ::testing::Test {
protected:
    // The seed and the test name give each test its own folder, so tests and runs do not share
    // files.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("test_document_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static TestFileSource v8() {
        TestFileSource source;
        source.version = "V8.01";
        source.model = "TR-380";
        source.capacity = {100, 1000};
        return source;
    }
};

// Writing sets the standard's flag to kValidFlag and names each record by its one-based position,
// so row 3 becomes "3".
TEST_F(TestDocumentFile, WrittenRowsReadBackNamedAndFlagged) {
    TestDocument d;
    d.setStandard(makeStandard({10, 20, 30}, 1709208000));
    for (int k = 0; k < 3; ++k) {
        d.appendTest(makeTest({float(k), 21, 31}, 1709208000 + k));
    }
    const std::string path = (folder / "three.vkg").string();
    ASSERT_TRUE(d.writeFile(path, v8()).ok());
    EXPECT_EQ(d.standard()->flag(), kValidFlag);
    EXPECT_EQ(std::get<TestRecord>(d.sample(3)).name(), "3");

    StandardList list;
    ASSERT_TRUE(readTestFile(path, nullptr, list, nullptr).ok());
    TestDocument back;
    // The third argument is the record limit and the result the number of records left out: 3 fit
    // in 10,000, so 0.
    EXPECT_EQ(back.loadFromList(list, 0, 10000), 0);
    ASSERT_EQ(back.count(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(back.sample(row), d.sample(row)) << row;
    }
    // The record limit leaves the last rows out and says how many.
    EXPECT_EQ(back.loadFromList(list, 0, 2), 1);
    EXPECT_EQ(back.testCount(), 2);
    // There is no standard at index 5, so the document ends empty and nothing counts as left out.
    EXPECT_EQ(back.loadFromList(list, 5, 10), 0);
    EXPECT_EQ(back.count(), 0) << "a standard that is not there";
}

TEST_F(TestDocumentFile, NoStandardWritesNothing) {
    TestDocument d;
    d.appendTest(makeTest({1, 2, 3}, 0));
    const std::string path = (folder / "none.vkg").string();
    // Without a standard the write fails before any file is made, and toList yields no standards.
    EXPECT_FALSE(d.writeFile(path, v8()).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
    StandardList list;
    d.toList(list);
    EXPECT_EQ(list.count(), 0);
}

TEST(FileRecordCap, ByLayout) {
    // V8 keeps 1000 records a standard, V6/V7 100, and a version that selects no layout has no
    // cap.
    EXPECT_EQ(fileRecordCap("V8.01"), 1000);
    EXPECT_EQ(fileRecordCap("v7.02"), 100);
    EXPECT_EQ(fileRecordCap("X1"), std::nullopt);
}

}  // namespace
