// Feeds arbitrary byte streams, cut into arbitrary pieces, through the frame
// gatherer and the answer dispatcher of both policies, with a memory read and
// an upload running so block and upload answers reach their handlers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/link_core.h"

namespace {

struct NullTransport : gloss::LinkTransport {
    void writeFrame(const gloss::InstrumentFrame&) override {}
    void armAnswerTimeout() override {}
    void stopAnswerTimeout() override {}
};

gloss::InstrumentFrame versionAnswer(const char* text) {
    gloss::Payload p{};
    for (std::size_t i = 0; text[i] && i < p.size(); ++i) p[i] = std::uint8_t(text[i]);
    return gloss::buildFrame(gloss::CMD_QUERY, gloss::QUERY_VERSION, p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t control = data[0];
    const std::uint8_t pieceSeed = data[1];
    std::span<const std::uint8_t> stream(data + 2, size - 2);

    // One engine per policy for the whole run, reset for each input: a new
    // engine per input would allocate (and clear) its image every time.
    static NullTransport transport;
    static gloss::LinkListener listener;
    static gloss::LinkCore lumetra(gloss::LinkPolicy::lumetra(), transport, listener);
    static gloss::LinkCore nivora(gloss::LinkPolicy::nivora(), transport, listener);
    gloss::LinkCore& core = control & 1 ? nivora : lumetra;
    core.reset();
    core.linkOpened(control & 2 ? gloss::LINK_BLUETOOTH : gloss::LINK_USB);
    static const char* versions[] = {"V6", "V7", "V8", "v6.0"};
    core.feed(versionAnswer(versions[(control >> 2) & 3]).bytes);
    if ((control >> 2 & 3) == 2) {
        // A capacity answer from the input itself (any standards and records
        // counts, 2^20 + 1 and beyond included), before the read starts.
        gloss::Payload cap{};
        cap[3] = 3;  // 3 standards
        cap[7] = std::uint8_t(control >> 4 | 1);
        if (control & 0x80 && stream.size() >= 8) {
            std::copy_n(stream.begin(), 8, cap.begin());
            stream = stream.subspan(8);
        }
        core.feed(gloss::buildFrame(gloss::CMD_QUERY, gloss::QUERY_CAPACITY, cap).bytes);
    }

    // The host's list, built once: building it took a quarter of every input.
    static gloss::StandardList uploadList;
    for (int s = uploadList.count(); s < 3; ++s) {
        gloss::StandardEntry e;
        e.name = "F";
        uploadList.append(e.encode());
        uploadList.appendRecord(s, gloss::RecordEntry{}.encode());
    }
    if (control & 0x40)
        core.startRecordsUpload(uploadList.asPointerArray());
    else
        core.startStandardsUpload(uploadList.asPointerArray());
    core.startMemoryRead();

    // Answers must carry their checksum; with bit 7 of the piece seed the
    // input's aligned frames get theirs, so mutated payloads still reach the
    // handlers instead of only the gatherer's resynchronisation.
    if (pieceSeed & 0x80) {
        static std::vector<std::uint8_t> summed;
        summed.assign(stream.begin(), stream.end());
        for (std::size_t i = 0; i + gloss::kFrameSize <= summed.size(); i += gloss::kFrameSize) {
            const std::span<std::uint8_t, gloss::kFrameSize> window(summed.data() + i, gloss::kFrameSize);
            if (window[0] == gloss::kFrameHead)
                window[37] = gloss::frameChecksum(window);
        }
        stream = summed;
    }

    std::size_t at = 0;
    unsigned piece = pieceSeed;
    while (at < stream.size()) {
        const std::size_t n = std::min<std::size_t>(piece % 53 + 1, stream.size() - at);
        core.feed(stream.subspan(at, n));
        at += n;
        piece = piece * 1103515245u + 12345u;
        if ((piece >> 16) % 97 == 0)
            core.answerTimeoutExpired();
    }
    // Touch what a host reads afterwards.
    for (int i = 0; i < core.standards().count(); ++i) (void)core.standards().recordCount(i);
    core.reset();
    // A host may free its list once the engine is reset: the engine must not keep it.
    if (core.holdsUploadSource())
        __builtin_trap();
    return 0;
}
