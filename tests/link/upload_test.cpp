// Writing standards (with and without records) into the simulator and reading
// them back.
#include <QMetaObject>

#include <cstring>

#include "tests/link/sim_link_fixture.h"

using namespace linktest;

namespace {

// Standards S00, S01, … with the given numbers of records.
void fillList(gloss::StandardList& list, const std::vector<int>& records) {
    for (std::size_t s = 0; s < records.size(); ++s) {
        gloss::StandardEntry e;
        e.name = (s < 10 ? "S0" : "S") + std::to_string(s);
        e.gloss20 = 10.5f + float(s);
        e.gloss60 = 50.25f + float(s);
        e.gloss85 = 80.0f - float(s);
        e.tolerance = 1.5f;
        e.time = 1'700'000'000u + std::uint32_t(s);
        list.append(e.encode());
        for (int r = 0; r < records[s]; ++r) {
            gloss::RecordEntry rec;
            rec.name = "R" + std::to_string(r);
            rec.gloss20 = e.gloss20 + 0.1f * float(r);
            rec.gloss60 = e.gloss60 - 0.1f * float(r);
            rec.gloss85 = e.gloss85;
            rec.time = e.time + std::uint32_t(r);
            list.appendRecord(int(s), rec.encode());
        }
    }
}

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

class LinkUploadTest : public SimLinkTest {
protected:
    void start(const std::string& version) {
        startSim(simOptions(version));
        connectUsb();
    }
    // Reads the memory back; the first `count` standards of `sent` must be what
    // the link lists, with their records when `withRecords`.
    void expectReadBack(const gloss::StandardList& sent, int count, bool withRecords) {
        const int before = rec.readDone;
        ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readDone == before + 1; }));
        const gloss::StandardList& got = link->standards();
        ASSERT_EQ(got.count(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("standard " + std::to_string(i));
            EXPECT_EQ(std::memcmp(got.item(i)->entry, sent.item(i)->entry, 28), 0);
            EXPECT_EQ(got.recordCount(i), withRecords ? sent.recordCount(i) : 0);
            for (int j = 0; withRecords && j < std::min(got.recordCount(i), sent.recordCount(i)); ++j)
                EXPECT_EQ(std::memcmp(got.record(i, j), sent.record(i, j), 28), 0) << "record " << j;
        }
    }
};

TEST_F(LinkUploadTest, FortyStandardsOnV6SendTheFirst29ThenTheEndFrame) {
    start("V6.01");
    gloss::StandardList list;
    fillList(list, std::vector<int>(40, 0));
    ASSERT_EQ(link->startStandardsUpload(list), lumetra::LINK_OK);
    EXPECT_TRUE(link->standardsUploadActive());
    ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
    EXPECT_EQ(rec.acks, range(0, 28));
    EXPECT_FALSE(link->standardsUploadActive());
    EXPECT_EQ(link->uploadState(), gloss::UploadState::Complete);
    const auto stats = sim->stats();
    EXPECT_EQ(stats.uploadFramesStored, 29u);
    EXPECT_EQ(stats.uploadsCompleted, 1u);
    expectReadBack(list, 29, false);
}

TEST_F(LinkUploadTest, StandardsWithRecordsAreAcknowledgedFrameByFrame) {
    start("V7.10");
    gloss::StandardList list;
    fillList(list, {3, 0, 2});
    ASSERT_EQ(link->startRecordsUpload(list), lumetra::LINK_OK);
    EXPECT_TRUE(link->recordsUploadActive());
    ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
    EXPECT_EQ(rec.acks, range(0, 7)) << "4 + 1 + 3 frames";
    EXPECT_FALSE(link->recordsUploadActive());
    EXPECT_EQ(sim->stats().uploadFramesStored, 8u);
    expectReadBack(list, 3, true);
}

