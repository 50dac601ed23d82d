// The session journal: what a document went through comes back from the
// file, a journal cut or spoiled anywhere restores a state the document
// really had, and ending a session removes it.
#include "measure/session_journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace gloss;

using Rows = std::vector<TestSample>;

Rows rowsOf(const TestDocument& d) {
    return Rows(d.rows().begin(), d.rows().end());
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SessionJournalTest : public ::testing::Test {
protected:
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("session_journal_" + std::to_string(::getpid()) + "_" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path = (folder / "session.journal").string();
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A session of every kind of change, with the document's rows after each
    // (states[0] is the snapshot the journal began with).
    std::vector<Rows> runSession(SessionJournal& journal, TestDocument& d) {
        std::vector<Rows> states;
        d.setStandard(makeStandard({50, 60, 70}, 1709208000));
        d.appendTest(makeTest({51, 61, 71}, 1709208001));
        journal.begin(d, "/data/浅灰 panel.vkg");
        d.addObserver(&journal);
        states.push_back(rowsOf(d));
        auto step = [&](auto change) {
            change();
            states.push_back(rowsOf(d));
        };
        for (int k = 0; k < 4; ++k) {
            step([&] { d.appendTest(makeTest({52.0f + float(k), 62, 72}, 1709208002 + k)); });
        }
        step([&] { d.removeAt(2); });
        step([&] {
            TestRecord edited = std::get<TestRecord>(d.sample(1));
            edited.setName("A1");
            d.replaceTest(1, edited);
        });
        step([&] { d.setStandard(makeStandard({49, 59, 69}, 1709208100)); });
        step([&] { d.removeStandard(); });
        step([&] { d.setStandard(makeStandard({48, 58, 68}, 1709208200)); });
        return states;
    }
};

TEST_F(SessionJournalTest, EveryChangeComesBack) {
    SessionJournal journal(path, false);
    TestDocument d;
    const std::vector<Rows> states = runSession(journal, d);
    EXPECT_FALSE(journal.failed());
    EXPECT_TRUE(sessionJournalPending(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the user reads the session";

    TestDocument back;
    const RestoredSession session = readSessionJournalFile(path, back);
    EXPECT_TRUE(session.found);
    EXPECT_TRUE(session.complete);
    EXPECT_EQ(session.sourcePath, "/data/浅灰 panel.vkg");
    EXPECT_EQ(rowsOf(back), states.back());
    EXPECT_EQ(rowsOf(back), rowsOf(d));
}

// Every prefix of the file restores one of the states the document had, in
// order, and the whole file the last.
TEST_F(SessionJournalTest, ACutAtAnyByteRestoresAStateTheDocumentHad) {
    SessionJournal journal(path, false);
    TestDocument d;
    const std::vector<Rows> states = runSession(journal, d);
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    std::size_t lastState = 0;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        TestDocument back;
        const RestoredSession session = readSessionJournal(std::span(bytes).first(cut), back);
        if (cut < kJournalHeader.size()) {
            EXPECT_FALSE(session.found);
            EXPECT_EQ(back.count(), 0);
            continue;
        }
        const Rows rows = rowsOf(back);
        if (lastState == 0 && rows.size() < states[0].size() &&
            std::equal(rows.begin(), rows.end(), states[0].begin())) {
            continue;  // cut inside the snapshot: its first rows
        }
        std::size_t match = lastState;
        while (match < states.size() && states[match] != rows) {
            ++match;
        }
        ASSERT_LT(match, states.size()) << "cut at " << cut << " gave a state the document never had";
        lastState = match;
    }
    EXPECT_EQ(lastState, states.size() - 1);
}

TEST_F(SessionJournalTest, ASpoiledByteEndsTheReplayThere) {
    SessionJournal journal(path, false);
    TestDocument d;
    const std::vector<Rows> states = runSession(journal, d);
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    // Spoil one byte in the middle of the last-but-one line.
    std::size_t lineStart = bytes.size() - 1;
    for (int newlines = 0; lineStart > 0; --lineStart) {
        if (bytes[lineStart - 1] == '\n' && ++newlines == 2) {
            break;
        }
    }
    struct Spoil {
        std::size_t at;
        std::uint8_t value;
    };
    for (const Spoil spoil :
         {Spoil{lineStart + 3, 'x'}, Spoil{lineStart + 12, '0'}, Spoil{lineStart + 8, '\n'}}) {
        std::vector<std::uint8_t> spoilt = bytes;
        spoilt[spoil.at] = spoilt[spoil.at] == spoil.value ? std::uint8_t(spoil.value + 1) : spoil.value;
        TestDocument back;
        const RestoredSession session = readSessionJournal(spoilt, back);
        EXPECT_FALSE(session.complete);
        EXPECT_EQ(rowsOf(back), states[states.size() - 3]) << "spoilt at " << spoil.at;
    }
}

// Lines with a good check whose contents are wrong end the replay as a
// spoiled line does.
TEST(SessionJournalRecords, RecordsThatDoNotApplyEndTheReplay) {
    auto line = [](const std::string& record) {
        char crc[9];
        std::snprintf(
            crc, sizeof crc, "%08x",
            unsigned(crc32(0L, reinterpret_cast<const Bytef*>(record.data()), uInt(record.size()))));
        return std::string(crc) + ' ' + record + '\n';
    };
    std::string test = "test ";
    for (std::uint8_t b : makeTest({1, 2, 3}, 0).bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        test += two;
    }
    struct Case {
        std::string record;
        int rows;
        bool complete;
    };
    const Case cases[] = {
        {"remove 0", 1, true},  // the well-formed control case
        {"remove 1", 1, false},
        {"remove -1", 1, false},
        {"remove 99999999999", 1, false},
        {"edit 0 00", 1, false},
        {"standard 0011", 1, false},
        {"test zz", 1, false},
        {"frobnicate", 1, false},
        {"unstandard", 1, false},
        {"clear now", 1, false},
        {"path 4", 1, false},
        {"TEST " + test.substr(5), 1, false},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string(kJournalHeader) + line("clear") + line(test) + line(c.record) + line(test);
        TestDocument back;
        const RestoredSession session = readSessionJournal(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), back);
        EXPECT_EQ(back.count(), c.rows) << c.record;
        EXPECT_EQ(session.complete, c.complete) << c.record;
    }
}

TEST_F(SessionJournalTest, EndingRemovesTheJournalAndNothingIsWrittenOutsideASession) {
    SessionJournal journal(path, false);
    TestDocument d;
    d.addObserver(&journal);
    d.appendTest(makeTest({1, 2, 3}, 0));
    EXPECT_FALSE(sessionJournalPending(path)) << "no session yet";
    journal.begin(d, "");
    d.appendTest(makeTest({4, 5, 6}, 0));
    EXPECT_TRUE(sessionJournalPending(path));
    journal.end();
    EXPECT_FALSE(journal.isOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
    d.appendTest(makeTest({7, 8, 9}, 0));
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        SessionJournal crashed(path, false);
        crashed.begin(d, "x.vkg");
    }  // closed as a crash leaves it, not ended
    EXPECT_TRUE(sessionJournalPending(path));
    TestDocument back;
    const RestoredSession session = readSessionJournalFile(path, back);
    EXPECT_EQ(session.sourcePath, "x.vkg");
    EXPECT_EQ(back.count(), 3);
}

// A snapshot prepared while the rows were unchanged: the first change adds
// one record and makes it the journal.
TEST_F(SessionJournalTest, APreparedSnapshotBecomesTheJournalAtTheFirstChange) {
    SessionJournal journal(path, false);
    TestDocument d;
    d.setStandard(makeStandard({50, 60, 70}, 0));
    d.appendTest(makeTest({51, 61, 71}, 0));
    d.addObserver(&journal);
    ASSERT_TRUE(journal.prepare(d, "opened.vkg"));
    EXPECT_TRUE(journal.isPrepared());
    EXPECT_FALSE(sessionJournalPending(path)) << "nothing unsaved yet";
    d.appendTest(makeTest({52, 62, 72}, 0));
    ASSERT_TRUE(journal.begin(d, "opened.vkg"));
    EXPECT_TRUE(journal.isOpen());
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    d.removeAt(1);
    TestDocument back;
    const RestoredSession session = readSessionJournalFile(path, back);
    EXPECT_TRUE(session.complete);
    EXPECT_EQ(session.sourcePath, "opened.vkg");
    EXPECT_EQ(rowsOf(back), rowsOf(d));
    journal.end();
    journal.prepare(d, "");
    journal.end();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

// A disk that fills up, played by a limit on the size of the files this
// process writes (the signal that would end it is ignored, so the write fails
// with EFBIG as on a full disk).
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
    }
    ~FileSizeLimit() { lift(); }
    void set(std::uintmax_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// A write that fails leaves no cut line (which would end every replay there),
// is told once, and the rows taken while the disk was full and after it had
// room again all come back. The same whether the failure hits the prepared
// snapshot or the journal itself.
TEST_F(SessionJournalTest, AFailedWriteIsCutBackToldOnceAndMadeGoodAtTheNextChange) {
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "while prepared" : "while journalling");
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".new");
        SessionJournal journal(path, true);
        std::vector<bool> told;
        journal.setFailureListener([&](bool failing) { told.push_back(failing); });
        TestDocument d;
        d.addObserver(&journal);
        d.setStandard(makeStandard({50, 60, 70}, 0));
        d.appendTest(makeTest({51, 61, 71}, 1));
        const std::string written = prepared ? path + ".new" : path;
        ASSERT_TRUE(prepared ? journal.prepare(d, "a.vkg") : journal.begin(d, "a.vkg"));
        const auto before = rowsOf(d);
        const std::uintmax_t whole = std::filesystem::file_size(written);

        FileSizeLimit limit;
        limit.set(whole + 30);  // a test line is 78 bytes: the next one is cut after 30
        d.appendTest(makeTest({52, 62, 72}, 2));
        EXPECT_TRUE(journal.failed());
        EXPECT_EQ(std::filesystem::file_size(written), whole) << "cut back to its whole lines";
        d.removeAt(1);
        d.appendTest(makeTest({53, 63, 73}, 3));
        if (prepared) {
            EXPECT_FALSE(journal.begin(d, "a.vkg"))
                << "a snapshot missing a change does not become the journal";
            EXPECT_FALSE(sessionJournalPending(path));
        }
        EXPECT_EQ(told, std::vector<bool>{true}) << "told once";
        TestDocument meanwhile;
        const RestoredSession stale = readSessionJournalFile(written, meanwhile);
        EXPECT_TRUE(stale.complete);
        EXPECT_EQ(rowsOf(meanwhile), before);

        limit.lift();
        d.appendTest(makeTest({54, 64, 74}, 4));
        EXPECT_FALSE(journal.failed());
        EXPECT_EQ(told, (std::vector<bool>{true, false}));
        ASSERT_TRUE(journal.begin(d, "a.vkg"));
        d.replaceTest(2, makeTest({55, 65, 75}, 5));
        TestDocument back;
        const RestoredSession session = readSessionJournalFile(path, back);
        EXPECT_TRUE(session.complete);
        EXPECT_EQ(session.sourcePath, "a.vkg");
        EXPECT_EQ(rowsOf(back), rowsOf(d));
        journal.end();
    }
}

TEST_F(SessionJournalTest, NoJournalOrAForeignFileRestoresNothing) {
    TestDocument back;
    back.appendTest(makeTest({1, 2, 3}, 0));
    EXPECT_FALSE(readSessionJournalFile(path, back).found);
    EXPECT_EQ(back.count(), 0);
    std::ofstream(path) << "lumetra-session-journal 2\nxxxxxxxx clear\n";
    EXPECT_FALSE(readSessionJournalFile(path, back).found);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(sessionJournalPending(path));
    EXPECT_FALSE(readSessionJournalFile(path, back).found);
}

}  // namespace
