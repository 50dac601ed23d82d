/*
 * nivora.h - the flat C interface of libnivora, the gloss meter library.
 *
 * A host program links the gloss meter over USB or Bluetooth serial, measures,
 * calibrates, identifies the instrument, reads its whole memory into a list of
 * standards, edits that list and writes standards into the instrument.
 *
 * How it works
 * ------------
 * Calls that talk to the instrument send one frame and return at once. The
 * answer arrives later as a "message" to the host window that the host named
 * in NV_Init or NV_Init_Bth. There are no window handles on this platform: the
 * host window is an NV_HostWindow, a small struct with the host's window
 * procedure, a context pointer and an optional message-box callback.
 *
 * One Nivora delivery thread calls the window procedure, one message at a
 * time, in the order the messages were raised:
 *   - a SENT message blocks Nivora's sender (usually the serial reader
 *     thread) until the procedure has returned, and Nivora goes on with the
 *     answer that raised it only afterwards: the next upload frame goes out
 *     after the procedure handled NV_MSG_UPLOAD_ACK (so NV_EnderDow called
 *     there stops it, and NV_Download still reads 1 during the last one), the
 *     version request after NV_MSG_IDENTIFICATION. Pointers carried in wParam
 *     or lParam point into Nivora's memory and are valid only during that
 *     call: copy what you keep.
 *   - a POSTED message is queued and delivered later; it is never lost.
 * The procedure may call any NV_ function, including NV_Term. It must not
 * block waiting for another Nivora message (wait for the message instead).
 * Nivora's timers (answer time-out 888, arrival check 200, removal check 201,
 * re-request 202) run inside the library; the host receives no timer messages.
 * Device arrival and removal are watched through udev (and a port that hangs
 * up counts as removed) from NV_Init until NV_Term.
 *
 * Every link the host was told about (NV_MSG_LINK_OPENED) ends with exactly
 * one posted NV_MSG_LINK_CLOSED: answer time-out, removal, the instrument
 * leaving, or a later NV_Init / NV_Init_Bth that drops it (also when it then
 * opens the port again). A new link starts with no read and no upload running.
 * A console host may call exit() (or NV_Term, then exit()) from its procedure.
 *
 * An answer lost on the line (a weak Bluetooth link, a USB hiccup) is not
 * asked for again by Nivora: each request awaits its own answer, and one left
 * unanswered ends a USB link at the answer time-out (10 s by default), also
 * when other requests were answered meanwhile. A host that would rather ask
 * again sends the same request again (NV_GetNumber, NV_Test, ...: it still
 * awaits one answer), has the awaited block of a memory read requested again
 * by the re-request timer 202 (e.g. every 500 ms: NV_StartRerequestTimer, on
 * Windows SetTimer on the host window) and may shorten the answer time-out to
 * a few seconds (on Linux NIVORA_ANSWER_TIMEOUT_MS or NV_SetAnswerTimeout). A
 * calibration should not be sent twice: the instrument would calibrate again.
 *
 * On Windows (nivora.dll)
 * -----------------------
 * The host window is a real window: NV_Init and NV_Init_Bth take its HWND and
 * the messages below arrive in its window procedure, sent (SendMessage: the
 * reader thread waits until the procedure returned) or posted (PostMessage).
 * The window's thread must run a message loop and must not block waiting for
 * a Nivora message. NV_Init (USB) subclasses the window once: Nivora's
 * procedure handles its timers (WM_TIMER 888 answer time-out, 200 arrival
 * check, 201 removal check, 202 re-request when the host starts that timer
 * itself with SetTimer) and WM_DEVICECHANGE for USB devices, then always calls
 * the window's previous procedure, which therefore also sees these timer
 * messages and should ignore them. ANSI windows (RegisterClassA) and Unicode
 * windows are both subclassed in their own character set. NV_Term removes the
 * subclass when nothing has subclassed the window on top of it since
 * (otherwise Nivora's procedure stays and only passes messages on; NV_Init on
 * another window then does not subclass that one, and its link has no
 * timers). NV_Init_Bth does not subclass: a Bluetooth link has no timers.
 * Messages already posted when NV_Term returns are still in the window's
 * queue. A host that unloads the DLL (FreeLibrary) calls NV_Term first; a
 * process may end without it. When Nivora's procedure stays in the chain, or
 * NV_Term is called from inside the window's procedure (Nivora's is still
 * running below it), nivora.dll stays loaded until the process ends and
 * FreeLibrary leaves it in place. Message boxes are the system's (owned by
 * the host window); NV_DownFile's text is in the host's ANSI code page.
 * The USB instrument is the serial port of USB device 0483:5740 (SetupAPI),
 * else the port of the serial-port map entry "\Device\USBSER000"; the
 * Bluetooth candidates are the map's "BthModem" entries, each probed with its
 * COM number. The additions of the Linux library at the end of this file do
 * not exist in nivora.dll; the environment variables below are read as well.
 *
 * Calling order: NV_Init (USB) or NV_Init_Bth (Bluetooth) once; wait for
 * NV_MSG_LINK_OPENED or poll NV_IsLinked; then one request at a time, each
 * followed by its answer message; NV_Term once before the host window goes
 * away. After NV_Term returns, Nivora never calls the host window again.
 * The exports are not meant to be called from two host threads at once.
 *
 * Results: link calls return 0 (or the value named) on success, -1 when the
 * connection exists but its port is not open and -2 when there is no
 * connection; nothing is sent then. List calls return 0 or the negative codes
 * given per call.
 *
 * Environment (read when the library is first used):
 *   NIVORA_ANSWER_TIMEOUT_MS  the answer time-out in milliseconds (default
 *                             10000); see NV_SetAnswerTimeout.
 *   NIVORA_PAUSE_PERCENT      scales the settling pauses of NV_Init,
 *                             NV_Init_Bth and the arrival check (default 100;
 *                             tests use small values).
 *   NIVORA_DEVICE_EVENTS      Linux: a FIFO read instead of udev for device
 *                             events, read at each NV_Init: each line "add"
 *                             or "remove" is one arrival or removal.
 *   GLOSS_DEBUG               when set, every frame and trace goes to stderr.
 *
 * The declarations are C89; the library itself is C++.
 */
