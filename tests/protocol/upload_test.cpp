/*
 * These tests drive standards uploads (CMD_WRITE_STANDARD) and standards-with-records uploads
 * (CMD_WRITE_STANDARD_RECORDS) through LinkCore, one frame at a time. play() takes the single
 * frame in flight, checks its argument, checksum and payload against the host's list, then
 * delivers the answer a step names, and that answer makes the core send the next frame. Further
 * tests cover ending an upload early, acknowledgements that arrive after the upload has let go of
 * the host's list, the order of the host's acknowledgement handler and the next frame, and host
 * lists with missing pieces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/protocol/link_fixture.h"

using namespace gloss;
using namespace gloss::testing;

namespace {

// Answers the instrument gives to one upload frame.
enum class Answer { Ack, Nak, Hardware, Echo, None };

struct Step {
    // These are the argument's two bytes. lo is the index of the standard in the list, and hi 0xFF
    // marks the end frame.
    std::uint8_t hi, lo;
    int recordNumber;  // -1: a standard frame (bytes 32-35 zero)
    // The answer this step gives to the frame it checked.
    Answer answer;
};

void fillList(StandardList& list, const std::vector<int>& recordsPerStandard) {
    // The list is cleared first, so it can be filled anew.
    list.clear();
    for (std::size_t s = 0; s < recordsPerStandard.size(); ++s) {
        StandardEntry e;
        e.name = "S" + std::to_string(s);
        e.gloss60 = float(s);
        e.tail = {9, 9, 9, 9};  // must not travel in records-upload standard frames
        list.append(e.encode());
        for (int r = 0; r < recordsPerStandard[s]; ++r) {
            RecordEntry rec;
            rec.name = "R" + std::to_string(r);
            // Every record gets a distinct value (100 × standard + record number), so a wrong
            // record in a frame shows up in the byte comparison.
            rec.gloss60 = float(100 * s + r);
            list.appendRecord(int(s), rec.encode());
        }
    }
}

// Runs the upload as a table of (frame expected, answer given) steps.
void play(LinkFixture& fx, std::uint8_t cmd, const std::vector<Step>& steps, const StandardList& list) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        // On failure the ASSERT leaves play() only, and the caller's own checks still run.
        ASSERT_EQ(fx.transport.sent.size(), 1u) << "exactly one frame in flight";
        const InstrumentFrame f = fx.transport.sent.front();
        fx.transport.sent.clear();
        const Step& s = steps[k];
        EXPECT_EQ(f.command(), cmd);
        EXPECT_EQ(f.argHigh(), s.hi);
        EXPECT_EQ(f.argLow(), s.lo);
        // Byte 37 of every frame is its checksum.
        EXPECT_EQ(f.bytes[37], frameChecksum(f.bytes));
        // The end frame carries hi byte 0xFF and an all-zero payload, bytes 4-35.
        const bool end = s.hi == 0xFF;
        if (end) {
            for (std::size_t i = 4; i < 36; ++i) EXPECT_EQ(f.bytes[i], 0);
        } else if (s.recordNumber < 0) {
            const StandardItem* item = list.item(s.lo);
            // A standards-upload frame carries the whole 32-byte entry. A records-upload standard
            // frame carries only the first 28 bytes and zero in bytes 28-31, so the entry's tail
            // is not sent.
            const std::size_t meaningful = cmd == CMD_WRITE_STANDARD ? 32 : 28;
            EXPECT_EQ(std::memcmp(f.payload(), item->entry, meaningful), 0);
            if (cmd == CMD_WRITE_STANDARD_RECORDS) {
                EXPECT_EQ(readU32be(f.payload() + 28), 0u);
            }
        } else {
            // Record numbers are 1-based and big-endian in payload bytes 28-31. Record number n
            // carries record n − 1 of standard lo.
            EXPECT_EQ(readU32be(f.payload() + 28), std::uint32_t(s.recordNumber));
            EXPECT_EQ(std::memcmp(f.payload(), list.record(s.lo, s.recordNumber - 1), 28), 0);
        }
        switch (s.answer) {
            case Answer::Ack:
                fx.deliver(uploadAnswer(cmd, FRAME_ACK));
                break;
            case Answer::Nak:
                fx.deliver(uploadAnswer(cmd, FRAME_NAK));
                break;
            case Answer::Hardware:
                // A code that is neither ACK nor NAK counts as a hardware error and fails the
                // upload.
                fx.deliver(uploadAnswer(cmd, 0x00));
                break;
            case Answer::Echo:
                // The instrument confirms the end frame with a frame of the same command carrying
                // ARG_END.
                fx.deliver(answerFrame(cmd, ARG_END));
                break;
            case Answer::None:
                break;
        }
    }
    // After the last step nothing may have been sent.
    EXPECT_TRUE(fx.transport.sent.empty()) << "nothing may follow the last step";
}

std::vector<Step> standardsThenEnd(int first, int last) {
    std::vector<Step> steps;
    // Each standard from first to last is acknowledged, then the end frame is echoed.
    for (int i = first; i <= last; ++i) steps.push_back({0, std::uint8_t(i), -1, Answer::Ack});
    steps.push_back({0xFF, 0xFF, -1, Answer::Echo});
    return steps;
}

std::vector<std::int32_t> range(int first, int last) {
    std::vector<std::int32_t> v;
    // Both ends are included: range(0, 4) gives 0, 1, 2, 3, 4.
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

TEST(UploadTest, StandardsUploadSequences) {
    const Step nak0{0, 0, -1, Answer::Nak};
    const Step ack0{0, 0, -1, Answer::Ack};
    struct Case {
        const char* name;
        const char* version;
        int standards;
        std::uint32_t first;
        std::vector<Step> steps;
        std::vector<std::int32_t> acks;
        UploadState end;
    } cases[] = {
        {"empty list", "V6", 0, 0, {{0xFF, 0xFF, -1, Answer::Echo}}, {}, UploadState::Complete},
        {"40 standards on V6", "V6", 40, 0, standardsThenEnd(0, 28), range(0, 28), UploadState::Complete},
        {"from standard 1", "V7", 3, 1, standardsThenEnd(1, 2), range(1, 2), UploadState::Complete},
        {"one NAK then ACK",
         "V7",
         2,
         0,
         {nak0, ack0, {0, 1, -1, Answer::Ack}, {0xFF, 0xFF, -1, Answer::Echo}},
         {0, 1},
         UploadState::Complete},
        {"second NAK fails", "V7", 3, 0, {nak0, ack0, {0, 1, -1, Answer::Nak}}, {0}, UploadState::Failed},
        {"hardware error fails", "V7", 3, 0, {{0, 0, -1, Answer::Hardware}}, {}, UploadState::Failed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(LinkPolicy::lumetra());
        fx.useVersion(c.version);
        StandardList list;
        fillList(list, std::vector<int>(std::size_t(c.standards), 0));
        ASSERT_EQ(fx.core.startStandardsUpload(list.asPointerArray(), c.first), LINK_STARTED);
        // The upload is active only when there is a standard to send from `first` on, so an empty
        // list gives false.
        EXPECT_EQ(fx.core.standardsUploadActive(), c.standards > int(c.first));
        play(fx, CMD_WRITE_STANDARD, c.steps, list);
        EXPECT_EQ(fx.listener.acks, c.acks);
        EXPECT_EQ(fx.core.uploadState(), c.end);
        // Either way, exactly one final event is reported.
        EXPECT_EQ(fx.listener.events,
                  std::vector<std::string>{c.end == UploadState::Complete ? "upload-done" : "upload-failed"});
        if (c.end == UploadState::Complete) {
            EXPECT_FALSE(fx.core.standardsUploadActive());
        }
    }
}

TEST(UploadTest, StandardsWithRecordsSequences) {
    struct Case {
        const char* name;
        std::vector<int> records;
        std::vector<Step> steps;
        std::vector<std::int32_t> acks;
        UploadState end;
    } cases[] = {
        {"3 and 0 records",
         {3, 0},
         {{0, 0, -1, Answer::Ack},
          {0, 0, 1, Answer::Ack},
          {0, 0, 2, Answer::Ack},
          {0, 0, 3, Answer::Ack},
          {0, 1, -1, Answer::Ack},
          {0xFF, 0xFF, -1, Answer::Echo}},
         range(0, 4),
         UploadState::Complete},
        {"NAK on a record frame resends exactly it",
         {2},
         {{0, 0, -1, Answer::Ack}, {0, 0, 1, Answer::Nak}, {0, 0, 1, Answer::Ack}, {0, 0, 2, Answer::Nak}},
         {0, 1},
         UploadState::Failed},
        {"empty list", {}, {{0xFF, 0xFF, -1, Answer::Echo}}, {}, UploadState::Complete},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(LinkPolicy::nivora());
        // V8 needs a capacity for its geometry. A non-zero one makes useVersion answer it.
        fx.useVersion("V8", {5, 10});
        StandardList list;
        fillList(list, c.records);
        ASSERT_EQ(fx.core.startRecordsUpload(list.asPointerArray()), LINK_STARTED);
        play(fx, CMD_WRITE_STANDARD_RECORDS, c.steps, list);
        EXPECT_EQ(fx.listener.acks, c.acks);
        EXPECT_EQ(fx.core.uploadState(), c.end);
    }
}

TEST(UploadTest, V8MaximumCapsTheStandardsSent) {
    LinkFixture fx(LinkPolicy::nivora());
    // The capacity allows only 2 standards, so of the 4 in the list only standards 0 and 1 go out
    // before the end frame.
    fx.useVersion("V8", {2, 10});
    StandardList list;
    fillList(list, {1, 0, 0, 0});
    ASSERT_EQ(fx.core.startRecordsUpload(list.asPointerArray()), LINK_STARTED);
    play(fx, CMD_WRITE_STANDARD_RECORDS,
         {{0, 0, -1, Answer::Ack},
          {0, 0, 1, Answer::Ack},
          {0, 1, -1, Answer::Ack},
          {0xFF, 0xFF, -1, Answer::Echo}},
         list);
    EXPECT_EQ(fx.core.uploadState(), UploadState::Complete);
}

TEST(UploadTest, UploadsNeedAGeometry) {
    LinkFixture fx(LinkPolicy::lumetra());
    StandardList list;
    fillList(list, {0});
    // No version was answered, so the core has no geometry and sends nothing.
    EXPECT_EQ(fx.core.startStandardsUpload(list.asPointerArray()), LINK_NO_GEOMETRY);
    EXPECT_EQ(fx.core.startRecordsUpload(list.asPointerArray()), LINK_NO_GEOMETRY);
    EXPECT_TRUE(fx.transport.sent.empty());
}

TEST(UploadTest, EarlyEndFrameAndTheUploadActiveFlags) {
    for (bool lumetra : {true, false}) {
        SCOPED_TRACE(lumetra ? "lumetra" : "nivora");
        LinkFixture fx(lumetra ? LinkPolicy::lumetra() : LinkPolicy::nivora());
        fx.useVersion("V7");
        StandardList list;
        fillList(list, {0, 0, 0});
        fx.core.startStandardsUpload(list.asPointerArray());
        fx.transport.sent.clear();
        // The end frame goes out at once, even though the first data frame is still unanswered.
        fx.core.endStandardsUpload();
        ASSERT_EQ(fx.transport.sent.size(), 1u);
        EXPECT_EQ(fx.transport.sent[0].bytes, uploadEndFrame(CMD_WRITE_STANDARD).bytes);
        // Lumetra's policy clears the active flag at the end call, while Nivora's keeps it set
        // until the echo arrives.
        EXPECT_EQ(fx.core.standardsUploadActive(), !lumetra);
        fx.deliver(answerFrame(CMD_WRITE_STANDARD, ARG_END));
        EXPECT_EQ(fx.core.uploadState(), UploadState::Complete);
    }
}

// Closing the progress dialog while a frame is in flight: its ACK must not send
// another data frame after the end frame (the instrument would store it as the
// start of a new upload and wait for an end that never comes).
TEST(UploadTest, NoDataFrameAfterAnEarlyEndFrame) {
    struct Case {
        const char* name;
        std::uint8_t cmd;
        bool endFromAckNotification;
    };
    for (const Case& c :
         {Case{"standards", CMD_WRITE_STANDARD, false}, Case{"records", CMD_WRITE_STANDARD_RECORDS, false},
          Case{"standards, ended in the ack", CMD_WRITE_STANDARD, true},
          Case{"records, ended in the ack", CMD_WRITE_STANDARD_RECORDS, true}}) {
        SCOPED_TRACE(c.name);
        for (bool lumetra : {true, false}) {
            SCOPED_TRACE(lumetra ? "lumetra" : "nivora");
            struct EndingListener : RecordingListener {
                LinkCore* core = nullptr;
                std::uint8_t cmd = 0;
                void onUploadAck(std::int32_t n) override {
                    RecordingListener::onUploadAck(n);
                    if (!core)
                        return;
                    // Ending from inside the acknowledgement handler must have the same effect as
                    // ending before the acknowledgement arrives.
                    cmd == CMD_WRITE_STANDARD ? core->endStandardsUpload() : core->endRecordsUpload();
                }
            } listener;
            RecordingTransport transport;
            LinkCore core(lumetra ? LinkPolicy::lumetra() : LinkPolicy::nivora(), transport, listener);
            // The version answer alone gives the core its V7 geometry.
            core.feed(textAnswer(QUERY_VERSION, "V7").bytes);
            StandardList list;
            fillList(list, {2, 2, 2});
            const bool records = c.cmd == CMD_WRITE_STANDARD_RECORDS;
            records ? core.startRecordsUpload(list.asPointerArray())
                    : core.startStandardsUpload(list.asPointerArray());
            transport.sent.clear();
            if (c.endFromAckNotification) {
                listener.core = &core;
                listener.cmd = c.cmd;
            } else {
                records ? core.endRecordsUpload() : core.endStandardsUpload();
            }
            // Whichever way the upload was ended, this acknowledgement may bring only the end
            // frame.
            core.feed(uploadAnswer(c.cmd, FRAME_ACK).bytes);  // the answer to the frame in flight
            ASSERT_EQ(transport.sent.size(), 1u);
            EXPECT_EQ(transport.sent[0].bytes, uploadEndFrame(c.cmd).bytes);
            // The listener is detached, so no later acknowledgement triggers another end call.
            listener.core = nullptr;
            core.feed(answerFrame(c.cmd, ARG_END).bytes);
            // The echo completes the upload without sending anything.
            EXPECT_EQ(transport.sent.size(), 1u);
            EXPECT_EQ(core.uploadState(), UploadState::Complete);
        }
    }
}

// The host may free its list as soon as the end frame has gone out (or the link
// ended, or a new one started). An acknowledgement arriving after that (a
// duplicate answer, line noise, a hostile device) must not read the list: under
// AddressSanitizer a read is a heap-use-after-free, and any frame built from it
// would carry freed memory to the port.
TEST(UploadTest, NoAcknowledgementReadsAListTheUploadLetGo) {
    struct Case {
        const char* name;
        std::uint8_t cmd;
        void (*letGo)(LinkCore&, std::uint8_t cmd);
    };
    // A no-op stands for the cases where the upload lets go on its own, by acknowledging its one
    // standard until the end frame goes out.
    const auto ackUntilEnd = [](LinkCore&, std::uint8_t) {};
    const Case cases[] = {
        {"after its own end frame", CMD_WRITE_STANDARD, ackUntilEnd},
        {"after its own end frame, records", CMD_WRITE_STANDARD_RECORDS, ackUntilEnd},
        {"after the end call", CMD_WRITE_STANDARD,
         [](LinkCore& core, std::uint8_t) { core.endStandardsUpload(); }},
        {"after the end call, records", CMD_WRITE_STANDARD_RECORDS,
         [](LinkCore& core, std::uint8_t) { core.endRecordsUpload(); }},
        {"after the link was lost", CMD_WRITE_STANDARD,
         [](LinkCore& core, std::uint8_t) { core.linkLost(); }},
        {"after a new link", CMD_WRITE_STANDARD_RECORDS,
         [](LinkCore& core, std::uint8_t) { core.linkOpened(LINK_USB); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool lumetra : {true, false}) {
            LinkFixture fx(lumetra ? LinkPolicy::lumetra() : LinkPolicy::nivora());
            fx.core.linkOpened(LINK_USB);
            fx.useVersion("V7");
            auto list = std::make_unique<StandardList>();
            fillList(*list, {0});
            const bool records = c.cmd == CMD_WRITE_STANDARD_RECORDS;
            ASSERT_EQ(records ? fx.core.startRecordsUpload(list->asPointerArray())
                              : fx.core.startStandardsUpload(list->asPointerArray()),
                      LINK_STARTED);
            // Unary + turns the captureless lambda into the same function pointer stored in the
            // table, which picks out those cases.
            if (c.letGo == +ackUntilEnd) {
                // With only one standard in the list, its acknowledgement makes the core send the
                // end frame.
                fx.deliver(uploadAnswer(c.cmd, FRAME_ACK));  // the one standard is stored
                ASSERT_FALSE(fx.transport.sent.empty());
                ASSERT_TRUE(fx.transport.sent.back().isEndMarker());
            } else {
                c.letGo(fx.core, c.cmd);
            }
            // Every path above must leave the core holding no reference to the host's list.
            EXPECT_FALSE(fx.core.holdsUploadSource());
            list.reset();  // the host frees it
            fx.transport.sent.clear();
            fx.deliver(uploadAnswer(c.cmd, FRAME_ACK));
            // Stray acknowledgements after the list is freed may bring end frames only.
            fx.deliver(uploadAnswer(c.cmd, FRAME_ACK));
            for (const auto& f : fx.transport.sent)
                EXPECT_TRUE(f.isEndMarker()) << "a data frame went out after the list was let go";
            fx.deliver(answerFrame(c.cmd, ARG_END));
            // The same holds after the end was echoed and the upload completed.
            fx.deliver(uploadAnswer(c.cmd, FRAME_ACK));
            for (const auto& f : fx.transport.sent) EXPECT_TRUE(f.isEndMarker());
        }
    }
}

// The host's handler of an acknowledgement runs before the engine goes on with
// that answer: while it runs the upload is still active, and an end call or a
// lost link from inside it stops the next data frame.
TEST(UploadTest, AcknowledgementHandlerRunsBeforeTheNextFrame) {
    struct Case {
        const char* name;
        void (*inside)(LinkCore&);
        bool nextFrameSent;
    };
    const Case cases[] = {
        {"nothing", [](LinkCore&) {}, true},
        {"end call", [](LinkCore& core) { core.endStandardsUpload(); }, false},
        {"link lost", [](LinkCore& core) { core.linkLost(); }, false},
        {"new upload", [](LinkCore& core) { core.startStandardsUpload(nullptr); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct InsideListener : RecordingListener {
            LinkCore* core = nullptr;
            void (*inside)(LinkCore&) = nullptr;
            std::vector<bool> activeDuring;
            std::size_t sentDuring = 0;
            RecordingTransport* transport = nullptr;
            void onUploadAck(std::int32_t n) override {
                RecordingListener::onUploadAck(n);
                // This records whether the upload was still active while the handler ran.
                activeDuring.push_back(core->standardsUploadActive());
                // sent was cleared before the acknowledgement came in, so any frame counted here
                // went out before the handler ran.
                sentDuring = transport->sent.size();
                inside(*core);
            }
        } listener;
        RecordingTransport transport;
        LinkCore core(LinkPolicy::nivora(), transport, listener);
        listener.core = &core;
        listener.inside = c.inside;
        listener.transport = &transport;
        core.linkOpened(LINK_USB);
        core.feed(textAnswer(QUERY_VERSION, "V7").bytes);
        StandardList list;
        fillList(list, {0, 0});
        core.startStandardsUpload(list.asPointerArray());
        transport.sent.clear();
        core.feed(uploadAnswer(CMD_WRITE_STANDARD, FRAME_ACK).bytes);
        EXPECT_EQ(listener.activeDuring, std::vector<bool>{true});
        EXPECT_EQ(listener.sentDuring, 0u) << "the next frame went out before the handler ran";
        bool dataFrame = false;
        // The data frame that would follow is the one for standard 1.
        for (const auto& f : transport.sent) dataFrame |= f.is(CMD_WRITE_STANDARD, 0, 1);
        // A lost link, an end call or a new upload started inside the handler must keep that frame
        // from going out.
        EXPECT_EQ(dataFrame, c.nextFrameSent);
    }
}

TEST(UploadTest, HostListsWithMissingPiecesDoNotCrash) {
    LinkFixture fx(LinkPolicy::nivora());
    fx.useVersion("V7");
    // A host list whose second element is null and whose item has no record list.
    StandardItem first{};
    first.entry[0] = 1;
    void* elements[2] = {&first, nullptr};
    // The first field is left null. The second element of the array is null, and the count of 2
    // includes it.
    PointerArray hostList{nullptr, elements, 2};
    ASSERT_EQ(fx.core.startRecordsUpload(&hostList), LINK_STARTED);
    fx.transport.sent.clear();
    // The first item has no records and the next element is null, so the acknowledgement of the
    // first standard frame leads straight to the end frame.
    fx.deliver(uploadAnswer(CMD_WRITE_STANDARD_RECORDS, FRAME_ACK));
    ASSERT_EQ(fx.transport.sent.size(), 1u);
    EXPECT_TRUE(fx.transport.sent[0].isEndMarker());
    PointerArray nothing{};
    // A null list and an empty one both start an upload rather than being refused.
    EXPECT_EQ(fx.core.startStandardsUpload(nullptr), LINK_STARTED);
    EXPECT_EQ(fx.core.startStandardsUpload(&nothing), LINK_STARTED);
}

}  // namespace
