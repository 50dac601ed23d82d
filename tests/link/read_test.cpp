// Reading the instrument's whole memory from the simulator.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#include <QAbstractEventDispatcher>

#include <cstring>

#include "tests/link/sim_link_fixture.h"

using namespace linktest;

namespace {

// The list the link built must hold exactly the valid standards of the
// simulator's image, in slot order, each with its valid records in slot order.
void expectListMatchesImage(const gloss::StandardList& list, const std::vector<std::uint8_t>& image,
                            const gloss::Geometry& g) {
    int item = 0;
    for (std::uint32_t s = 0; s < g.standardSlots; ++s) {
        const std::uint8_t* block = image.data() + g.standardOffset(s);
        if (block[0] != gloss::kValidFlag)
            continue;
        SCOPED_TRACE("slot " + std::to_string(s));
        ASSERT_LT(item, list.count());
        EXPECT_EQ(std::memcmp(list.item(item)->entry, block, g.entrySize), 0);
        int record = 0;
        for (std::uint32_t m = 0; m < g.recordSlots; ++m) {
            const std::uint8_t* slot = image.data() + g.recordOffset(s, m);
            if (slot[0] != gloss::kValidFlag)
                continue;
            ASSERT_LT(record, list.recordCount(item));
            EXPECT_EQ(std::memcmp(list.record(item, record), slot, g.entrySize), 0) << "record slot " << m;
            ++record;
        }
        EXPECT_EQ(record, list.recordCount(item));
        ++item;
    }
    EXPECT_EQ(item, list.count());
}

// Progress (1, total) ... (total, total) for each phase in turn, each step
// with its phase.
void expectPhases(const Recorder& rec, const std::vector<std::pair<gloss::ReadPhase, int>>& phases) {
    std::size_t at = 0;
    for (const auto& [phase, total] : phases) {
        for (int k = 1; k <= total; ++k, ++at) {
            ASSERT_LT(at, rec.progress.size());
            if (rec.progress[at] != std::pair(k, total) || rec.phases[at] != int(phase)) {
                ADD_FAILURE() << "step " << at << " reported (" << rec.progress[at].first << ", "
                              << rec.progress[at].second << ") in phase " << rec.phases[at];
                return;
            }
        }
    }
    EXPECT_EQ(at, rec.progress.size());
}

constexpr auto kSlots = gloss::ReadPhase::Slots;
constexpr auto kRecords = gloss::ReadPhase::Records;
constexpr auto kBlocks = gloss::ReadPhase::Blocks;

struct ReadCase {
    const char* name;
    std::string version;
    gloss::Capacity capacity;  // answered by the simulator
    gloss::sim::GeneratedContents contents;
    gloss::MemoryReadOrder order;
    std::vector<std::pair<gloss::ReadPhase, int>> phases;  // blocks asked in each
};

class MemoryReadTest : public SimLinkTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MemoryReadTest, ReadReportsEachBlockOnceAndListsTheStandards) {
    const ReadCase& c = GetParam();
    auto options = simOptions(c.version);
    options.capacityGiven = true;
    options.instrument.capacity = c.capacity;
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = c.contents;
    gloss::LinkPolicy policy = gloss::LinkPolicy::lumetra();
    policy.memoryRead = c.order;
    startSim(options, policy);
    connectUsb();
    const auto requestsBefore = sim->stats().requests;

    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    EXPECT_TRUE(link->isReading());
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1; }));
    EXPECT_FALSE(link->isReading());
    expectPhases(rec, c.phases);
    int blocks = 0;
    for (const auto& phase : c.phases) blocks += phase.second;
    EXPECT_EQ(sim->stats().requests - requestsBefore, std::uint64_t(blocks)) << "each block asked once";
    ASSERT_TRUE(link->geometry().has_value());
    EXPECT_EQ(link->standards().count(), int(c.contents.standards));
    expectListMatchesImage(link->standards(), sim->image(), *link->geometry());
    EXPECT_EQ(rec.closed, 0);
}

