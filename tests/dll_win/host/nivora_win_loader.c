/*
 * A Windows host that loads nivora.dll itself (LoadLibraryA, GetProcAddress)
 * and unloads it again (FreeLibrary), as hosts that load it on demand do,
 * with an ANSI window (RegisterClassA, as hosts built for the multi-byte
 * character set register theirs) or a Unicode one. The instrument is found
 * through the serial-port map alone, as a user's system lists a USB serial
 * device: "\Device\USBSER000" = "COM5", among other entries.
 *
 * Usage: nivora_win_loader SCENARIO COMPORT
 *   unload-ansi, unload-unicode   link, measure, NV_Term, FreeLibrary (the DLL
 *                                 goes), then messages to the window
 *   ontop-ansi, ontop-unicode     the host subclasses the window on top of
 *                                 Nivora before NV_Term; FreeLibrary, messages
 *                                 (each procedure sees each message once)
 *   inside-ansi, inside-unicode   NV_Term and FreeLibrary from inside the
 *                                 window procedure, then messages
 *   second                        a second window after NV_Term is subclassed;
 *                                 a third one while Nivora's procedure still
 *                                 sits in the second's chain is refused, and
 *                                 subclassed once the second window is gone
 *   destroyed                     the window is destroyed before NV_Term;
 *                                 FreeLibrary unloads the DLL
 *
 * Prints one line per failed check and "PASS scenario" at the end; a crash
 * never says it.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "nivora.h"

static int failures;

#define CHECK(condition) check((condition) != 0, #condition, __LINE__)
static void check(int ok, const char* what, int line) {
    if (!ok) {
        printf("FAIL line %d: %s\n", line, what);
        ++failures;
    }
}

/* ---- nivora.dll, loaded by name ----------------------------------------- */

typedef int(NV_CALL* InitCall)(HWND);
typedef int(NV_CALL* PlainCall)(void);

static HMODULE library;
static InitCall nvInit;
static PlainCall nvTerm, nvTest, nvIsLinked;

static FARPROC entry(const char* name) {
    FARPROC address = GetProcAddress(library, name);
    if (!address)
        printf("FAIL: nivora.dll has no %s\n", name);
    return address;
}

static int loadNivora(void) {
    library = LoadLibraryA("nivora.dll");
    if (!library) {
        printf("FAIL: LoadLibraryA(nivora.dll): error %lu\n", GetLastError());
        return 0;
    }
    /* Through void (*)(void): a cast between unrelated function types. */
    nvInit = (InitCall)(void (*)(void))entry("NV_Init");
    nvTerm = (PlainCall)(void (*)(void))entry("NV_Term");
    nvTest = (PlainCall)(void (*)(void))entry("NV_Test");
    nvIsLinked = (PlainCall)(void (*)(void))entry("NV_IsLinked");
    return nvInit && nvTerm && nvTest && nvIsLinked;
}

static int nivoraLoaded(void) {
    return GetModuleHandleA("nivora.dll") != NULL;
}

/* ---- host windows -------------------------------------------------------- */

enum { HOST_PING = WM_APP + 1, HOST_TERM_AND_UNLOAD = WM_APP + 2 };

static int pings, measurements, onTopPings;
static int unloadedInside = -1;
static WNDPROC onTopPrevious;

static LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == HOST_PING) {
        ++pings;
        return 0;
    }
    if (message == NV_MSG_MEASUREMENT) {
        ++measurements;
        return 0;
    }
    if (message == HOST_TERM_AND_UNLOAD) {
        /* Nivora's procedure called this one and is still below it. */
        unloadedInside = nvTerm() == 0 && FreeLibrary(library);
        return 0;
    }
    if (message == WM_TIMER)
        return 0; /* Nivora's timers, after Nivora */
    return IsWindowUnicode(hwnd) ? DefWindowProcW(hwnd, message, wParam, lParam)
                                 : DefWindowProcA(hwnd, message, wParam, lParam);
}

static LRESULT CALLBACK onTopProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == HOST_PING)
        ++onTopPings;
    return IsWindowUnicode(hwnd) ? CallWindowProcW(onTopPrevious, hwnd, message, wParam, lParam)
                                 : CallWindowProcA(onTopPrevious, hwnd, message, wParam, lParam);
}

