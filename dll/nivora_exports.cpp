// The exported C interface: each NV_ function checks its arguments and calls
// into the process-wide Nivora state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dll/include/nivora.h"
#include "dll/nivora_link.h"
#include "dll/port_finder.h"
#include "protocol/link_messages.h"
#include "protocol/standard_list.h"

// The structs of the header are views of the engine's own items and lists:
// both must lay out the same on every architecture.
static_assert(sizeof(NV_StandardEntry) == 32 && sizeof(NV_RecordEntry) == 32);
// The layout checks below count on 4-byte unsigned int and float, so a target with other sizes
// fails to build here.
static_assert(sizeof(unsigned int) == 4 && sizeof(float) == 4);
namespace entry_at = gloss::entry_at;
// The header's field offsets must equal the engine's entry_at offsets, so a host reading a field
// through the struct reads the bytes the engine keeps there.
static_assert(offsetof(NV_StandardEntry, name) == entry_at::kName &&
              offsetof(NV_StandardEntry, gloss20) == entry_at::kGloss &&
              offsetof(NV_StandardEntry, tolerance) == entry_at::kTolerance &&
              offsetof(NV_StandardEntry, time) == entry_at::kStandardTime &&
              offsetof(NV_StandardEntry, tail) == entry_at::kStandardTail);
// In a record entry gloss85 sits 8 bytes past the gloss offset of a standard entry.
static_assert(offsetof(NV_RecordEntry, name) == entry_at::kName &&
              offsetof(NV_RecordEntry, gloss85) == entry_at::kGloss + 8 &&
              offsetof(NV_RecordEntry, time) == entry_at::kRecordTime &&
              offsetof(NV_RecordEntry, tail) == entry_at::kRecordTail);
// engineList and NV_GetStand reinterpret pointers between these types without copying, which holds
// only while sizes and offsets match.
static_assert(sizeof(NV_PointerArray) == sizeof(gloss::PointerArray));
static_assert(offsetof(NV_PointerArray, elements) == offsetof(gloss::PointerArray, elements));
static_assert(offsetof(NV_PointerArray, count) == offsetof(gloss::PointerArray, count));
static_assert(sizeof(NV_StandardItem) == sizeof(gloss::StandardItem));
static_assert(offsetof(NV_StandardItem, entry) == offsetof(gloss::StandardItem, entry));
static_assert(offsetof(NV_StandardItem, kind) == offsetof(gloss::StandardItem, kind));
static_assert(offsetof(NV_StandardItem, reserved1) == offsetof(gloss::StandardItem, reserved1));
static_assert(offsetof(NV_StandardItem, records) == offsetof(gloss::StandardItem, records));
// Asserted without a condition, so entry, kind and reserved1 sit at 4, 36 and 40 on 32- and 64-bit
// builds alike; only records and the size differ below.
static_assert(offsetof(NV_StandardItem, entry) == 4 && offsetof(NV_StandardItem, kind) == 36 &&
              offsetof(NV_StandardItem, reserved1) == 40);
// Pointer width, not the data model: 64-bit Windows (LLP64) lays these out as
// 64-bit Linux does.
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(NV_PointerArray, elements) == 8 && offsetof(NV_PointerArray, count) == 16 &&
              sizeof(NV_PointerArray) == 24);
static_assert(offsetof(NV_StandardItem, records) == 144 && sizeof(NV_StandardItem) == 152);
#else
// What 32-bit hosts (the existing Windows programs) pass and receive.
static_assert(offsetof(NV_PointerArray, elements) == 4 && offsetof(NV_PointerArray, count) == 8 &&
              sizeof(NV_PointerArray) == 12);