/* The public C header keeps its own hand-laid C style. */
/* clang-format off */
#ifndef NIVORA_H
#define NIVORA_H

#include <stddef.h>

#if defined(_WIN32)
#include <windows.h>
/* nivora.dll exports the 31 instrument calls under their plain names with the
   cdecl convention (nivora.def), whatever the host's default convention is. */
#define NV_CALL __cdecl
#if defined(NIVORA_BUILDING)
#define NV_API
#else
#define NV_API __declspec(dllimport)
#endif
#else
#define NV_CALL
#if defined(NIVORA_BUILDING) && defined(__GNUC__)
#define NV_API __attribute__((visibility("default")))
#else
#define NV_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Messages to the host window ------------------------------------- */

#define NV_MSG_READ_DONE 1324          /* sent;   0, 0: memory read done, list rebuilt */
#define NV_MSG_READ_PROGRESS 1325      /* posted; blocks received, blocks in the image */
#define NV_MSG_LINK_OPENED 1326        /* sent by NV_Init/NV_Init_Bth, posted by the
                                          arrival check; 0, link state (1 or 2) */
#define NV_MSG_LINK_CLOSED 1327        /* posted; 0, 0: link lost */
#define NV_MSG_MEASUREMENT 1328        /* sent;   wParam -> float[3] (20, 60, 85 deg), 0 */
#define NV_MSG_IDENTIFICATION 1329     /* sent;   wParam -> 32-byte answer payload, 0 */
#define NV_MSG_UPLOAD_DONE 1330        /* sent;   0, 0: the instrument echoed an end frame */
#define NV_MSG_UPLOAD_ACK 1331         /* sent;   0, lParam -> int: frame acknowledged */
#define NV_MSG_CALIBRATION 1334        /* sent;   0, 0: calibration answer came */
#define NV_MSG_NEW_STANDARD_RESULT 1335 /* posted; 0, lParam = 1 memory full, 2 name
                                           conflict, 3 flash write failed, 4 success */

