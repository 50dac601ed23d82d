/*
 * A Windows host program of nivora.dll for the tests: a real window with a
 * message loop, driven through the DLL's exports against the gloss meter
 * simulator, whose terminal is the COM port given (under Wine, a dosdevices
 * link). Built against nivora.h and the import library like any host.
 *
 * Usage: nivora_win_host SCENARIO COMPORT
 *   link     start, queries, measurement, identification, calibration, new
 *            standard, NV_Term (the window procedure is the host's again)
 *   read     a full memory read; prints the exchanges per second
 *   upload   standards with records (the simulator rejects frame 1 once) and
 *            standards without
 *   timeout  an unanswered request ends the link (the simulator drops it)
 *   arrival  no instrument at NV_Init; it appears, a device arrival links it;
 *            it goes, a device removal ends the link
 *   bluetooth the Bluetooth start without and with a port in the serial-port
 *            map (message boxes read and closed by a second thread), and
 *            NV_DownFile's message box
 *   exit     the process ends during a read without NV_Term (and must end)
 * The host plays the system's part too: it registers the instrument as USB
 * device 0483:5740 with its port (the registry SetupAPI reads) or removes it.
 *
 * Prints one line per failed check and "PASS scenario" at the end; the exit
 * status is the number of failed checks.
 */
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
/* windows.h first: dbt.h needs its types. */
#include <dbt.h>

#include "nivora.h"

/* What 32-bit hosts (the existing ones) and 64-bit hosts see of the layouts. */
#if defined(_WIN64)
_Static_assert(offsetof(NV_StandardItem, records) == 144 && sizeof(NV_StandardItem) == 152, "64-bit item");
_Static_assert(offsetof(NV_PointerArray, count) == 16, "64-bit list");
#else
_Static_assert(offsetof(NV_StandardItem, records) == 140 && sizeof(NV_StandardItem) == 144, "32-bit item");
_Static_assert(offsetof(NV_PointerArray, elements) == 4 && offsetof(NV_PointerArray, count) == 8,
               "32-bit list");
#endif
_Static_assert(offsetof(NV_StandardItem, kind) == 36 && sizeof(NV_StandardEntry) == 32, "entries");

/* ---- checks ------------------------------------------------------------ */

static int failures;

#define CHECK(condition) check((condition) != 0, #condition, __LINE__)
static void check(int ok, const char* what, int line) {
    if (!ok) {
        printf("FAIL line %d: %s\n", line, what);
        fflush(stdout);
        ++failures;
    }
}

/* ---- the host window ---------------------------------------------------- */

enum { FIRST_MESSAGE = NV_MSG_READ_DONE, MESSAGE_KINDS = NV_MSG_NEW_STANDARD_RESULT - NV_MSG_READ_DONE + 1 };
enum How { DIRECT = 1, SENT = 2, POSTED = 4 };

typedef struct Received {
    int count;
    int how;       /* every way it came, DIRECT | SENT | POSTED */
    WPARAM wParam; /* of the last one */
    LPARAM lParam;
    unsigned char data[32]; /* what the last one's pointer pointed to */
} Received;

static HWND window;
static Received received[MESSAGE_KINDS];
static int acks[64], ackCount;
static int timer888;
static int dispatchingPosted;

static Received* got(UINT message) {
    return &received[message - FIRST_MESSAGE];
}

static LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= FIRST_MESSAGE && message < FIRST_MESSAGE + MESSAGE_KINDS) {
        Received* r = got(message);
        ++r->count;
        /* Sent from another thread (the reader), posted (came through the
           message loop) or sent on this very thread (a direct call). */
        r->how |= InSendMessage() ? SENT : (dispatchingPosted ? POSTED : DIRECT);
        r->wParam = wParam;
        r->lParam = lParam;
        if (message == NV_MSG_MEASUREMENT)
            memcpy(r->data, (const void*)wParam, 12);
        if (message == NV_MSG_IDENTIFICATION)
            memcpy(r->data, (const void*)wParam, 32);
        if (message == NV_MSG_UPLOAD_ACK && ackCount < 64)
            acks[ackCount++] = *(const int*)lParam;
        return 0;
    }
    if (message == WM_TIMER && wParam == 888) {
        ++timer888; /* Nivora's timer, passed on after Nivora handled it */
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

/* Runs the message loop for at most `ms` milliseconds or until input was handled. */
static void pumpOnce(DWORD ms) {
    MSG msg;
    MsgWaitForMultipleObjectsEx(0, NULL, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        dispatchingPosted = msg.hwnd == window;
        DispatchMessageW(&msg);
        dispatchingPosted = 0;
    }
}

#define WAIT_UNTIL(condition, ms)                                       \
    do {                                                                \
        ULONGLONG until_ = GetTickCount64() + (ms);                     \
        while (!(condition) && GetTickCount64() < until_) pumpOnce(20); \
    } while (0)

static HWND createWindow(void) {
    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = hostProcedure;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"NivoraTestHost";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"NivoraTestHost", L"Nivora test host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                           NULL, NULL, wc.hInstance, NULL);
}

/* ---- the instrument as the system lists it ------------------------------ */

static const char deviceKey[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5740\\NIVTEST0001";

static void registerInstrument(const char* port) {
    static const char hardwareIds[] = "USB\\VID_0483&PID_5740&REV_0200\0USB\\VID_0483&PID_5740\0";
    static const char portsClass[] = "{4d36e978-e325-11ce-bfc1-08002be10318}";
    HKEY device, parameters;
    CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &device, NULL) ==
          ERROR_SUCCESS);
    RegSetValueExA(device, "HardwareID", 0, REG_MULTI_SZ, (const BYTE*)hardwareIds, sizeof hardwareIds);
    RegSetValueExA(device, "ClassGUID", 0, REG_SZ, (const BYTE*)portsClass, sizeof portsClass);
    RegSetValueExA(device, "Class", 0, REG_SZ, (const BYTE*)"Ports", 6);
    CHECK(RegCreateKeyExA(device, "Device Parameters", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &parameters, NULL) ==
          ERROR_SUCCESS);
    RegSetValueExA(parameters, "PortName", 0, REG_SZ, (const BYTE*)port, (DWORD)strlen(port) + 1);
    RegCloseKey(parameters);
    RegCloseKey(device);
}

static void unregisterInstrument(void) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, deviceKey);
}

/* ---- scenarios ---------------------------------------------------------- */

static int linkUsb(void) {
    const int opened = got(NV_MSG_LINK_OPENED)->count;
    CHECK(NV_Init(window) == 0);
    CHECK(got(NV_MSG_LINK_OPENED)->count == opened + 1); /* handled before NV_Init returned */
    CHECK(got(NV_MSG_LINK_OPENED)->lParam == NV_LINK_USB);
    CHECK(NV_IsLinked() == NV_LINK_USB);
    return NV_IsLinked() == NV_LINK_USB;
}

static void measure(void) {
    const int before = got(NV_MSG_MEASUREMENT)->count;
    CHECK(NV_Test() == 1);
    WAIT_UNTIL(got(NV_MSG_MEASUREMENT)->count > before, 15000);
    CHECK(got(NV_MSG_MEASUREMENT)->count == before + 1);
}

static float floatAt(const unsigned char* data, int index) {
    float f;
    memcpy(&f, data + 4 * index, 4);
    return f;
}