static_assert(offsetof(NV_StandardItem, records) == 140 && sizeof(NV_StandardItem) == 144);
#endif
// The message numbers in the header must be the engine's own, so a message the engine raises
// reaches the host under the number its header names.
static_assert(NV_MSG_READ_DONE == gloss::MSG_READ_DONE && NV_MSG_READ_PROGRESS == gloss::MSG_READ_PROGRESS &&
              NV_MSG_LINK_OPENED == gloss::MSG_LINK_OPENED && NV_MSG_LINK_CLOSED == gloss::MSG_LINK_CLOSED &&
              NV_MSG_MEASUREMENT == gloss::MSG_MEASUREMENT &&
              NV_MSG_IDENTIFICATION == gloss::MSG_IDENTIFICATION &&
              NV_MSG_UPLOAD_DONE == gloss::MSG_UPLOAD_DONE && NV_MSG_UPLOAD_ACK == gloss::MSG_UPLOAD_ACK &&
              NV_MSG_CALIBRATION == gloss::MSG_CALIBRATION &&
              NV_MSG_NEW_STANDARD_RESULT == gloss::MSG_NEW_STANDARD_RESULT);
// Likewise for the two link error codes the host can receive.
static_assert(NV_ERR_NO_GEOMETRY == gloss::LINK_NO_GEOMETRY &&
              NV_ERR_IMAGE_UNUSABLE == gloss::LINK_IMAGE_UNUSABLE);

using gloss::LinkCore;
using nivora::Nivora;

namespace {

// The host's list is read in place as the engine's type; a null list stays null.
const gloss::PointerArray* engineList(const NV_PointerArray* list) {
    return reinterpret_cast<const gloss::PointerArray*>(list);
}

}  // namespace