constexpr auto kShort = gloss::MemoryReadOrder::FlaggedSlotsOnly;
constexpr auto kEvery = gloss::MemoryReadOrder::EveryBlock;

INSTANTIATE_TEST_SUITE_P(
    Generations, MemoryReadTest,
    ::testing::Values(
        ReadCase{"V6", "V6.01", {29, 30}, {5, 30, 7, false}, kShort, {{kSlots, 29}, {kRecords, 5 * 31}}},
        ReadCase{"V7", "V7.10", {100, 100}, {12, 4, 8, false}, kShort, {{kSlots, 100}, {kRecords, 12 * 127}}},
        ReadCase{"V8", "V8.00", {20, 40}, {6, 40, 9, false}, kShort, {{kSlots, 20}, {kRecords, 6 * 127}}},
        ReadCase{"V6EveryBlock", "V6.01", {29, 30}, {5, 30, 7, false}, kEvery, {{kBlocks, 928}}},
        ReadCase{"V7EveryBlock", "V7.10", {100, 100}, {12, 4, 8, false}, kEvery, {{kBlocks, 12800}}},
        ReadCase{"V8EveryBlock", "V8.00", {20, 40}, {6, 40, 9, false}, kEvery, {{kBlocks, 2560}}}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// Seven stray bytes on the line just before the answer of block 1,100 (a USB
// adapter at plug-in; slot 8, read in the second phase): the answer after
// them is found, no block is asked twice and the link stays.
TEST_F(SimLinkTest, StrayBytesBeforeABlockAnswerCostNothing) {
    auto options = simOptions("V7.10");
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {12, 4, 8, false};
    startSim(options);
    connectUsb();
    control("fault noise 00,AA,13,FF,55,AA,01 at block 1100");
    const auto requestsBefore = sim->stats().requests;
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1 || rec.closed > 0; }));
    ASSERT_EQ(rec.readDone, 1);
    EXPECT_EQ(sim->stats().requests - requestsBefore, 100u + 12 * 127) << "each block asked once";
    expectListMatchesImage(link->standards(), sim->image(), *link->geometry());
    EXPECT_EQ(rec.closed, 0);
    EXPECT_TRUE(link->isLinked());
}

// A block answer lost, spoilt or carrying another block's index: that block
// is asked for again once and the read completes without the user.
TEST_F(SimLinkTest, LostBlockAnswerIsAskedForAgain) {
    for (const char* fault :
         {"drop at block 0", "drop at block 1100", "index at block 1100", "tail at block 256"}) {
        SCOPED_TRACE(fault);
        auto options = simOptions("V7.10");
        options.memory = gloss::sim::MemorySource::Generated;
        options.generate = {12, 4, 8, false};
        startSim(options);
        connectUsb();
        control(std::string("fault ") + fault);
        const auto requestsBefore = sim->stats().requests;
        ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1 || rec.closed > 0; }));
        ASSERT_EQ(rec.readDone, 1);
        EXPECT_EQ(sim->stats().requests - requestsBefore, 100u + 12 * 127 + 1);
        expectListMatchesImage(link->standards(), sim->image(), *link->geometry());
        EXPECT_EQ(rec.askingAgain, (std::vector<bool>{true, false}));
        EXPECT_EQ(rec.closed, 0);
        TearDown();
    }
}

namespace {

// The non-blocking descriptors of this process open on the terminal at
// `path`: the link's port (the simulator keeps one of its own, blocking).
std::vector<int> nonBlockingDescriptorsOn(const std::string& path) {
    std::vector<int> found;
    struct stat terminal {};
    if (::stat(path.c_str(), &terminal) != 0)
        return found;
    DIR* fds = ::opendir("/proc/self/fd");
    while (const dirent* entry = fds ? ::readdir(fds) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        struct stat open {};
        if (fd > 2 && fd != ::dirfd(fds) && ::fstat(fd, &open) == 0 && S_ISCHR(open.st_mode) &&
            open.st_rdev == terminal.st_rdev && (::fcntl(fd, F_GETFL) & O_NONBLOCK))
            found.push_back(fd);
    }
    if (fds)
        ::closedir(fds);
    return found;
}

}  // namespace