static void scenarioLink(void) {
    char text[33];
    int standards = -1, records = -1;
    NV_StandardEntry entry;
    memset(text, 'x', sizeof text);
    CHECK(NV_Edition(0, text) == 0 && strcmp(text, "v6.0") == 0);
    CHECK(NV_Test() == NV_ERR_NO_CONNECTION);
    if (!linkUsb())
        return;
    CHECK((got(NV_MSG_LINK_OPENED)->how & DIRECT) != 0);
    CHECK((WNDPROC)GetWindowLongPtrW(window, GWLP_WNDPROC) != hostProcedure); /* subclassed */

    measure();
    {
        const Received* m = got(NV_MSG_MEASUREMENT);
        CHECK(m->how == SENT);
        CHECK(fabsf(floatAt(m->data, 0) - 12.3f) < 1e-4f);
        CHECK(fabsf(floatAt(m->data, 1) - 250.0f) < 1e-4f);
        CHECK(fabsf(floatAt(m->data, 2) + 0.5f) < 1e-4f);
        CHECK(m->lParam == 0);
    }
    CHECK(NV_Edition(0, text) == 0 && strcmp(text, "V7.10") == 0);
    CHECK(NV_Max_Stand_Record(0, &standards, &records) == 0 && standards == 100 && records == 100);

    CHECK(NV_GetNumber() == -1);
    WAIT_UNTIL(got(NV_MSG_IDENTIFICATION)->count == 1, 15000);
    CHECK(got(NV_MSG_IDENTIFICATION)->how == SENT);
    CHECK(memcmp(got(NV_MSG_IDENTIFICATION)->data, "TR-380", 7) == 0);
    CHECK(NV_Model() == 0);

    CHECK(NV_Calibration() == 0);
    WAIT_UNTIL(got(NV_MSG_CALIBRATION)->count == 1, 15000);
    CHECK(got(NV_MSG_CALIBRATION)->how == SENT);

    memset(&entry, 0, sizeof entry);
    entry.valid = 1;
    strcpy(entry.name, "NEW1");
    entry.gloss60 = 55.5f;
    CHECK(NV_NewStand(&entry) == 0);
    WAIT_UNTIL(got(NV_MSG_NEW_STANDARD_RESULT)->count == 1, 15000);
    CHECK(got(NV_MSG_NEW_STANDARD_RESULT)->how == POSTED);
    CHECK(got(NV_MSG_NEW_STANDARD_RESULT)->lParam == 4); /* success */

    memset(text, 'x', sizeof text);
    CHECK(NV_GetModel(0, text, 16) == 0 && strcmp(text, "VKG-300") == 0 && text[15] == 0);
    CHECK(NV_GetModel(0, NULL, 3) == -1);
    CHECK(NV_OpenVKG() == 1);

    CHECK(NV_Term() == 0);
    CHECK(NV_Test() == NV_ERR_NO_CONNECTION);
    CHECK(NV_IsLinked() == NV_LINK_NONE);
    CHECK((WNDPROC)GetWindowLongPtrW(window, GWLP_WNDPROC) == hostProcedure); /* the hook is gone */
}

