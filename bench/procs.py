"""What a process tree costs, read from /proc: its processes, their memory as
PSS (shared pages split between the processes that map them, so the sum
counts each page once) and their CPU time."""

import os
from pathlib import Path

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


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
    total = 0
    for pid in pids:
        try:
            for line in Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
                    break
        except OSError:
            pass  # gone meanwhile
    return total


def cpu_ticks(pids):
    """{pid: user + system clock ticks so far, all threads included}."""
    ticks = {}
    for pid in pids:
        fields = _stat_fields(pid)
        if fields is not None:
            ticks[pid] = int(fields[11]) + int(fields[12])
    return ticks


def kind(pid):
    """What a process is: its Chromium process type (renderer, gpu-process, ...)
    or, for the main process, its name."""
    try:
        args = Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")
    except OSError:
        return "?"
    for arg in args:
        if arg.startswith(b"--type="):
            return arg[7:].decode(errors="replace")
    return os.path.basename(args[0].decode(errors="replace"))


def ticks_by_kind(before, after):
    """The ticks of ticks_between, by kind of process."""
    spent = {}
    for pid, t in after.items():
        name = kind(pid)
        spent[name] = spent.get(name, 0) + t - before.get(pid, 0)
    return spent


def ticks_between(before, after):
    """CPU ticks spent between two readings. A process born in between counts in
    full; one that ended in between loses what it spent after `before`."""
    return sum(t - before.get(pid, 0) for pid, t in after.items())
