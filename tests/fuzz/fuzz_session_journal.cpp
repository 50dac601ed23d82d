// Replays arbitrary bytes as a session journal, then checks that the restored
// document journals and replays back to the same rows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "measure/session_journal.h"

namespace {

// The path is per process (TMPDIR or /tmp plus the pid), so fuzzing processes running side by side
// do not share one file.
std::string scratchPath() {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/fuzz_session_journal." +
           std::to_string(::getpid());
}

}  // namespace

// Only inputs from which a session is found go on to the write-back check; the rest return at
// once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gloss::TestDocument restored;
    const gloss::RestoredSession session = gloss::readSessionJournal(std::span(data, size), restored);
    if (!session.found) {
        return 0;
    }
    // The path is computed once per process and reused for every input.
    static const std::string path = scratchPath();
    gloss::SessionJournal journal(path, false);
    // The restored document is journalled afresh. If begin fails, the input is dropped without a
    // check.
    if (!journal.begin(restored, session.sourcePath)) {
        return 0;
    }
    // The file is read back before end() is called on the journal.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    journal.end();
    gloss::TestDocument again;
    const gloss::RestoredSession second = gloss::readSessionJournal(bytes, again);
    // The second replay must be complete and match the first in source path and row count. Any
    // difference aborts.
    if (!second.complete || second.sourcePath != session.sourcePath || again.count() != restored.count()) {
        std::abort();
    }
    for (int row = 0; row < again.count(); ++row) {
        // Rows are compared one by one, so a sample that changes on the round trip aborts as well.
        if (again.sample(row) != restored.sample(row)) {
            std::abort();
        }
    }
    return 0;
}
