// Feeds arbitrary byte streams, cut into arbitrary pieces, through the frame
// gatherer and the answer dispatcher of both policies, with a memory read and
// an upload running so block and upload answers reach their handlers.
#include <cstddef>
#include <cstdint>
#include <span>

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

    NullTransport transport;
    gloss::LinkListener listener;
    gloss::LinkCore core(control & 1 ? gloss::LinkPolicy::nivora() : gloss::LinkPolicy::lumetra(), transport,
                         listener);
    core.linkOpened(control & 2 ? gloss::LINK_BLUETOOTH : gloss::LINK_USB);
    static const char* versions[] = {"V6", "V7", "V8", "v6.0"};
    core.feed(versionAnswer(versions[(control >> 2) & 3]).bytes);
    if ((control >> 2 & 3) == 2) {
        gloss::Payload cap{};
        cap[3] = 3;  // 3 standards
        cap[7] = std::uint8_t(control >> 4 | 1);
        core.feed(gloss::buildFrame(gloss::CMD_QUERY, gloss::QUERY_CAPACITY, cap).bytes);
    }

    gloss::StandardList uploadList;
    for (int s = 0; s < 3; ++s) {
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
    return 0;
}