static HWND createWindow(int ansi) {
    static int registeredA, registeredW;
    HINSTANCE instance = GetModuleHandleW(NULL);
    if (ansi) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = hostProcedure;
        wc.hInstance = instance;
        wc.lpszClassName = "NivoraAnsiHost";
        if (!registeredA++)
            RegisterClassA(&wc);
        return CreateWindowExA(0, "NivoraAnsiHost", "ANSI host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL,
                               NULL, instance, NULL);
    } else {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = hostProcedure;
        wc.hInstance = instance;
        wc.lpszClassName = L"NivoraUnicodeHost";
        if (!registeredW++)
            RegisterClassW(&wc);
        return CreateWindowExW(0, L"NivoraUnicodeHost", L"Unicode host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                               NULL, NULL, instance, NULL);
    }
}

/* The window's procedure as its own character set reads it. */
static WNDPROC procedureOf(HWND window) {
    return (WNDPROC)(IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                             : GetWindowLongPtrA(window, GWLP_WNDPROC));
}

static void subclassOnTop(HWND window) {
    const LONG_PTR ours = (LONG_PTR)onTopProcedure;
    onTopPrevious = (WNDPROC)(IsWindowUnicode(window) ? SetWindowLongPtrW(window, GWLP_WNDPROC, ours)
                                                      : SetWindowLongPtrA(window, GWLP_WNDPROC, ours));
    CHECK(onTopPrevious != NULL);
}