/* Link states returned by NV_IsLinked. */
#define NV_LINK_NONE 0
#define NV_LINK_USB 1
#define NV_LINK_BLUETOOTH 2

/* Results beyond 0 / -1 / -2. */
#define NV_ERR_PORT_NOT_OPEN (-1)
#define NV_ERR_NO_CONNECTION (-2)
/* NV_ExportData and the upload calls when the instrument's version string
   selects no memory layout (no version answer yet, or an unknown one):
   nothing is sent. */
#define NV_ERR_NO_GEOMETRY (-3)
/* NV_ExportData when a V8 capacity names an image larger than Nivora's buffer
   of 314 blocks of 4,096 bytes (sizes are checked in 64 bits on every build):
   nothing is sent. A capacity of 0 standards (or none asked, as on a
   Bluetooth link) reads as an empty memory; more than 127 records per
   standard are read as the 127 record slots a block holds. */
#define NV_ERR_IMAGE_UNUSABLE (-4)
/* NV_NewStand or NV_Edition got a NULL pointer, or NV_StartRerequestTimer an
   interval <= 0: nothing is done. */
#define NV_ERR_ARGUMENT (-5)

/* ---- The host window -------------------------------------------------- */

typedef size_t NV_WPARAM;    /* pointer-sized, unsigned (WPARAM on Windows) */
typedef ptrdiff_t NV_LPARAM; /* pointer-sized, signed (LPARAM on Windows) */

#if !defined(_WIN32)

/* Called on Nivora's delivery thread for every message. */
typedef void (*NV_WindowProc)(void *context, unsigned int message, NV_WPARAM wParam, NV_LPARAM lParam);
/* Shows text (UTF-8) to the user with an OK button and returns when it was
   closed. Called on the thread of the NV_ call that shows it. */
typedef void (*NV_MessageBoxProc)(void *context, const char *text);

typedef struct NV_HostWindow {
    NV_WindowProc window_proc; /* required */
    void *context;             /* passed back unchanged */
    NV_MessageBoxProc message_box; /* NULL: texts are written to stderr */
} NV_HostWindow;
#endif

/* ---- Memory layouts that cross the interface --------------------------
 * Numbers inside entries are little-endian as the instrument stores them (the
 * float and int fields below read correctly on little-endian machines).
 * Offsets:                               32-bit   64-bit (Linux and Windows)
 *   NV_StandardEntry (32 bytes)
 *     valid 0, name 1, gloss20 8, gloss60 12, gloss85 16, tolerance 20,
 *     time 24, tail 28                    same     same
 *   NV_RecordEntry (32 bytes)
 *     valid 0, name 1, gloss20 8, gloss60 12, gloss85 16, time 20, tail 24
 *                                          same     same
 *   NV_PointerArray   reserved             0        0
 *                     elements             4        8
 *                     count                8        16
 *                     size                 12       24
 *   NV_StandardItem   reserved0            0        0
 *                     entry                4        4
 *                     kind                 36       36
 *                     reserved1            40       40
 *                     records              140      144
 *                     size                 144      152
 * The library checks these with static assertions when it is built.
 */

typedef struct NV_StandardEntry {
    unsigned char valid;     /* 1 = slot holds a standard */
    char name[7];            /* up to 6 characters, NUL-terminated */
    float gloss20;
    float gloss60;
    float gloss85;
    float tolerance;         /* gloss units */
    unsigned int time;       /* seconds since 1970 on the local wall clock */
    unsigned char tail[4];   /* V8 only; carried unchanged */
} NV_StandardEntry;

typedef struct NV_RecordEntry {
    unsigned char valid;     /* 1 = slot holds a record */
    char name[7];
    float gloss20;
    float gloss60;
    float gloss85;
    unsigned int time;
    unsigned char tail[8];   /* carried unchanged */
} NV_RecordEntry;

