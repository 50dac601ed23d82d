/*
 * Reads and rewrites the OLE2 compound file around an Excel 97-2003 workbook entirely in memory
 * through libgsf. openCompound wraps the caller's bytes as a compound-file reader.
 * readWorkbookStream picks the root "Workbook" stream out of that reader. replaceWorkbookStream
 * walks the tree with copyStorage, writing the new workbook in place of that stream and copying
 * every other stream, storage and class id as read. makeCompoundFile builds a file that holds only
 * the workbook stream. Both writers go through writeStream, which pads short workbook streams, and
 * then finish, which closes the tree and copies the memory output into a vector.
 */
#include "export/compound_file.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace gloss::xls {
namespace {

// Deleter for the libgsf objects held in GPtr: it drops the one reference the owner holds, and
// skips a null pointer so that an empty GPtr can be destroyed.
struct GObjectUnref {
    void operator()(void* p) const {
        if (p != nullptr)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// gsf_init runs once per process, because the static's initializer runs only on the first call and
// C++ makes that run thread-safe. Both openCompound and makeCompoundFile call this before touching
// libgsf.
void initOnce() {
    static const bool done = [] {
        gsf_init();
        return true;
    }();
    (void)done;
}

// Excel reads a workbook stream of under 4,096 bytes from the small-block
// area badly; a short stream is padded with zeros after its last record.
constexpr std::size_t kLeastWorkbookStream = 4096;

// Names are matched without regard to ASCII case, so "WORKBOOK" also counts as the workbook
// stream; a null name never matches.
bool isWorkbookName(const char* name) {
    return name != nullptr && g_ascii_strcasecmp(name, "Workbook") == 0;
}

// Takes ownership of error and frees it; the fallback text is used when libgsf left no error or no
// message.
std::string errorText(GError* error, const char* fallback) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    if (error != nullptr)
        g_error_free(error);
    return text;
}

GPtr<GsfInfile> openCompound(std::span<const std::uint8_t> file, std::string& error) {
    initOnce();
    // FALSE: the memory input does not free the bytes, so file must outlive the returned reader.
    GPtr<GsfInput> input(gsf_input_memory_new(file.data(), gsf_off_t(file.size()), FALSE));
    GError* gerror = nullptr;
    GPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &gerror));
    if (!infile) {
        error = "The file is not an Excel 97-2003 workbook (" + errorText(gerror, "no compound file") + ").";
    }
    return infile;
}

// Refuses a negative size or one above kMaxCompoundFileBytes before reading anything. A
// zero-length stream gives an empty vector without calling gsf_input_read.
bool readAll(GsfInput* input, std::vector<std::uint8_t>& out) {
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || std::uint64_t(size) > kMaxCompoundFileBytes)
        return false;
    if (size == 0) {
        out.clear();
        return true;
    }
    // Without a buffer libgsf hands out its own (the file's bytes themselves
    // when the stream's blocks lie in order): one copy, nothing zero-filled.
    const guint8* data = gsf_input_read(input, std::size_t(size), nullptr);
    if (data == nullptr)
        return false;
    out.assign(data, data + size);
    return true;
}

// Creates a plain stream (FALSE: not a storage) under parent. A "Workbook" stream shorter than
// kLeastWorkbookStream is padded to exactly that size: a 1,000-byte workbook gets 3,096 zero bytes
// after it.
bool writeStream(GsfOutfile* parent, const char* name, std::span<const std::uint8_t> bytes) {
    GPtr<GsfOutput> child(gsf_outfile_new_child(parent, name, FALSE));
    if (!child)
        return false;
    bool ok = bytes.empty() || gsf_output_write(child.get(), bytes.size(), bytes.data());
    if (ok && bytes.size() < kLeastWorkbookStream && isWorkbookName(name)) {
        const std::vector<std::uint8_t> zeros(kLeastWorkbookStream - bytes.size(), 0);
        ok = gsf_output_write(child.get(), zeros.size(), zeros.data());
    }
    // The close is evaluated first, so the child is closed even when a write failed; both must
    // succeed.
    return gsf_output_close(child.get()) && ok;
}