// The simulator answers at once: the read's answers are served in bursts in
// the port's handler, far fewer passes of the event loop than blocks, yet the
// loop has its turns during the read. An answer lost in a burst is asked for
// again after the silence, as one lost between passes of the loop, and every
// answer served in a burst counts as one: nothing else is asked again. The
// bursts wait with blocking reads; the event loop always finds the port
// non-blocking and with the terminal's settings it had.
TEST_F(SimLinkTest, QuickLinkIsReadInBurstsThatLeaveTheEventLoopItsTurns) {
    for (const char* fault : {"", "drop at block 6000"}) {
        SCOPED_TRACE(fault);
        const bool dropped = *fault != '\0';
        linkQuickV7ForAFullRead();
        if (dropped)
            control(std::string("fault ") + fault);
        const std::vector<int> port = nonBlockingDescriptorsOn(sim->slavePath());
        ASSERT_EQ(port.size(), 1u);
        termios settings{};
        ASSERT_EQ(::tcgetattr(port[0], &settings), 0);
        int passesDuringRead = 0;
        int portLeftBlocking = 0;
        const auto counting =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
                if (!link->isReading())
                    return;
                ++passesDuringRead;
                termios now{};
                if (!(::fcntl(port[0], F_GETFL) & O_NONBLOCK) || ::tcgetattr(port[0], &now) != 0 ||
                    now.c_cc[VMIN] != settings.c_cc[VMIN] || now.c_cc[VTIME] != settings.c_cc[VTIME])
                    ++portLeftBlocking;
            });
        const auto requestsBefore = sim->stats().requests;
        ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1 || rec.closed > 0; }));
        QObject::disconnect(counting);
        ASSERT_EQ(rec.readDone, 1);
        expectPhases(rec, {{kBlocks, 12800}});
        expectListMatchesImage(link->standards(), sim->image(), *link->geometry());
        EXPECT_EQ(sim->stats().requests - requestsBefore, 12800u + (dropped ? 1 : 0));
        const std::vector<bool> askedAgain = dropped ? std::vector{true, false} : std::vector<bool>{};
        EXPECT_EQ(rec.askingAgain, askedAgain);
        EXPECT_EQ(rec.closed, 0);
        EXPECT_LT(passesDuringRead, 12800 / 2);
        EXPECT_GE(passesDuringRead, 5) << "the event loop waited for the whole read";
        EXPECT_EQ(portLeftBlocking, 0);
        TearDown();
    }
}

// A timer of the user-interface thread (here the one that presses Cancel)
// fires in time in the middle of a quick read, not after a long run of its
// answers: the read stops there, the answer on the line is dropped and the
// link stays.
TEST_F(SimLinkTest, QuickReadIsCancelledFromTheEventLoop) {
    linkQuickV7ForAFullRead();
    int cancelled = 0;
    QObject::connect(link.get(), &lumetra::InstrumentLink::readCancelled, [&] { ++cancelled; });
    QTimer cancel;
    cancel.setSingleShot(true);
    cancel.setTimerType(Qt::PreciseTimer);
    QObject::connect(&cancel, &QTimer::timeout, [&] { link->cancelMemoryRead(); });
    const auto requestsBefore = sim->stats().requests;
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    cancel.start(20);  // a full read over the quickest line takes far longer
    ASSERT_TRUE(waitUntil([&] { return cancelled > 0 || rec.readDone > 0; }));
    ASSERT_EQ(cancelled, 1);
    EXPECT_FALSE(link->isReading());
    ASSERT_FALSE(rec.progress.empty());
    const int answered = rec.progress.back().first;
    EXPECT_LT(answered, 12800 / 2) << "the read held up the event loop";

    expectCancelledReadLeftTheLinkAsking(requestsBefore, answered);
}