/* A host list: Nivora reads only `elements` and `count`. */
typedef struct NV_PointerArray {
    void *reserved;
    void **elements;         /* NV_StandardItem* (upload lists) or NV_RecordEntry* (record lists) */
    int count;
} NV_PointerArray;

typedef struct NV_StandardItem {
    int reserved0;
    NV_StandardEntry entry;  /* V6/V7: the first 28 bytes are meaningful */
    int kind;                /* 1 when read from a vk300 instrument, else 3 */
    unsigned char reserved1[100];
    NV_PointerArray *records; /* the standard's records, in slot order */
} NV_StandardItem;

/* ---- Link lifecycle ---------------------------------------------------- */

/* Links over USB: the port set by NV_SetPortName, else the first USB serial
   port of the system (ttyACM ports first). Pauses about 2 s when the port
   opens, sends the version and capacity requests and then NV_MSG_LINK_OPENED
   (lParam 1), handled before NV_Init returns. Without a port, nothing is sent;
   a device arrival links the instrument later (arrival check, ~500 ms after
   the event). The window struct is copied. Returns 0. */
#if defined(_WIN32)
NV_API int NV_CALL NV_Init(HWND window);
#else
NV_API int NV_CALL NV_Init(const NV_HostWindow *window);
#endif
/* Links over Bluetooth: probes every candidate (the names set by
   NV_SetBluetoothPorts; else on Linux the meters paired with this computer
   that BlueZ lists on the system bus (paired, offering the Serial Port
   Profile, their adapter switched on), each over an RFCOMM socket on channel 1
   (no root and no "rfcomm bind"; up to 6 s for a meter that is off or out of
   reach), then /dev/rfcomm*), waits up to 5,000 ms for a probe
   answer and opens the port it names; reports through message boxes ("Not
   find bluetooth Device ", the time-out text, "Bluetooth is OK !",
   "Bluetooth open faild ") and NV_MSG_LINK_OPENED (lParam 2). Candidate k
   (0-based, in that order) is probed with port number k+1. The capacity is not
   asked and no answer time-out ends a Bluetooth link (a port that hangs up or
   vanishes does; so does a paired meter's socket that reaches its end).
   Returns 0. */
#if defined(_WIN32)
NV_API int NV_CALL NV_Init_Bth(HWND window);
#else
NV_API int NV_CALL NV_Init_Bth(const NV_HostWindow *window);
#endif
/* The link state: 0 not linked, 1 USB, 2 Bluetooth. */
NV_API int NV_CALL NV_IsLinked(void);
/* Same as NV_IsLinked. */
NV_API int NV_CALL NV_Button_False(void);
/* Closes and frees the connection, the list of standards and every pending
   timer, stops watching for devices, delivers the messages still queued and
   stops the delivery thread. Afterwards link calls return -2 and the link state
   is 0. The stored version string, vk300 flag and capacity are kept. Returns 0. */
NV_API int NV_CALL NV_Term(void);

/* ---- Measurement and instrument calls --------------------------------- */

/* Sends the identification request. Returns -1 (also when sent) or -2; the
   answer is NV_MSG_IDENTIFICATION, followed by a fresh version request. */
NV_API int NV_CALL NV_GetNumber(void);
/* Sends the measure request: 1; -1 / -2. Answer: NV_MSG_MEASUREMENT with the
   three values cut (not rounded) to one decimal, e.g. 12.38 -> 12.3, -0.57 -> -0.5.
   The cut is computed in double precision from the single-precision value, as
   Nivora always did: a value sent with one decimal may lose it (45.3 arrives as
   45.2999... and becomes 45.2). Lumetra cuts in single precision instead. */
NV_API int NV_CALL NV_Test(void);
/* Sends the calibrate request: 0; -1 / -2. Answer: NV_MSG_CALIBRATION (the
   instrument answered; success is not reported). */
NV_API int NV_CALL NV_Calibration(void);
/* Sends the capacity request: 0; -1 / -2. The answer is stored for
   NV_Max_Stand_Record and the V8 memory layout. */
