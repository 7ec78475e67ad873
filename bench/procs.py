"""What a process tree costs, read from /proc: its processes, their memory as
PSS (shared pages split between the processes that map them, so the sum
counts each page once) and their CPU time."""

import os
import re
import struct
from pathlib import Path

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


def _stat_fields(pid):
    """Fields of /proc/PID/stat after the command name, or None once it is gone."""
    try:
        text = Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    return text[text.rindex(")") + 2:].split()


def tree(root):
    """The root and every process it started, directly or not. The root leads a
    session of its own, so helpers that detached from their parent (double fork)
    still count: they keep the session."""
    parents, members = {}, set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = _stat_fields(int(entry))
        if fields is None or fields[0] == "Z":
            continue
        parents[int(entry)] = int(fields[1])
        if int(fields[3]) == root:
            members.add(int(entry))
    if root in parents:
        members.add(root)
    grew = True
    while grew:
        children = {pid for pid, parent in parents.items() if parent in members} - members
        members |= children
        grew = bool(children)
    return members


def pss_kib(pids):
    """{pid: PSS in KiB} of the processes still there."""
    sizes = {}
    for pid in pids:
        try:
            for line in Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
                if line.startswith("Pss:"):
                    sizes[pid] = int(line.split()[1])
                    break
        except OSError:
            pass  # gone meanwhile
    return sizes


def dirty_private_kib(pids):
    """{pid: KiB of pages the process wrote and maps alone (its heap, mostly)}:
    unlike PSS or all private pages, this does not depend on which libraries
    other programs on the machine happen to map."""
    sizes = {}
    for pid in pids:
        try:
            lines = Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines()
        except OSError:
            continue  # gone meanwhile
        sizes[pid] = sum(int(line.split()[1]) for line in lines
                         if line.startswith("Private_Dirty:"))
    return sizes


def resident_once_kib(pids):
    """The tree's resident pages, each counted once however many of its
    processes map it, and in full even when a process outside the tree maps it
    too. Unlike PSS this does not shrink when another program on the machine
    happens to use the same libraries. Needs root (page frame numbers); None
    otherwise."""
    if os.geteuid() != 0:
        return None
    frames = set()
    present, frame_mask = 1 << 63, (1 << 55) - 1
    for pid in pids:
        try:
            smaps = Path("/proc/%d/smaps" % pid).read_text().splitlines()
            pagemap = os.open("/proc/%d/pagemap" % pid, os.O_RDONLY)
        except OSError:
            continue
        try:
            mapping = None
            for line in smaps:
                head = re.match(r"([0-9a-f]+)-([0-9a-f]+) ", line)
                if head:
                    mapping = (int(head.group(1), 16) // PAGE_SIZE, int(head.group(2), 16) // PAGE_SIZE)
                elif line.startswith("Rss:") and int(line.split()[1]) > 0:
                    first, end = mapping
                    entries = os.pread(pagemap, (end - first) * 8, first * 8)
                    frames.update(e & frame_mask for (e,) in struct.iter_unpack("<Q", entries) if e & present)
        except OSError:
            pass  # gone meanwhile
        finally:
            os.close(pagemap)
    return len(frames) * PAGE_SIZE // 1024


def cpu_ticks(pids):
    """{pid: user + system clock ticks so far, all threads included}."""
    ticks = {}
    for pid in pids:
        fields = _stat_fields(pid)
        if fields is not None:
            ticks[pid] = int(fields[11]) + int(fields[12])
    return ticks


def kind(pid):
    """What a process is: its Chromium process type (renderer, gpu-process, ...),
    "zygote child" for one forked from a zygote that kept its name (Qt WebEngine's
    renderers), or for the main process its name."""
    try:
        # Chromium rewrites its command line as one blank-separated string.
        args = Path("/proc/%d/cmdline" % pid).read_bytes().replace(b"\0", b" ").split()
    except OSError:
        return "?"
    kind_of = next((a[7:].decode(errors="replace") for a in args if a.startswith(b"--type=")), None)
    if kind_of is None:
        return os.path.basename(args[0].decode(errors="replace")) if args else "?"
    if kind_of == "zygote":
        fields = _stat_fields(pid)
        if fields is not None and kind(int(fields[1])) == "zygote":
            return "zygote child"
    return kind_of


def by_kind(values):
    """{pid: number} summed by kind of process."""
    sums = {}
    for pid, value in values.items():
        name = kind(pid)
        sums[name] = sums.get(name, 0) + value
    return sums


def cpu_ms(pids):
    """{(pid, thread id): ms on a CPU so far}, exact to the nanosecond where
    ticks are 10 ms coarse; threads that ended are not in it."""
    runtimes = {}
    for pid in pids:
        try:
            threads = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in threads:
            try:
                text = Path("/proc/%d/task/%s/sched" % (pid, tid)).read_text()
            except OSError:
                continue
            found = re.search(r"^se\.sum_exec_runtime\s*:\s*([\d.]+)", text, re.M)
            if found:
                runtimes[(pid, int(tid))] = float(found.group(1))
    return runtimes


def spent(before, after):
    """{key: CPU spent between two readings} of cpu_ticks or cpu_ms. A process or
    thread born in between counts in full; one that ended in between loses what
    it spent after `before`."""
    return {pid: t - before.get(pid, 0) for pid, t in after.items()}


def per_process(by_thread):
    """{(pid, thread id): number} of cpu_ms summed by process."""
    sums = {}
    for (pid, _), value in by_thread.items():
        sums[pid] = sums.get(pid, 0) + value
    return sums


def thread_label(key):
    """"kind of process/thread name" of a cpu_ms key, for telling who ran."""
    pid, tid = key
    try:
        name = Path("/proc/%d/task/%d/comm" % (pid, tid)).read_text().strip()
    except OSError:
        name = "?"
    return "%s/%s" % (kind(pid), name)