// One NAK per upload is answered with a resend of exactly that frame.
TEST_F(LinkUploadTest, NakThenAckResendsTheFrame) {
    struct Case {
        const char* name;
        bool withRecords;
        const char* nak;
        std::vector<int> acks;
    };
    for (const Case& c :
         {Case{"standards", false, "nak 2", range(0, 4)}, Case{"a record frame", true, "nak 2", range(0, 7)},
          Case{"the first frame", true, "nak 0", range(0, 7)}}) {
        SCOPED_TRACE(c.name);
        start("V6.01");
        control(std::string("fault ") + c.nak);
        gloss::StandardList list;
        c.withRecords ? fillList(list, {3, 0, 2}) : fillList(list, std::vector<int>(5, 0));
        ASSERT_EQ(c.withRecords ? link->startRecordsUpload(list) : link->startStandardsUpload(list),
                  lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
        EXPECT_EQ(rec.acks, c.acks);
        expectReadBack(list, 3 + (c.withRecords ? 0 : 2), c.withRecords);
        TearDown();
    }
}

// An acknowledgement lost on the line: the frame is sent again (the meter
// writes the same slot again) and the upload completes without the user,
// each frame acknowledged once, the link kept.
TEST_F(LinkUploadTest, LostAcknowledgementIsAskedForAgain) {
    struct Case {
        const char* name;
        bool withRecords;
        const char* fault;  // requests counted from the upload's first frame
        std::vector<int> acks;
    };
    for (const Case& c : {Case{"a standard", false, "drop at 3", range(0, 4)},
                          Case{"a record", true, "drop at 2", range(0, 7)},
                          Case{"the end frame", false, "drop at 6", range(0, 4)}}) {
        SCOPED_TRACE(c.name);
        start("V7.10");
        control(std::string("fault ") + c.fault);
        gloss::StandardList list;
        c.withRecords ? fillList(list, {3, 0, 2}) : fillList(list, std::vector<int>(5, 0));
        const auto requests = sim->stats().requests;
        ASSERT_EQ(c.withRecords ? link->startRecordsUpload(list) : link->startStandardsUpload(list),
                  lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
        EXPECT_EQ(rec.acks, c.acks);
        EXPECT_EQ(rec.closed, 0);
        // The frame after the lost answer may be asked for once more: its
        // quick acknowledgement looks like the late first answer of the one
        // before, and is not taken twice.
        const auto repeats = sim->stats().requests - requests - (c.acks.size() + 1);
        EXPECT_GE(repeats, 1u);
        EXPECT_LE(repeats, 2u);
        EXPECT_EQ(rec.askingAgain.size(), 2 * repeats);
        EXPECT_FALSE(rec.askingAgain.empty() || rec.askingAgain.back()) << "asking no more";
        expectReadBack(list, c.withRecords ? 3 : 5, c.withRecords);
        TearDown();
    }
}

// A second NAK anywhere in the upload, or a hardware error, ends it: nothing
// more is sent and no completion is reported.
TEST_F(LinkUploadTest, SecondNakOrHardwareErrorFailsTheUpload) {
    struct Case {
        const char* fault;
        std::vector<int> acks;
    };
    // Frames as the instrument counts them, resends included: S0, S1 (NAK), S1, S2, S3 (NAK).
    for (const Case& c : {Case{"nak 1,4", {0, 1, 2}}, Case{"nak 1,2", {0}}, Case{"hwerror 2", {0, 1}}}) {
        SCOPED_TRACE(c.fault);
        start("V6.01");
        control(std::string("fault ") + c.fault);
        gloss::StandardList list;
        fillList(list, std::vector<int>(6, 0));
        ASSERT_EQ(link->startStandardsUpload(list), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return link->uploadState() == gloss::UploadState::Failed; }));
        const auto requests = sim->stats().requests;
        // A round trip after the failure: had anything more been sent, it would be counted now.
        ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 1; }));
        EXPECT_EQ(sim->stats().requests, requests + 1);
        EXPECT_EQ(rec.acks, c.acks);
        EXPECT_EQ(rec.uploadDone, 0);
        EXPECT_TRUE(link->standardsUploadActive()) << "until the dialog sends the end frame";
        EXPECT_TRUE(link->isLinked());
        // Closing the progress dialog sends the end frame.
        ASSERT_EQ(link->endStandardsUpload(), lumetra::LINK_OK);
        EXPECT_FALSE(link->standardsUploadActive());
        ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
        TearDown();
    }
}

// The progress dialog closed during an upload: the end frame goes out, and the
// answer to the frame still in flight sends nothing after it.
TEST_F(LinkUploadTest, ClosingEarlySendsTheEndFrame) {
    for (bool withRecords : {false, true}) {
        SCOPED_TRACE(withRecords ? "with records" : "standards");
        start("V6.01");
        control("fault latency 300");  // the next frame is surely in flight when the dialog closes
        gloss::StandardList list;
        fillList(list, std::vector<int>(6, 0));
        QObject::connect(link.get(), &lumetra::InstrumentLink::uploadAck, link.get(), [&](int n) {
            if (n != 0)
                return;
            QMetaObject::invokeMethod(
                link.get(), [&] { withRecords ? link->endRecordsUpload() : link->endStandardsUpload(); },
                Qt::QueuedConnection);
        });
        ASSERT_EQ(withRecords ? link->startRecordsUpload(list) : link->startStandardsUpload(list),
                  lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
        EXPECT_FALSE(link->standardsUploadActive());
        EXPECT_FALSE(link->recordsUploadActive());
        EXPECT_EQ(rec.acks, std::vector<int>{0});
        const auto stats = sim->stats();
        EXPECT_EQ(stats.uploadsCompleted, 1u);
        EXPECT_EQ(stats.uploadFramesStored, 2u) << "the frame in flight, and nothing after the end frame";
        control("clear faults");
        expectReadBack(list, 2, withRecords);
        TearDown();
    }
}

// The same when the dialog's close is handled inside the acknowledgement itself.
TEST_F(LinkUploadTest, EndFromTheAcknowledgementSendsNoFurtherFrame) {
    start("V6.01");
    gloss::StandardList list;
    fillList(list, std::vector<int>(6, 0));
    QObject::connect(link.get(), &lumetra::InstrumentLink::uploadAck, link.get(), [&](int n) {
        if (n == 1)
            link->endStandardsUpload();
    });
    ASSERT_EQ(link->startStandardsUpload(list), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.uploadDone == 1; }));
    EXPECT_EQ(rec.acks, range(0, 1));
    EXPECT_EQ(sim->stats().uploadFramesStored, 2u);
    expectReadBack(list, 2, false);
}

}  // namespace