static void scenarioRead(void) {
    LARGE_INTEGER frequency, start, end;
    int count = -1, k;
    const Received* progress = got(NV_MSG_READ_PROGRESS);
    if (!linkUsb())
        return;
    measure(); /* answers come in order: the version answer is in */
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    CHECK(NV_ExportData() == 0);
    CHECK(NV_ExportData() == 0); /* running: nothing more is sent */
    WAIT_UNTIL(got(NV_MSG_READ_DONE)->count == 1, 900000);
    QueryPerformanceCounter(&end);
    CHECK(got(NV_MSG_READ_DONE)->how == SENT);
    /* Progress messages are posted: some may still be queued. */
    WAIT_UNTIL(progress->count == 12800, 10000);
    CHECK(progress->count == 12800);
    CHECK(progress->how == POSTED);
    CHECK(progress->wParam == 12800 && progress->lParam == 12800);
    printf("exchanges per second: %.1f (12800 in %.2f s)\n",
           12800.0 * (double)frequency.QuadPart / (double)(end.QuadPart - start.QuadPart),
           (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart);

    CHECK(NV_GetStandCount(0, &count) == 0 && count == 3);
    for (k = 0; k < 3; ++k) {
        NV_StandardItem* item = NULL;
        NV_RecordEntry* record = NULL;
        int records = -1;
        CHECK(NV_GetStand(0, k, &item) == 0 && item && item->entry.valid == 1 && item->kind == 3);
        CHECK(NV_GetRecordCount(0, k, &records) == 0 && records == 2);
        CHECK(item && item->records && item->records->count == 2);
        CHECK(NV_GetRecord(0, k, 1, &record) == 0 && record && record->valid == 1);
    }
    CHECK(NV_GetStand(0, 3, NULL) == -1);
    CHECK(NV_DeleteRecord(0, 0, 0) == 0);
    CHECK(NV_GetRecordCount(0, 0, &count) == 0 && count == 1);
    CHECK(NV_DeleteStd(0, 0) == 0);
    CHECK(NV_GetStandCount(0, &count) == 0 && count == 2);
    CHECK(NV_DeleteStd(0, 2) == -2 && NV_DeleteRecord(0, 0, 5) == -4);
    CHECK(NV_Term() == 0);
}

/* A host list of standards, each with `records` records, as a host builds it. */
typedef struct HostStandard {
    NV_StandardItem item;
    NV_PointerArray recordList;
    NV_RecordEntry records[4];
    void* recordPointers[4];
} HostStandard;

static void makeStandard(HostStandard* s, const char* name, float gloss, int records) {
    int k;
    memset(s, 0, sizeof *s);
    s->item.entry.valid = 1;
    strcpy(s->item.entry.name, name);
    s->item.entry.gloss20 = s->item.entry.gloss60 = s->item.entry.gloss85 = gloss;
    s->item.entry.tolerance = 2.0f;
    s->item.kind = 3;
    for (k = 0; k < records; ++k) {
        s->records[k].valid = 1;
        sprintf(s->records[k].name, "R%d", k + 1);
        s->records[k].gloss60 = gloss + (float)k;
        s->recordPointers[k] = &s->records[k];
    }
    s->recordList.elements = s->recordPointers;
    s->recordList.count = records;
    s->item.records = &s->recordList;
}

static void scenarioUpload(void) {
    HostStandard a, s0, s1;
    void *withRecords[1], *without[2];
    NV_PointerArray list;
    if (!linkUsb())
        return;
    measure();

    /* One standard with two records; the simulator rejects frame 1 once. */
    makeStandard(&a, "A", 40.0f, 2);
    withRecords[0] = &a.item;
    memset(&list, 0, sizeof list);
    list.elements = withRecords;
    list.count = 1;
    CHECK(NV_ImportData1(&list) == 0);
    WAIT_UNTIL(got(NV_MSG_UPLOAD_DONE)->count == 1, 30000);
    CHECK(got(NV_MSG_UPLOAD_DONE)->count == 1 && got(NV_MSG_UPLOAD_DONE)->how == SENT);
    CHECK(ackCount == 3 && acks[0] == 0 && acks[1] == 1 && acks[2] == 2);
    CHECK(got(NV_MSG_UPLOAD_ACK)->how == SENT);
    CHECK(NV_Download1() == 0);

    /* Two standards without records. */
    makeStandard(&s0, "S0", 10.0f, 0);
    makeStandard(&s1, "S1", 20.0f, 0);
    without[0] = &s0.item;
    without[1] = &s1.item;
    list.elements = without;
    list.count = 2;
    ackCount = 0;
    CHECK(NV_ImportData(&list) == 0);
    WAIT_UNTIL(got(NV_MSG_UPLOAD_DONE)->count == 2, 30000);
    CHECK(got(NV_MSG_UPLOAD_DONE)->count == 2);
    CHECK(ackCount == 2 && acks[0] == 0 && acks[1] == 1);
    CHECK(NV_Download() == 0);
    CHECK(NV_Term() == 0);
}

static void scenarioTimeout(void) {
    if (!linkUsb())
        return;
    CHECK(NV_Test() == 1); /* the simulator drops this request */
    WAIT_UNTIL(got(NV_MSG_LINK_CLOSED)->count == 1, 30000);
    CHECK(got(NV_MSG_LINK_CLOSED)->count == 1);
    CHECK(got(NV_MSG_LINK_CLOSED)->how == POSTED);
    CHECK(got(NV_MSG_MEASUREMENT)->count == 0);
    CHECK(timer888 >= 1); /* the host's procedure saw the timer after Nivora */
    CHECK(NV_IsLinked() == NV_LINK_NONE);
    /* The port stays open: requests still go out and are answered. */
    measure();
    CHECK(NV_IsLinked() == NV_LINK_NONE);
    CHECK(NV_Term() == 0);
    CHECK(NV_Test() == NV_ERR_NO_CONNECTION);
}

/* The process ends without NV_Term while a read runs: it must still end. */
static void scenarioExit(void) {
    if (!linkUsb())
        return;
    measure(); /* answers come in order: the version answer is in */
    CHECK(NV_ExportData() == 0);
    WAIT_UNTIL(got(NV_MSG_READ_PROGRESS)->count >= 20, 15000);
    CHECK(got(NV_MSG_READ_PROGRESS)->count >= 20);
}

static void scenarioArrival(const char* port) {
    DEV_BROADCAST_HDR header;
    unregisterInstrument();
    CHECK(NV_Init(window) == 0);
    CHECK(got(NV_MSG_LINK_OPENED)->count == 0);
    CHECK(NV_IsLinked() == NV_LINK_NONE);
    CHECK(NV_Test() == NV_ERR_NO_CONNECTION);
    /* A device arrives that is not the instrument: still nothing. */
    memset(&header, 0, sizeof header);
    header.dbch_size = sizeof header;
    header.dbch_devicetype = DBT_DEVTYP_PORT;
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, (LPARAM)&header);
    WAIT_UNTIL(0, 1500);
    CHECK(NV_IsLinked() == NV_LINK_NONE && NV_Test() == NV_ERR_NO_CONNECTION);
    /* The instrument is plugged in. */
    registerInstrument(port);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, (LPARAM)&header);
    WAIT_UNTIL(got(NV_MSG_LINK_OPENED)->count == 1, 15000);
    CHECK(got(NV_MSG_LINK_OPENED)->count == 1);
    CHECK(got(NV_MSG_LINK_OPENED)->how == POSTED && got(NV_MSG_LINK_OPENED)->lParam == NV_LINK_USB);
    CHECK(NV_IsLinked() == NV_LINK_USB);
    measure();
    /* Another USB device goes: the instrument is still there. */
    {
        DEV_BROADCAST_DEVICEINTERFACE_W usb;
        static const GUID usbDevices = {
            0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
        memset(&usb, 0, sizeof usb);
        usb.dbcc_size = sizeof usb;
        usb.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        usb.dbcc_classguid = usbDevices;
        SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, (LPARAM)&usb);
        WAIT_UNTIL(0, 1500);
        CHECK(NV_IsLinked() == NV_LINK_USB && got(NV_MSG_LINK_CLOSED)->count == 0);
        /* The instrument is unplugged: the link ends and the connection goes. */
        unregisterInstrument();
        SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, (LPARAM)&usb);
        WAIT_UNTIL(got(NV_MSG_LINK_CLOSED)->count == 1, 15000);
        CHECK(got(NV_MSG_LINK_CLOSED)->count == 1 && got(NV_MSG_LINK_CLOSED)->how == POSTED);
        CHECK(NV_IsLinked() == NV_LINK_NONE);
        CHECK(NV_Test() == NV_ERR_NO_CONNECTION);
    }
    CHECK(NV_Term() == 0);
}