extern "C" {

// ---- link lifecycle ----

#if defined(_WIN32)
NV_API int NV_CALL NV_Init(HWND window) {
    return Nivora::instance().init(window);
}
NV_API int NV_CALL NV_Init_Bth(HWND window) {
    return Nivora::instance().initBluetooth(window);
}
#else
NV_API int NV_CALL NV_Init(const NV_HostWindow* window) {
    // A null window pointer becomes a value-initialized NV_HostWindow instead of being
    // dereferenced.
    return Nivora::instance().init(window ? *window : NV_HostWindow{});
}
NV_API int NV_CALL NV_Init_Bth(const NV_HostWindow* window) {
    return Nivora::instance().initBluetooth(window ? *window : NV_HostWindow{});
}
#endif
NV_API int NV_CALL NV_IsLinked(void) {
    return Nivora::instance().linkState();
}
NV_API int NV_CALL NV_Button_False(void) {
    // Answers the same link state as NV_IsLinked.
    return Nivora::instance().linkState();
}
NV_API int NV_CALL NV_Term(void) {
    return Nivora::instance().term();
}

// ---- measurement and instrument calls ----

NV_API int NV_CALL NV_GetNumber(void) {
    const int r = Nivora::instance().request([](LinkCore& core) {
        core.requestIdentification();
        return 0;
    });
    // request's -2 passes through; every other result collapses to -1.
    return r == -2 ? -2 : -1;  // -1 also after sending: the answer message tells
}

NV_API int NV_CALL NV_Test(void) {
    // The lambda reports 1 once the measurement request is made, where most calls here report 0.
    return Nivora::instance().request([](LinkCore& core) {
        core.requestMeasurement();
        return 1;
    });
}

NV_API int NV_CALL NV_Calibration(void) {
    return Nivora::instance().request([](LinkCore& core) {
        core.requestCalibration();
        return 0;
    });
}

// The int argument is ignored, as is the unnamed first argument of every call below that takes
// one.
NV_API int NV_CALL NV_GetMaxvSTD_RCD(int) {
    return Nivora::instance().request([](LinkCore& core) {
        core.requestCapacity();
        return 0;
    });
}

NV_API int NV_CALL nv_getmaxv8(void) {
    return NV_GetMaxvSTD_RCD(0);
}

NV_API int NV_CALL NV_Max_Stand_Record(int, int* maxStandards, int* maxRecords) {
    // Reads the capacity the engine holds now without asking the instrument; NV_GetMaxvSTD_RCD is
    // the call that asks. Null outputs are skipped and the result is always 0.
    const gloss::Capacity c = Nivora::instance().withEngine([](LinkCore& core) { return core.capacity(); });
    if (maxStandards)
        *maxStandards = int(c.standards);
    if (maxRecords)
        *maxRecords = int(c.recordsPerStandard);
    return 0;
}

NV_API int NV_CALL NV_Edition(int, char* buffer) {
    if (!buffer)
        return NV_ERR_ARGUMENT;
    Nivora::instance().withEngine([&](LinkCore& core) {
        const std::string& v = core.version();
        // At most 32 bytes plus a terminator, so the buffer needs 33: a 40-byte version yields its
        // first 32 bytes and '\0' at buffer[32]. The copy is made inside withEngine, so the
        // version is read while the engine is held.
        const std::size_t n = std::min<std::size_t>(v.size(), 32);
        std::memcpy(buffer, v.data(), n);
        buffer[n] = '\0';
        return 0;
    });
    return 0;
}

NV_API int NV_CALL NV_Model(void) {
    return Nivora::instance().vk300Visible() ? 1 : 0;
}

NV_API int NV_CALL NV_GetModel(int, char* buffer, int length) {
    if (!buffer)
        return -1;
    static const char kModel[] = "VKG-300";
    // A negative length writes nothing. The buffer is zeroed, then up to 7 bytes of the text
    // copied: length 16 gives "VKG-300" followed by zeros, length 7 gives the 7 characters with no
    // terminator, and length 4 gives "VKG-".
    const std::size_t n = std::size_t(std::max(length, 0));
    std::memset(buffer, 0, n);
    std::memcpy(buffer, kModel, std::min<std::size_t>(n, 7));
    return 0;
}

// ---- data transfer calls ----

NV_API int NV_CALL NV_NewStand(const void* entry) {
    if (!entry)
        return NV_ERR_ARGUMENT;
    return Nivora::instance().request([&](LinkCore& core) {
        // Exactly 28 bytes are read from entry, so the host must pass at least that many.
        core.sendNewStandard(std::span<const std::uint8_t, 28>(static_cast<const std::uint8_t*>(entry), 28));
        return 0;
    });
}

NV_API int NV_CALL NV_ExportData(void) {
    // The read's outcome comes later; here only startMemoryRead's own result is returned.
    return Nivora::instance().request([](LinkCore& core) { return core.startMemoryRead(); });
}

NV_API int NV_CALL NV_ImportData(const NV_PointerArray* list) {
    return Nivora::instance().request(
        [&](LinkCore& core) { return core.startStandardsUpload(engineList(list), 0); });
}

// Same upload as NV_ImportData with 1 instead of 0 as its second argument.
NV_API int NV_CALL NV_ImRortData(const NV_PointerArray* list) {
    return Nivora::instance().request(
        [&](LinkCore& core) { return core.startStandardsUpload(engineList(list), 1); });
}

NV_API int NV_CALL NV_ImportData1(const NV_PointerArray* list) {
    return Nivora::instance().request(
        [&](LinkCore& core) { return core.startRecordsUpload(engineList(list)); });
}

NV_API int NV_CALL NV_EnderDow(void) {
    return Nivora::instance().request([](LinkCore& core) {
        core.endStandardsUpload();
        return 0;
    });
}

NV_API int NV_CALL NV_EnderDow1(void) {
    return Nivora::instance().request([](LinkCore& core) {
        core.endRecordsUpload();
        return 0;
    });
}

NV_API int NV_CALL NV_Download(void) {
    // 1 while the engine has a standards upload running, else 0; NV_Download1 asks the same of
    // records.
    return Nivora::instance().withEngine([](LinkCore& core) { return core.standardsUploadActive() ? 1 : 0; });
}

NV_API int NV_CALL NV_Download1(void) {
    return Nivora::instance().withEngine([](LinkCore& core) { return core.recordsUploadActive() ? 1 : 0; });
}

// ---- the list of standards ----

NV_API int NV_CALL NV_GetStandCount(int, int* count) {
    // The count is written only when count is non-null; the call always returns 0.
    const int n = Nivora::instance().withEngine([](LinkCore& core) { return core.standards().count(); });
    if (count)
        *count = n;
    return 0;
}

NV_API int NV_CALL NV_GetStand(int, int index, NV_StandardItem** item) {
    return Nivora::instance().withEngine([&](LinkCore& core) {
        const gloss::StandardItem* found = nullptr;
        // item is set only when getStand returns 0, and then points at the engine's own item with
        // its const removed, not at a copy.
        const int r = core.standards().getStand(index, &found);
        if (r == 0 && item)
            *item = reinterpret_cast<NV_StandardItem*>(const_cast<gloss::StandardItem*>(found));
        return r;
    });
}

NV_API int NV_CALL NV_GetRecordCount(int, int index, int* count) {
    return Nivora::instance().withEngine([&](LinkCore& core) {
        int n = 0;
        // count is written even when getRecordCount fails, with whatever it left in n, 0 if
        // untouched.
        const int r = core.standards().getRecordCount(index, &n);
        if (count)
            *count = n;
        return r;
    });
}

NV_API int NV_CALL NV_GetRecord(int, int standard, int record, NV_RecordEntry** entry) {
    return Nivora::instance().withEngine([&](LinkCore& core) {
        const std::uint8_t* found = nullptr;
        const int r = core.standards().getRecord(standard, record, &found);
        // As with NV_GetStand, the pointer is the engine's record bytes seen through
        // NV_RecordEntry, readable that way because of the offset checks above.
        if (r == 0 && entry)
            *entry = reinterpret_cast<NV_RecordEntry*>(const_cast<std::uint8_t*>(found));
        return r;
    });
}

NV_API int NV_CALL NV_DeleteStd(int, int index) {
    return Nivora::instance().withEngine(
        [&](LinkCore& core) { return core.standards().deleteStandard(index); });
}

NV_API int NV_CALL NV_DeleteRecord(int, int standard, int record) {
    return Nivora::instance().withEngine(
        [&](LinkCore& core) { return core.standards().deleteRecord(standard, record); });
}

// ---- placeholders ----

NV_API int NV_CALL NV_OpenVKG(void) {
    // Always 1, without touching Nivora's state.
    return 1;
}

NV_API int NV_CALL NV_DownFile(int, const char* text) {
    // A null text becomes an empty string; the call always returns 0.
    Nivora::instance().messageBox(nivora::hostText(text).c_str());
    return 0;
}

// ---- additions (the Linux library only; nivora.dll exports the 31 calls) ----
#if !defined(_WIN32)

NV_API int NV_CALL NV_SetPortName(const char* name) {
    // A null name is passed on as an empty string.
    Nivora::instance().setPortName(name ? name : "");
    return 0;
}

NV_API int NV_CALL NV_SetBluetoothPorts(const char* names) {
    Nivora::instance().setBluetoothPorts(names ? names : "");
    return 0;
}

NV_API int NV_CALL NV_SetBluetoothConnector(NV_BluetoothConnector connect, void* context) {
    // Stored for connectPairedMeter; a null connector brings back its built-in RFCOMM connect.
    nivora::setMeterConnector(connect, context);
    return 0;
}

NV_API int NV_CALL NV_StartRerequestTimer(int intervalMs) {
    // Zero or negative intervals are refused before they reach the engine.
    if (intervalMs <= 0)
        return NV_ERR_ARGUMENT;
    Nivora::instance().startRerequest(intervalMs);
    return 0;
}

NV_API int NV_CALL NV_StopRerequestTimer(void) {
    Nivora::instance().stopRerequest();
    return 0;
}

NV_API int NV_CALL NV_SetAnswerTimeout(int milliseconds) {
    // Unlike the rerequest interval, the timeout is passed on without a range check.
    Nivora::instance().setAnswerTimeout(milliseconds);
    return 0;
}

#endif  // !_WIN32

}  // extern "C"
