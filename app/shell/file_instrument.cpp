#include "app/shell/file_instrument.h"

#include "measure/atomic_file.h"
#include "measure/test_data_file.h"

namespace lumetra {

// Reads the version and model text fields from a test file's first block without parsing any
// records.
FileInstrument instrumentOfFile(const QString& path) {
    FileInstrument f;
    const auto read = gloss::readWholeFile(path.toStdString(), gloss::kTestFileMaxBytes);
    // A file with fewer bytes than one block gives empty fields.
    if (read.bytes.size() < gloss::kTestFileBlockSize)
        return f;
    // A field ends at its first NUL, or else at its width.
    auto text = [&](std::size_t at, std::size_t width) {
        std::string s(reinterpret_cast<const char*>(read.bytes.data() + at), width);
        return s.substr(0, s.find('\0'));
    };
    f.version = text(0, 16);
    const auto layout = gloss::testFileLayoutOf(f.version);
    // V8 files hold the 8-byte model at offset 44, all others at 32.
    f.model = text(layout == gloss::TestFileLayout::V8 ? 44 : 32, 8);
    return f;
}

}  // namespace lumetra