/* ---- message boxes: a second thread reads and closes Nivora's ---------- */

static char boxTexts[4][128];
static volatile LONG boxCount, stopBoxes;

static BOOL CALLBACK collectText(HWND child, LPARAM text) {
    wchar_t className[16], part[128];
    GetClassNameW(child, className, 16);
    if (lstrcmpiW(className, L"Static") == 0 && GetWindowTextW(child, part, 128) > 0)
        lstrcatW((wchar_t*)text, part);
    return TRUE;
}

static DWORD WINAPI closeBoxes(void* unused) {
    (void)unused;
    while (!stopBoxes) {
        HWND box = FindWindowW(L"#32770", L"Nivora");
        if (box) {
            wchar_t text[256] = L"";
            EnumChildWindows(box, collectText, (LPARAM)text);
            if (boxCount < 4)
                WideCharToMultiByte(CP_UTF8, 0, text, -1, boxTexts[boxCount], sizeof boxTexts[0], NULL, NULL);
            InterlockedIncrement(&boxCount);
            SendMessageW(box, WM_COMMAND, IDOK, 0);
            while (IsWindow(box)) Sleep(10);
        }
        Sleep(20);
    }
    return 0;
}

static void setBluetoothEntry(const char* port) {
    HKEY map;
    CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, NULL, REG_OPTION_VOLATILE,
                          KEY_ALL_ACCESS, NULL, &map, NULL) == ERROR_SUCCESS);
    if (port)
        RegSetValueExA(map, "\\Device\\BthModem0", 0, REG_SZ, (const BYTE*)port, (DWORD)strlen(port) + 1);
    else
        RegDeleteValueA(map, "\\Device\\BthModem0");
    RegCloseKey(map);
}

