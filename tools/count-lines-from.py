#!/usr/bin/env python3
# Reads the log of `qemu-aarch64 -singlestep -d page,nochain,exec` on standard input and prints how
# many instructions ran from the first entry into the program's main() on. With -singlestep every
# translated block is one guest instruction, and with nochain every execution of a block is
# logged ("Trace ..."), so each log line from there on is one executed instruction. The page
# layout that `-d page` prints first gives the program's load address (start_code), to which the
# offset of main() (the argument, hexadecimal, from nm) is added; only the "Trace" lines count, not
# the page layout that `-d page` prints again after each mmap. Counting starts at main() because
# the dynamic loader and the libraries' initialisers run first, and one of them (a timer
# calibration in the vector library) executes a different number of instructions on each run.
# Prints -1 where main() never ran. Used by tools/run-arm64-count.
#   count-lines-from.py MAIN_OFFSET < LOG
import fcntl
import re
import sys

F_SETPIPE_SZ = 1031
CHUNK = 1 << 20


def main():
    main_offset = int(sys.argv[1], 16)
    try:  # fewer, larger reads from the pipe: the log is hundreds of megabytes
        fcntl.fcntl(0, F_SETPIPE_SZ, CHUNK)
    except OSError:
        pass
    source = sys.stdin.buffer
    marker = None
    pending = b""  # the log read so far while the marker is not yet found
    lines = -1
    last = b""  # the last byte of the chunk before, for a line start across two chunks
    while True:
        chunk = source.read(CHUNK)
        if not chunk:
            break
        if lines >= 0:
            lines += chunk.count(b"\nT") + (last == b"\n" and chunk[:1] == b"T")
            last = chunk[-1:]
            continue
        pending += chunk
        if marker is None:
            found = re.search(rb"\nstart_code +0x([0-9a-fA-F]+)\n", pending)
            if found is None:
                continue
            marker = b"/%016x/" % (int(found.group(1), 16) + main_offset)
        at = pending.find(marker)
        if at < 0:
            pending = pending[max(pending.rfind(b"\n"), 0) :]  # from the last line's "\n" on
            continue
        start = pending.rfind(b"\n", 0, at)  # the line of the marker
        lines = pending.count(b"\nT", start)
        last = pending[-1:]
        pending = b""
    print(lines)


main()