TEST_F(SimLinkTest, ReadNeedsAVersionThatNamesTheGeneration) {
    startSim(simOptions("V6.01"));
    ASSERT_EQ(link->connectPort(simPort()), 1);
    // The version request is on its way; the link still holds "v6.0".
    EXPECT_EQ(link->startMemoryRead(), lumetra::LINK_NO_GEOMETRY);
    EXPECT_FALSE(link->isReading());
    awaitConnectSequence();
    EXPECT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1; }));
}

TEST_F(SimLinkTest, SecondReadWhileOneRunsDoesNothing) {
    startSim(simOptions("V6.01"));
    connectUsb();
    const auto requestsBefore = sim->stats().requests;
    QObject::connect(link.get(), &lumetra::InstrumentLink::readProgress, [&](int received, int) {
        if (received == 10) {
            EXPECT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
        }
    });
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    EXPECT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1; }));
    expectPhases(rec, {{kSlots, 29}});  // an empty memory: the slot heads only
    EXPECT_EQ(sim->stats().requests - requestsBefore, 29u);
}

// The cable pulled in the middle of a read: the link closes, the standards of
// the previous read stay, and the next read starts again at block 0.
TEST_F(SimLinkTest, UnplugDuringAReadClosesTheLinkAndTheNextReadStartsAtBlockZero) {
    auto options = simOptions("V6.01");
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {4, 2, 3, false};
    startSim(options);
    connectUsb();
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1; }));
    ASSERT_EQ(link->standards().count(), 4);

    rec.progress.clear();
    rec.phases.clear();
    control("fault unplug at block 100");  // slot 3's fifth block
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.closed == 1; }));
    EXPECT_FALSE(link->isReading());
    EXPECT_EQ(link->linkState(), 0);
    EXPECT_FALSE(link->isPortOpen());
    ASSERT_FALSE(rec.progress.empty());
    EXPECT_EQ(rec.progress.back(), std::pair(3 * 31 + 3, 4 * 31)) << "slots 0-2 whole, 3 blocks of slot 3";
    EXPECT_EQ(link->standards().count(), 4) << "the previous read's list stays";
    EXPECT_EQ(rec.readDone, 1);

    const std::string reply = control("plug");
    ASSERT_EQ(link->connectPort(simPort()), 1);
    awaitConnectSequence();
    rec.progress.clear();
    rec.phases.clear();
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 2; }));
    expectPhases(rec, {{kSlots, 29}, {kRecords, 4 * 31}});
    expectListMatchesImage(link->standards(), sim->image(), *link->geometry());
}

// Cancel in the middle of a paced read: readCancelled without readDone, the
// request on the line is the last block asked, its late answer is ignored,
// the link stays up, and the next read starts at block 0 and completes.
TEST_F(SimLinkTest, CancelledReadKeepsTheLinkAndTheNextReadCompletes) {
    auto options = simOptions("V6.01");
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {4, 2, 3, false};
    startSim(options);
    connectUsb();
    int cancelled = 0;
    QObject::connect(link.get(), &lumetra::InstrumentLink::readCancelled, [&] { ++cancelled; });
    control("fault baud 9600");
    const auto requestsBefore = sim->stats().requests;
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.progress.size() >= 3; }));
    link->cancelMemoryRead();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(link->isReading());
    const int answered = rec.progress.back().first;  // every block handled is reported before readCancelled
    link->cancelMemoryRead();
    EXPECT_EQ(cancelled, 1) << "nothing left to cancel";

    control("clear faults");
    expectCancelledReadLeftTheLinkAsking(requestsBefore, answered);
    EXPECT_TRUE(link->isLinked());

    rec.progress.clear();
    rec.phases.clear();
    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1; }));
    expectPhases(rec, {{kSlots, 29}, {kRecords, 4 * 31}});
    expectListMatchesImage(link->standards(), sim->image(), *link->geometry());
}

}  // namespace
