#!/usr/bin/env python3
"""A Nivora host in Python (ctypes): link the gloss meter, measure, read its
memory and print the standards.

    nivora_host.py [--library PATH] [--port PATH] [--glosssim PATH]

--port names the instrument's serial port (default: the first USB serial port
the library finds). --glosssim starts that simulator on a private terminal and
links to it instead, which is how the suite's tests run this host.

The library is --library, else $NIVORA_LIBRARY, else the one of the build tree
the simulator comes from (build/sim/glosssim -> build/dll/libnivora.so.1),
else the installed one.
"""
import argparse
import ctypes
import ctypes.util
import os
import queue
import subprocess
import sys
import tempfile
import time

MSG_READ_DONE = 1324
MSG_READ_PROGRESS = 1325
MSG_LINK_OPENED = 1326
MSG_LINK_CLOSED = 1327
MSG_MEASUREMENT = 1328

WindowProc = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint, ctypes.c_size_t, ctypes.c_ssize_t)
MessageBoxProc = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


class HostWindow(ctypes.Structure):
    _fields_ = [("window_proc", WindowProc), ("context", ctypes.c_void_p), ("message_box", MessageBoxProc)]


class StandardEntry(ctypes.Structure):
    _fields_ = [("valid", ctypes.c_ubyte), ("name", ctypes.c_char * 7), ("gloss20", ctypes.c_float),
                ("gloss60", ctypes.c_float), ("gloss85", ctypes.c_float), ("tolerance", ctypes.c_float),
                ("time", ctypes.c_uint), ("tail", ctypes.c_ubyte * 4)]


class RecordEntry(ctypes.Structure):
    _fields_ = [("valid", ctypes.c_ubyte), ("name", ctypes.c_char * 7), ("gloss20", ctypes.c_float),
                ("gloss60", ctypes.c_float), ("gloss85", ctypes.c_float), ("time", ctypes.c_uint),
                ("tail", ctypes.c_ubyte * 8)]


class PointerArray(ctypes.Structure):
    _fields_ = [("reserved", ctypes.c_void_p), ("elements", ctypes.POINTER(ctypes.c_void_p)), ("count", ctypes.c_int)]


class StandardItem(ctypes.Structure):
    _fields_ = [("reserved0", ctypes.c_int), ("entry", StandardEntry), ("kind", ctypes.c_int),
                ("reserved1", ctypes.c_ubyte * 100), ("records", ctypes.POINTER(PointerArray))]


def build_library_beside(glosssim):
    """The library of the build tree a simulator was built in (build/sim/glosssim
    -> build/dll/libnivora.so.1), or None."""
    if not glosssim:
        return None
    build = os.path.dirname(os.path.dirname(os.path.abspath(glosssim)))
    candidate = os.path.join(build, "dll", "libnivora.so.1")
    return candidate if os.path.isfile(candidate) else None


def load_library(path, glosssim=None):
    path = (path or os.environ.get("NIVORA_LIBRARY") or build_library_beside(glosssim)
            or ctypes.util.find_library("nivora"))
    if not path:
        sys.exit("libnivora not found: pass --library or set NIVORA_LIBRARY")
    print(f"library: {path}")
    nv = ctypes.CDLL(path)
    nv.NV_Init.argtypes = [ctypes.POINTER(HostWindow)]
    nv.NV_SetPortName.argtypes = [ctypes.c_char_p]
    nv.NV_Edition.argtypes = [ctypes.c_int, ctypes.c_char_p]
    nv.NV_GetStandCount.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    nv.NV_GetStand.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.POINTER(StandardItem))]
    nv.NV_GetRecord.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.POINTER(RecordEntry))]
    return nv


class Host:
    """The host window: Nivora calls `procedure` on its delivery thread; the
    main thread waits on the queue. Pointers in messages are copied at once."""

    def __init__(self):
        self.messages = queue.Queue()
        self.window = HostWindow(WindowProc(self.procedure), None, MessageBoxProc(self.message_box))

    def procedure(self, _context, message, wparam, lparam):
        if message == MSG_MEASUREMENT:
            values = ctypes.cast(wparam, ctypes.POINTER(ctypes.c_float * 3)).contents
            self.messages.put((message, tuple(values)))
        elif message != MSG_READ_PROGRESS:
            self.messages.put((message, lparam))

    def message_box(self, _context, text):
        print("message:", text.decode("utf-8", "replace"))

    def wait(self, wanted, seconds=60.0):
        deadline = time.monotonic() + seconds
        while True:
            message, value = self.messages.get(timeout=max(0.0, deadline - time.monotonic()))
            if message == MSG_LINK_CLOSED:
                raise RuntimeError("the instrument stopped answering")
            if message == wanted:
                return value


def start_simulator(glosssim, directory):
    tty = os.path.join(directory, "tty")
    process = subprocess.Popen([glosssim, "--link", tty, "--no-stdin", "--generate", "3,2",
                                "--reading", "12.38,45.67,88.91"], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()  # "glosssim: <link> -> <terminal> ..." once it is ready
    if "->" not in line:
        process.kill()
        sys.exit("glosssim did not start: " + line)
    return process, tty


def run(nv, port):
    host = Host()
    if port:
        nv.NV_SetPortName(port.encode())
    nv.NV_Init(ctypes.byref(host.window))
    if nv.NV_IsLinked() == 0:
        sys.exit("no instrument linked")
    try:
        nv.NV_Test()
        g20, g60, g85 = host.wait(MSG_MEASUREMENT)
        print(f"measurement: 20° {g20:.1f}  60° {g60:.1f}  85° {g85:.1f} GU")

        result = nv.NV_ExportData()
        if result != 0:
            sys.exit(f"memory read refused: {result}")
        host.wait(MSG_READ_DONE)
        edition = ctypes.create_string_buffer(33)
        nv.NV_Edition(0, edition)
        count = ctypes.c_int()
        nv.NV_GetStandCount(0, ctypes.byref(count))
        print(f"instrument {edition.value.decode()}: {count.value} standards")
        for i in range(count.value):
            item = ctypes.POINTER(StandardItem)()
            nv.NV_GetStand(0, i, ctypes.byref(item))
            e = item.contents.entry
            records = item.contents.records.contents.count
            print(f"  {e.name.decode('gbk', errors='replace'):6}  {e.gloss20:7.1f} {e.gloss60:7.1f} {e.gloss85:7.1f}"
                  f"  ±{e.tolerance:.1f}  {records} records")
            for j in range(records):
                record = ctypes.POINTER(RecordEntry)()
                nv.NV_GetRecord(0, i, j, ctypes.byref(record))
                r = record.contents
                print(f"      {r.name.decode('gbk', errors='replace'):6}  {r.gloss20:7.1f} {r.gloss60:7.1f} {r.gloss85:7.1f}")
    finally:
        nv.NV_Term()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library")
    parser.add_argument("--port")
    parser.add_argument("--glosssim")
    args = parser.parse_args()
    os.environ.setdefault("NIVORA_PAUSE_PERCENT", "10" if args.glosssim else "100")
    nv = load_library(args.library, args.glosssim)
    if not args.glosssim:
        run(nv, args.port)
        return
    with tempfile.TemporaryDirectory() as directory:
        simulator, tty = start_simulator(args.glosssim, directory)
        try:
            run(nv, tty)
        finally:
            simulator.terminate()
            simulator.wait(timeout=10)


if __name__ == "__main__":
    main()