NV_API int NV_CALL NV_GetMaxvSTD_RCD(int ignored);
/* Same as NV_GetMaxvSTD_RCD. */
NV_API int NV_CALL nv_getmaxv8(void);
/* Writes the last capacity answer (0 and 0 before any). NULL outputs are
   skipped. Returns 0. */
NV_API int NV_CALL NV_Max_Stand_Record(int ignored, int *maxStandards, int *maxRecords);
/* Writes the instrument version string and a 0 byte ("v6.0" before the first
   version answer); the buffer must hold 33 bytes. 0; NV_ERR_ARGUMENT for NULL. */
NV_API int NV_CALL NV_Edition(int ignored, char *buffer);
/* 1 when the last identification answer began with "vk300", else 0. The flag
   changes once NV_MSG_IDENTIFICATION has been handled. */
NV_API int NV_CALL NV_Model(void);
/* Zeroes the first `length` bytes of the buffer and copies the first
   min(length, 7) characters of "VKG-300" (no terminating 0 when length <= 7).
   0; -1 for a NULL buffer. */
NV_API int NV_CALL NV_GetModel(int ignored, char *buffer, int length);

/* ---- Data transfer calls ----------------------------------------------- */

/* Sends one new-standard frame with the 28 bytes at `entry` (an
   NV_StandardEntry without its tail); no answer time-out is started. Answer:
   NV_MSG_NEW_STANDARD_RESULT. 0; -1 / -2; NV_ERR_ARGUMENT for NULL. */
NV_API int NV_CALL NV_NewStand(const void *entry);
/* Starts reading the whole instrument memory unless a read runs (then 0 and
   nothing is sent). Progress: NV_MSG_READ_PROGRESS after each block; end:
   NV_MSG_READ_DONE, the list of standards is then rebuilt. A V8 memory of no
   standards sends nothing and NV_MSG_READ_DONE (empty list) before this
   returns. 0; -1 / -2; NV_ERR_NO_GEOMETRY; NV_ERR_IMAGE_UNUSABLE. */
NV_API int NV_CALL NV_ExportData(void);
/* Writes the list's standards (without records) from standard 0, at most the
   generation's maximum, then the end frame. Each acknowledged standard:
   NV_MSG_UPLOAD_ACK with its 0-based number; completion: NV_MSG_UPLOAD_DONE.
   One rejected frame per upload is sent again; a second rejection or a
   hardware error ends the upload silently.
   The list must stay alive and unchanged until Nivora lets go of it; from then
   on Nivora never reads it again and the host may free it: once NV_Download()
   (NV_Download1() for NV_ImportData1) reads 0 outside the handler of an
   NV_MSG_UPLOAD_ACK (the end frame has gone out), once NV_EnderDow
   (NV_EnderDow1) has returned, once NV_MSG_LINK_CLOSED has been delivered,
   once a new NV_Init / NV_Init_Bth / upload call has returned, or once
   NV_Term has returned. An acknowledgement arriving after that is ignored.
   0; -1 / -2; NV_ERR_NO_GEOMETRY. */
NV_API int NV_CALL NV_ImportData(const NV_PointerArray *list);
/* As NV_ImportData, starting at standard 1 (the list's first item is not sent). */
NV_API int NV_CALL NV_ImRortData(const NV_PointerArray *list);
/* Writes the list's standards with their records: each standard frame is
   followed by its record frames numbered 1..n. NV_MSG_UPLOAD_ACK counts every
   acknowledged frame from 0. 0; -1 / -2; NV_ERR_NO_GEOMETRY. */
NV_API int NV_CALL NV_ImportData1(const NV_PointerArray *list);
/* Sends the end-of-standards frame (04 FF FF); no standard frame follows it.
   NV_Download keeps its value (as it always did). 0; -1 / -2. */
NV_API int NV_CALL NV_EnderDow(void);
/* Sends the end-of-standards-with-records frame (07 FF FF). 0; -1 / -2. */
NV_API int NV_CALL NV_EnderDow1(void);
/* 1 while an NV_ImportData/NV_ImRortData upload still has standards to send. */
NV_API int NV_CALL NV_Download(void);
/* 1 while an NV_ImportData1 upload still has standards to send. */
NV_API int NV_CALL NV_Download1(void);