static void scenarioBluetooth(const char* port) {
    HANDLE closer = CreateThread(NULL, 0, closeBoxes, NULL, 0, NULL);
    /* No Bluetooth port in the serial-port map. */
    setBluetoothEntry(NULL);
    CHECK(NV_Init_Bth(window) == 0);
    CHECK(boxCount == 1 && strcmp(boxTexts[0], "Not find bluetooth Device ") == 0);
    CHECK(NV_IsLinked() == NV_LINK_NONE);
    /* The meter's Bluetooth port: probed with its number, which it answers. */
    setBluetoothEntry(port);
    CHECK(NV_Init_Bth(window) == 0);
    CHECK(boxCount == 2 && strcmp(boxTexts[1], "Bluetooth is OK !") == 0);
    CHECK(got(NV_MSG_LINK_OPENED)->count == 1 && got(NV_MSG_LINK_OPENED)->lParam == NV_LINK_BLUETOOTH);
    CHECK(got(NV_MSG_LINK_OPENED)->how == DIRECT);
    CHECK(NV_IsLinked() == NV_LINK_BLUETOOTH);
    CHECK((WNDPROC)GetWindowLongPtrW(window, GWLP_WNDPROC) == hostProcedure); /* no subclass */
    measure();
    /* The placeholder shows the host's text and returns once it was closed. */
    CHECK(NV_DownFile(0, "Saved 3 standards") == 0);
    CHECK(boxCount == 3 && strcmp(boxTexts[2], "Saved 3 standards") == 0);
    CHECK(NV_Term() == 0);
    setBluetoothEntry(NULL);
    stopBoxes = 1;
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(closer);
}

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "";
    const char* port = argc > 2 ? argv[2] : "COM5";
    setvbuf(stdout, NULL, _IONBF, 0);
    window = createWindow();
    if (!window) {
        printf("FAIL: no window\n");
        return 1;
    }
    registerInstrument(port);
    if (strcmp(scenario, "link") == 0)
        scenarioLink();
    else if (strcmp(scenario, "read") == 0)
        scenarioRead();
    else if (strcmp(scenario, "upload") == 0)
        scenarioUpload();
    else if (strcmp(scenario, "timeout") == 0)
        scenarioTimeout();
    else if (strcmp(scenario, "arrival") == 0)
        scenarioArrival(port);
    else if (strcmp(scenario, "bluetooth") == 0)
        scenarioBluetooth(port);
    else if (strcmp(scenario, "exit") == 0)
        scenarioExit();
    else {
        printf("FAIL: unknown scenario '%s'\n", scenario);
        return 1;
    }
    unregisterInstrument();
    DestroyWindow(window);
    if (failures == 0)
        printf("PASS %s\n", scenario);
    return failures;
}
