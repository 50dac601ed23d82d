#pragma once
// The host's list of standards, each with its owned list of records, built
// from a memory image or a test data file. Items keep a fixed C layout because
// Nivora hands them to its callers by pointer; the list owns all memory.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "protocol/geometry.h"
#include "protocol/records.h"

namespace gloss {

// A list of element pointers as hosts of Nivora pass them: the first word is
// not read, then the element array and its count.
struct PointerArray {
    void* reserved = nullptr;
    void** elements = nullptr;
    std::int32_t count = 0;
};

struct StandardItem {
    std::uint32_t reserved0 = 0;
    std::uint8_t entry[32] = {};  // StandardEntry copy (28 meaningful bytes in V6/V7)
    std::int32_t kind = 3;        // 1 when built for a vk300 instrument, else 3
    std::uint8_t reserved1[100] = {};
    PointerArray* records = nullptr;  // elements point to 32-byte RecordEntry copies
};

inline constexpr std::int32_t kKindVk300 = 1;
inline constexpr std::int32_t kKindDefault = 3;

// Reads an item's records defensively: hosts may hand in items of their own.
int recordCountOf(const StandardItem& item);
const std::uint8_t* recordOf(const StandardItem& item, int j);  // 32 bytes, or nullptr
// The same entries decoded.
StandardEntry standardOf(const StandardItem& item);
std::optional<RecordEntry> recordEntryOf(const StandardItem& item, int j);

struct ListBuildOptions {
    bool zeroNanSideAngles = false;  // Lumetra shows 0.0 for missing 20°/85° values
    std::int32_t kind = kKindDefault;
};

class StandardList {
public:
    StandardList();
    ~StandardList();
    StandardList(const StandardList&) = delete;
    StandardList& operator=(const StandardList&) = delete;

    int count() const { return int(nodes_.size()); }
    bool empty() const { return nodes_.empty(); }
    const StandardItem* item(int i) const;
    StandardItem* item(int i);
    int recordCount(int i) const;
    const std::uint8_t* record(int i, int j) const;
    // All items as a host list, e.g. as the source of an upload.
    const PointerArray* asPointerArray() const { return &array_; }

    void clear();
    StandardItem& append(const EntryBytes& entry, std::int32_t kind = kKindDefault);
    void appendRecord(int i, const EntryBytes& record);
    // Appends many records at once; appendRecord() is amortised constant time too.
    void appendRecords(int i, std::span<const EntryBytes> records);

    // Rebuilds from a complete image. Empty record slots get flag 0 written
    // into the image, as the instrument's own software does.
    void buildFromImage(std::span<std::uint8_t> image, const Geometry& geometry,
                        const ListBuildOptions& options);

    // Operations with the result codes both deliverables report.
    int getStand(int i, const StandardItem** out) const;          // 0; -1 empty or out of range
    int getRecordCount(int i, int* out) const;                    // 0; -1 (count 0) out of range
    int getRecord(int i, int j, const std::uint8_t** out) const;  // 0; -1 out of range
    int deleteStandard(int i);                                    // 0; -1 i<0; -2 i>=count
    int deleteRecord(int i, int j);  // 0; -1 i<0; -2 i>=count; -3 j<0; -4 j>=records

private:
    struct Node;
    void relinkItems();
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<void*> itemPointers_;
    PointerArray array_;
};

}  // namespace gloss