static void pump(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    MSG msg;
    while (GetTickCount64() < until) {
        MsgWaitForMultipleObjectsEx(0, NULL, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

/* Messages of every kind a window gets after NV_Term: sent, posted, Nivora's
   timer numbers and a device change. Each ping reaches the host once. */
static void sendMessages(HWND window) {
    const int before = pings;
    SendMessageW(window, HOST_PING, 0, 0);
    PostMessageW(window, HOST_PING, 0, 0);
    SendMessageW(window, WM_TIMER, 888, 0);
    SendMessageW(window, WM_TIMER, 200, 0);
    SendMessageW(window, WM_DEVICECHANGE, 0x0007 /* DBT_DEVNODES_CHANGED */, 0);
    SendMessageA(window, WM_SETTEXT, 0, (LPARAM) "after unload");
    pump(200);
    CHECK(pings == before + 2);
}

/* ---- the instrument, as the serial-port map lists it --------------------- */

static const char deviceKey[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5740\\NIVTEST0001";

static void setSerialMap(const char* port) {
    static const char* const names[] = {"\\Device\\Serial0", "\\Device\\USBSER000", "\\Device\\BthModem0"};
    const char* values[] = {"COM1", port, "COM7"};
    HKEY map;
    int k;
    CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, NULL, REG_OPTION_VOLATILE,
                          KEY_ALL_ACCESS, NULL, &map, NULL) == ERROR_SUCCESS);
    for (k = 0; k < 3; ++k) {
        if (port)
            RegSetValueExA(map, names[k], 0, REG_SZ, (const BYTE*)values[k], (DWORD)strlen(values[k]) + 1);
        else
            RegDeleteValueA(map, names[k]);
    }
    RegCloseKey(map);
}

/* ---- scenarios ----------------------------------------------------------- */

static int link(HWND window) {
    const int before = measurements;
    CHECK(nvInit(window) == 0);
    CHECK(nvIsLinked() == NV_LINK_USB);
    if (nvIsLinked() != NV_LINK_USB)
        return 0;
    CHECK(nvTest() == 1);
    {
        const ULONGLONG until = GetTickCount64() + 15000;
        while (measurements == before && GetTickCount64() < until) pump(20);
    }
    CHECK(measurements == before + 1);
    return 1;
}

static void scenarioUnload(int ansi) {
    HWND window = createWindow(ansi);
    CHECK(IsWindowUnicode(window) == !ansi);
    if (!loadNivora() || !link(window))
        return;
    CHECK(procedureOf(window) != hostProcedure); /* subclassed */
    CHECK(nvTerm() == 0);
    CHECK(procedureOf(window) == hostProcedure); /* the host's again */
    CHECK(FreeLibrary(library));
    CHECK(!nivoraLoaded()); /* nothing of it is left to call */
    sendMessages(window);
    DestroyWindow(window);
}

static void scenarioOnTop(int ansi) {
    HWND window = createWindow(ansi);
    int before;
    if (!loadNivora() || !link(window))
        return;
    subclassOnTop(window);
    CHECK(nvTerm() == 0);
    CHECK(procedureOf(window) == onTopProcedure);
    CHECK(FreeLibrary(library));
    /* Nivora's procedure is still in the chain below the host's: its code stays. */
    CHECK(nivoraLoaded());
    before = onTopPings;
    sendMessages(window);
    CHECK(onTopPings == before + 2);
    DestroyWindow(window);
}

static void scenarioInside(int ansi) {
    HWND window = createWindow(ansi);
    if (!loadNivora() || !link(window))
        return;
    SendMessageW(window, HOST_TERM_AND_UNLOAD, 0, 0);
    CHECK(unloadedInside == 1);
    CHECK(procedureOf(window) == hostProcedure);
    sendMessages(window);
    DestroyWindow(window);
}

static void scenarioSecond(void) {
    HWND first = createWindow(1), second = createWindow(0), third = createWindow(1);
    int before;
    if (!loadNivora() || !link(first))
        return;
    CHECK(nvTerm() == 0);
    CHECK(procedureOf(first) == hostProcedure);
    /* Nothing of Nivora is left in the first window: the second is subclassed. */
    if (!link(second))
        return;
    CHECK(procedureOf(second) != hostProcedure);
    subclassOnTop(second);
    CHECK(nvTerm() == 0);
    /* Nivora's procedure stays in the second window's chain: the third is
       refused (one procedure, one chain) and still gets its messages. */
    if (!link(third))
        return;
    CHECK(procedureOf(third) == hostProcedure);
    before = onTopPings;
    sendMessages(second);
    CHECK(onTopPings == before + 2);
    sendMessages(third);
    CHECK(onTopPings == before + 2);
    CHECK(nvTerm() == 0);
    /* Once the second window is gone, so is its chain: the third is subclassed. */
    DestroyWindow(second);
    if (!link(third))
        return;
    CHECK(procedureOf(third) != hostProcedure);
    CHECK(nvTerm() == 0);
    CHECK(procedureOf(third) == hostProcedure);
    CHECK(FreeLibrary(library));
    sendMessages(third);
    DestroyWindow(first);
    DestroyWindow(third);
}

/* The host destroys its window before NV_Term: nothing is left to keep. */
static void scenarioDestroyed(void) {
    HWND window = createWindow(1);
    if (!loadNivora() || !link(window))
        return;
    DestroyWindow(window);
    CHECK(nvTerm() == 0);
    CHECK(FreeLibrary(library));
    CHECK(!nivoraLoaded());
}

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "";
    const char* port = argc > 2 ? argv[2] : "COM5";
    setvbuf(stdout, NULL, _IONBF, 0);
    /* Only the map names the instrument: no USB device in the system's list. */
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, deviceKey);
    setSerialMap(port);
    if (strcmp(scenario, "unload-ansi") == 0)
        scenarioUnload(1);
    else if (strcmp(scenario, "unload-unicode") == 0)
        scenarioUnload(0);
    else if (strcmp(scenario, "ontop-ansi") == 0)
        scenarioOnTop(1);
    else if (strcmp(scenario, "ontop-unicode") == 0)
        scenarioOnTop(0);
    else if (strcmp(scenario, "inside-ansi") == 0)
        scenarioInside(1);
    else if (strcmp(scenario, "inside-unicode") == 0)
        scenarioInside(0);
    else if (strcmp(scenario, "second") == 0)
        scenarioSecond();
    else if (strcmp(scenario, "destroyed") == 0)
        scenarioDestroyed();
    else {
        printf("FAIL: unknown scenario '%s'\n", scenario);
        return 1;
    }
    setSerialMap(NULL);
    if (failures == 0)
        printf("PASS %s\n", scenario);
    return failures;
}