/* ---- The list of standards (read from the instrument) -----------------
 * Items and records stay owned by Nivora and become invalid at the next read,
 * delete or NV_Term. Do not call these between NV_ExportData and
 * NV_MSG_READ_DONE. The delete calls never change the instrument. */

/* Writes the number of standards. Returns 0. */
NV_API int NV_CALL NV_GetStandCount(int ignored, int *count);
/* 0 and the item; -1 when the list is empty or the index out of range. */
NV_API int NV_CALL NV_GetStand(int ignored, int index, NV_StandardItem **item);
/* 0 and the record count; -1 (count 0) when the index is out of range. */
NV_API int NV_CALL NV_GetRecordCount(int ignored, int index, int *count);
/* 0 and the record; -1 when either index is out of range. */
NV_API int NV_CALL NV_GetRecord(int ignored, int standard, int record, NV_RecordEntry **entry);
/* 0; -1 when index < 0, -2 when index >= count. */
NV_API int NV_CALL NV_DeleteStd(int ignored, int index);
/* 0; -1 standard < 0, -2 standard >= count, -3 record < 0, -4 record >= record count. */
NV_API int NV_CALL NV_DeleteRecord(int ignored, int standard, int record);

/* ---- Placeholders ------------------------------------------------------ */

/* Does nothing. Returns 1. */
NV_API int NV_CALL NV_OpenVKG(void);
/* Shows the text in a message box and returns when it was closed: through the
   host window's message_box, or on stderr when there is none (no window, no
   callback, or after NV_Term). Returns 0. */
NV_API int NV_CALL NV_DownFile(int ignored, const char *text);

/* ---- Additions of the Linux library (not in nivora.dll) ---------------- */
#if !defined(_WIN32)

/* The USB port to use from now on (e.g. "/dev/ttyACM1" or a pseudo-terminal),
   instead of the first USB serial port found. NULL or "" restores the search.
   0; the name is copied. */
NV_API int NV_CALL NV_SetPortName(const char *name);
/* The Bluetooth candidates for NV_Init_Bth, separated by ';' (e.g.
   "/dev/rfcomm0;/dev/rfcomm1"), instead of the paired meters and
   /dev/rfcomm*. A candidate may be a meter's Bluetooth address
   ("00:11:22:33:44:55"), reached as a paired meter is. NULL or "" restores
   the search. Returns 0. */
NV_API int NV_CALL NV_SetBluetoothPorts(const char *names);
/* How NV_Init_Bth reaches a paired meter at a Bluetooth address:
   connect(address, context) returns a connected stream descriptor, which
   Nivora owns from then on and closes, or -1 when the meter cannot be reached.
   For hosts that bridge the meter another way (and for tests). NULL restores
   the RFCOMM socket. Returns 0. */
typedef int (*NV_BluetoothConnector)(const char *address, void *context);
NV_API int NV_CALL NV_SetBluetoothConnector(NV_BluetoothConnector connect, void *context);
/* Starts the re-request timer 202: every `intervalMs` (> 0) milliseconds, while
   a memory read runs, the awaited block is requested again. 0; NV_ERR_ARGUMENT
   for intervalMs <= 0. */
NV_API int NV_CALL NV_StartRerequestTimer(int intervalMs);
/* Stops the re-request timer. Returns 0. */
NV_API int NV_CALL NV_StopRerequestTimer(void);
/* Sets the answer time-out (default 10,000 ms; <= 0 restores it). A request
   left unanswered that long ends a USB link: state 0, NV_MSG_LINK_CLOSED
   (only when the link was still up); the port stays open and further requests
   are still sent. Bluetooth links have no answer time-out. Returns 0. */
NV_API int NV_CALL NV_SetAnswerTimeout(int milliseconds);
#endif /* !_WIN32 */

#ifdef __cplusplus
}
#endif

#endif /* NIVORA_H */
/* clang-format on */