// Copies the children of in to out, the workbook stream replaced.
bool copyStorage(GsfInfile* in, GsfOutfile* out, std::span<const std::uint8_t> workbook, bool root) {
    const int count = gsf_infile_num_children(in);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(in, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child || name == nullptr)
            return false;
        // A root entry named Workbook (in any case) is written from workbook instead of being
        // copied; a template without such an entry gives a copy without one.
        if (root && isWorkbookName(name)) {
            if (!writeStream(out, name, workbook))
                return false;
            continue;
        }
        // A storage reports a child count of zero or more, and a stream a negative one. A storage
        // is rebuilt with its class id and copied recursively with root false, so a "Workbook"
        // inside a storage is copied as it is.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            GPtr<GsfOutput> sub(gsf_outfile_new_child(out, name, TRUE));
            if (!sub)
                return false;
            std::uint8_t clsid[16];
            if (GSF_IS_INFILE_MSOLE(child.get()) &&
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(sub.get()), clsid);
            const bool copied = copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(sub.get()), workbook, false);
            // The sub-storage is closed before the result is checked, so it is closed on failure
            // too.
            if (!gsf_output_close(sub.get()) || !copied)
                return false;
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (!readAll(child.get(), bytes) || !writeStream(out, name, bytes))
            return false;
    }
    return true;
}

// Closes the outfile before checking ok, so the tree is finalised on either path; only after that
// close does the memory output hold the whole file, whose bytes are copied out before memory is
// released.
std::optional<std::vector<std::uint8_t>> finish(GsfOutput* memory, GsfOutfile* outfile, bool ok,
                                                std::string& error) {
    ok = gsf_output_close(GSF_OUTPUT(outfile)) && ok;
    if (!ok) {
        error = "The workbook could not be assembled.";
        return std::nullopt;
    }
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    const gsf_off_t size = gsf_output_size(memory);
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

// Returns the first root entry named Workbook; an entry of that name that is a storage, or whose
// bytes cannot be read, ends the search with an error.
std::optional<std::vector<std::uint8_t>> readWorkbookStream(std::span<const std::uint8_t> file,
                                                            std::string& error) {
    GPtr<GsfInfile> infile = openCompound(file, error);
    if (!infile)
        return std::nullopt;
    const int count = gsf_infile_num_children(infile.get());
    for (int i = 0; i < count; ++i) {
        if (!isWorkbookName(gsf_infile_name_by_index(infile.get(), i)))
            continue;
        GPtr<GsfInput> stream(gsf_infile_child_by_index(infile.get(), i));
        std::vector<std::uint8_t> bytes;
        if (!stream ||
            (GSF_IS_INFILE(stream.get()) && gsf_infile_num_children(GSF_INFILE(stream.get())) >= 0) ||
            !readAll(stream.get(), bytes)) {
            error = "The workbook stream cannot be read.";
            return std::nullopt;
        }
        return bytes;
    }
    error = "The file is not an Excel 97-2003 workbook (no Workbook stream).";
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> replaceWorkbookStream(std::span<const std::uint8_t> file,
                                                               std::span<const std::uint8_t> workbook,
                                                               std::string& error) {
    GPtr<GsfInfile> infile = openCompound(file, error);
    if (!infile)
        return std::nullopt;
    GPtr<GsfOutput> memory(gsf_output_memory_new());
    GPtr<GsfOutfile> outfile(gsf_outfile_msole_new(memory.get()));
    // The root class id is carried over, so the copy identifies itself as the template did.
    std::uint8_t clsid[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(infile.get()), clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile.get()), clsid);
    const bool ok = copyStorage(infile.get(), outfile.get(), workbook, true);
    return finish(memory.get(), outfile.get(), ok, error);
}

// The new root gets no class id, and writeStream pads the workbook stream as it does for a copy.
std::optional<std::vector<std::uint8_t>> makeCompoundFile(std::span<const std::uint8_t> workbook,
                                                          std::string& error) {
    initOnce();
    GPtr<GsfOutput> memory(gsf_output_memory_new());
    GPtr<GsfOutfile> outfile(gsf_outfile_msole_new(memory.get()));
    const bool ok = writeStream(outfile.get(), "Workbook", workbook);
    return finish(memory.get(), outfile.get(), ok, error);
}

}  // namespace gloss::xls
