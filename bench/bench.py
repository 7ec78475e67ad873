#!/usr/bin/python3
"""Measures the program against its floor (the same dialog without a browser)
and against `chromium --app` on two local pages, runs interleaved, and prints
medians, ranges and ratios against the targets. Needs an X display with a
window manager (run.sh provides both)."""

import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import time
import urllib.parse
from pathlib import Path

import pages
import procs
from common import RunReports, serve_site, summary
from xwindows import Screen

START_LIMIT = 30.0  # s until the window is mapped and the page loaded
EXIT_LIMIT = 20.0   # s from the close request until the process has ended
# Compared like for like: the chromium window gets the dialog's initial size.
WINDOW_SIZE = "920,692"


class Program:
    name = "program"
    loads_page = True
    environment = {}

    def __init__(self, executable):
        self.executable = executable

    def command(self, url, run_dir):
        return [self.executable, url]


class BareDialog:
    """The floor: the dialog without a browser, as Qt runs it by default (on a
    machine without a GPU that includes loading Mesa's software OpenGL when the
    first window is made). It loads no page; it runs in each page's slot all
    the same, so that it meets the same conditions."""
    name = "bare"
    loads_page = False
    environment = {}

    def __init__(self, executable):
        self.executable = executable

    def command(self, url, run_dir):
        return [self.executable]


class BareDialogWithoutOpenGl(BareDialog):
    """The floor without OpenGL, as the program's engine sets Qt up when there
    is no GPU: a stricter floor (not among the default subjects)."""
    name = "bare-nogl"
    environment = {"QT_XCB_GL_INTEGRATION": "none"}


class Chromium:
    name = "chromium"
    loads_page = True
    environment = {}

    def command(self, url, run_dir):
        # Root needs --no-sandbox; the rest keeps chromium off the (closed) network.
        return ["chromium", "--no-sandbox", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--user-data-dir=%s" % (run_dir / "profile"), "--window-size=%s" % WINDOW_SIZE,
                "--app=%s" % url]


def kill_session(session):
    """Ends what is left of a run: only processes of the session it started."""
    for pid in procs.tree(session):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def end_run(process):
    """Kills what is left of a run and waits for its first process."""
    kill_session(process.pid)
    if process.poll() is None:
        process.kill()
    process.wait()


def idle_cpu(root, loaded_at, seconds):
    """CPU the tree spends in the first second after the load report (the paint
    that follows `load`, the report request), and then over `seconds` more."""
    def reading(at):
        time.sleep(max(0.0, at - time.monotonic()))
        members = procs.tree(root)
        return procs.cpu_ticks(members), procs.cpu_ms(members)

    ticks_loaded, exact_loaded = reading(loaded_at)
    ticks_settled, exact_settled = reading(loaded_at + 1.0)
    ticks_end, exact_end = reading(loaded_at + 1.0 + seconds)
    settled = procs.spent(exact_settled, exact_end)
    busiest = sorted(settled.items(), key=lambda item: -item[1])[:5]
    return {
        "first_second_cpu_ms": sum(procs.spent(exact_loaded, exact_settled).values()),
        "settled_cpu_ms": sum(settled.values()),
        # ms in `seconds` s as % of one core
        "settled_cpu_pct": sum(settled.values()) / (10.0 * seconds),
        "settled_ticks_pct": 100.0 * sum(procs.spent(ticks_settled, ticks_end).values())
                             / procs.CLOCK_TICKS / seconds,
        "settled_cpu_ms_by_process": {k: round(v, 2) for k, v in procs.by_kind(
            procs.per_process(settled)).items()},
        "settled_cpu_ms_busiest_threads": [[procs.thread_label(key), round(ms, 2)] for key, ms in busiest if ms > 0],
    }


def memory(root):
    members = procs.tree(root)
    sizes = procs.pss_kib(members)
    result = {
        "processes": len(members),
        "pss_mib": sum(sizes.values()) / 1024.0,
        "pss_mib_by_process": {k: round(v / 1024.0, 1) for k, v in procs.by_kind(sizes).items()},
    }
    resident = procs.resident_once_kib(members)
    if resident is not None:
        result["resident_mib"] = resident / 1024.0
    return result


def close(process, window, screen):
    """Asks the window to close as a window manager would, and times the exit
    exactly: a pidfd turns readable the moment the process ends."""
    exited = os.pidfd_open(process.pid)
    try:
        screen.request_close(window)
        asked = time.monotonic()
        if not select.select([exited], [], [], EXIT_LIMIT)[0]:
            return {"error": "no exit within %g s of the close request" % EXIT_LIMIT}
        closed = time.monotonic() - asked
    finally:
        os.close(exited)
    exit_code = process.wait()
    # Helpers still alive a moment after the main process ended are a fault too.
    deadline = time.monotonic() + 2.0
    while procs.tree(process.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return {"exit_code": exit_code, "close_s": closed, "leftovers": len(procs.tree(process.pid))}


def run_once(subject, page_url, run_id, run_dir, screen, reports, idle_seconds):
    run_dir.mkdir(parents=True)
    (run_dir / "home").mkdir()
    url = "%s?run=%s" % (page_url, urllib.parse.quote(run_id))
    env = dict(os.environ, HOME=str(run_dir / "home"), **subject.environment)
    result = {"subject": subject.name, "run": run_id}
    with open(run_dir / "output.log", "wb") as log:
        started = time.monotonic()
        started_wall = time.time()
        process = subprocess.Popen(subject.command(url, run_dir), env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        mapped = screen.wait_mapped(process.pid, started + START_LIMIT)
        if mapped is None:
            result["error"] = "no window"
            return result
        window, mapped_at = mapped
        result["window_s"] = mapped_at - started
        if subject.loads_page:
            report = reports.wait(run_id, started + START_LIMIT)
            if report is None:
                result["error"] = "no load report"
                return result
            loaded_at, query = report
            origin_ms, load_ms = float(query.get("origin", "nan")), float(query.get("now", "nan"))
            result["load_s"] = loaded_at - started
            result["navigation_start_s"] = origin_ms / 1000.0 - started_wall
            result["page_load_ms"] = load_ms
            result.update(idle_cpu(process.pid, loaded_at, idle_seconds))
        else:
            # Nothing to load and nothing to wait for: its memory once it has painted.
            time.sleep(max(0.0, mapped_at + 1.0 - time.monotonic()))
        result.update(memory(process.pid))
        result.update(close(process, window, screen))
        return result
    finally:
        end_run(process)


METRICS = [
    # key, heading, format
    ("window_s", "start -> window mapped (s)", "%.3f"),
    ("load_s", "start -> load event (s)", "%.3f"),
    ("navigation_start_s", "  start -> navigation start (s)", "%.3f"),
    ("page_load_ms", "  navigation start -> load (ms)", "%.0f"),
    ("resident_mib", "memory, tree's pages once (MiB)", "%.0f"),
    ("pss_mib", "memory, PSS of tree (MiB)", "%.0f"),
    ("processes", "processes in tree", "%.0f"),
    ("first_second_cpu_ms", "CPU time 0-1 s after load (ms)", "%.1f"),
    ("settled_cpu_pct", "idle CPU 1-{end} s after load (% core)", "%.2f"),
    ("settled_ticks_pct", "  the same from clock ticks (% core)", "%.1f"),
    ("settled_cpu_ms", "  CPU time 1-{end} s after load (ms)", "%.1f"),
    ("close_s", "close request -> exit (s)", "%.3f"),
]

# The targets, checked on the program's medians: (subject compared with, at most
# this many times its median), or an absolute bound.
TARGETS = {
    "window_s": ("bare", 1.2),
    "load_s": ("chromium", 0.4),
    "resident_mib": ("chromium", 0.4),
    "close_s": ("bare", 1.2),
}

ROW = "%-38s | %-21s | %-21s | %-21s | %-7s | %-7s | %s"



def ratio(ours, theirs):
    if not ours or not theirs or not statistics.median(theirs):
        return None
    return statistics.median(ours) / statistics.median(theirs)


def verdict(key, medians, ratios):
    """The target for one metric, and whether the program's median meets it."""
    if key in TARGETS:
        reference, factor = TARGETS[key]
        if ratios.get(reference) is None:
            return "<= %gx %s: not measured" % (factor, reference)
        return "<= %gx %s: %s" % (factor, reference, "ok" if ratios[reference] <= factor else "MISSED")
    if key == "settled_cpu_pct" and medians.get("program") is not None:
        # Shown with two decimals above; the target is 0.0 at one.
        return "0.0: %s" % ("ok" if "%.1f" % medians["program"] == "0.0" else "MISSED")
    return ""


def table(results, page_names, idle_seconds):
    lines = []
    for page in page_names:
        rows = [r for r in results if r["page"] == page]
        lines.append("")
        lines.append("page: %s" % page)
        # The stricter floor gets a column of its own when it was measured.
        strict = any(r["subject"] == "bare-nogl" for r in rows)
        row = ROW.replace(" | %-21s | %-7s", " | %-21s | %-21s | %-7s") if strict else ROW
        header = row % (("metric", "program med [min-max]", "bare dialog")
                        + (("bare, no OpenGL",) if strict else ()) + ("chromium --app", "/bare", "/chrom.", "target"))
        lines.append(header)
        lines.append("-" * len(header))
        for key, heading, fmt in METRICS:
            values = {name: [r[key] for r in rows if r["subject"] == name and key in r]
                      for name in ("program", "bare", "bare-nogl", "chromium")}
            medians = {name: statistics.median(v) if v else None for name, v in values.items()}
            ratios = {name: ratio(values["program"], values[name]) for name in ("bare", "chromium")}
            lines.append(row % ((heading.format(end=idle_seconds + 1), summary(values["program"], fmt),
                                 summary(values["bare"], fmt))
                                + ((summary(values["bare-nogl"], fmt),) if strict else ())
                                + (summary(values["chromium"], fmt),
                                   "-" if ratios["bare"] is None else "%.2f" % ratios["bare"],
                                   "-" if ratios["chromium"] is None else "%.2f" % ratios["chromium"],
                                   verdict(key, medians, ratios))))
        for name in ("program", "bare", "bare-nogl", "chromium"):
            mine = [r for r in rows if r["subject"] == name]
            if not mine:
                continue
            codes = sorted({r["exit_code"] for r in mine if "exit_code" in r})
            errors = [r["error"] for r in mine if "error" in r]
            left = sum(r.get("leftovers", 0) for r in mine)
            lines.append("%s: %d runs, exit codes %s, helpers left after exit: %d%s"
                         % (name, len(mine), codes, left,
                            (", failures: " + "; ".join(errors)) if errors else ""))
    return "\n".join(lines)


def progress_line(result):
    shown = {k: v for k, v in result.items()
             if k not in ("subject", "run", "page", "warmup", "pss_mib_by_process",
                          "settled_cpu_ms_by_process", "settled_cpu_ms_busiest_threads")}
    return "  %s%s: %s" % (result["run"], " (warm-up)" if result["warmup"] else "", ", ".join(
        "%s=%s" % (k, ("%.3f" % v) if isinstance(v, float) else v) for k, v in shown.items()))


def uptime():
    """`uptime`: the machine's load average, which says how far to trust a run."""
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built VovovUvudi executable")
    parser.add_argument("--bare", required=True, help="the built bare_dialog executable (the floor)")
    parser.add_argument("--runs", type=int, default=5, help="measured runs per page and subject")
    parser.add_argument("--warmup", type=int, default=1, help="runs before them, not counted")
    parser.add_argument("--idle", type=int, default=10,
                        help="seconds of idle CPU measured from 1 s after load")
    parser.add_argument("--pages", default="tiny,heavy")
    parser.add_argument("--subjects", default="program,bare,chromium",
                        help="any of program, bare, bare-nogl, chromium")
    parser.add_argument("--out", default=str(here / "out"))
    args = parser.parse_args()
    if args.idle < 1 or args.runs < 1:
        parser.error("--idle needs at least 1 s, --runs at least 1")

    out = Path(args.out)
    site = out / "site"
    shutil.rmtree(site, ignore_errors=True)
    page_files = pages.write_site(site)
    runs_dir = out / "runs"
    shutil.rmtree(runs_dir, ignore_errors=True)

    reports = RunReports()
    server = serve_site(site, "/loaded", reports, cold=True)
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    bare = str(Path(args.bare).resolve())
    known = {"program": Program(str(Path(args.program).resolve())), "bare": BareDialog(bare),
             "bare-nogl": BareDialogWithoutOpenGl(bare), "chromium": Chromium()}
    subjects = [known[name] for name in args.subjects.split(",")]
    page_names = args.pages.split(",")
    screen = Screen()

    before = uptime()
    print("before: %s (%d cores)" % (before, os.cpu_count()))
    print("heavy page: %d KB in %d files" % (pages.heavy_size(site) // 1000, len(pages.heavy_files())))
    results = []
    for round_no in range(args.warmup + args.runs):
        measured = round_no >= args.warmup
        # Rotate who goes first, so no one always runs right after the same other's teardown.
        shift = round_no % len(subjects)
        order = subjects[shift:] + subjects[:shift]
        for page in page_names:
            for subject in order:
                run_id = "%s-%s-%d" % (page, subject.name, round_no)
                result = run_once(subject, base + page_files[page], run_id, runs_dir / run_id,
                                  screen, reports, args.idle)
                result["page"] = page
                result["warmup"] = not measured
                print(progress_line(result), flush=True)
                results.append(result)
    server.shutdown()

    measured_results = [r for r in results if not r["warmup"]]
    notes = ("Ratios are of medians: the program's over the bare dialog's (the same dialog without a\n"
             "browser or the engine's libraries) and over chromium's.\n"
             "Memory: the tree's resident pages counted once (from /proc/PID/pagemap), which unlike PSS\n"
             "does not drop when other programs on the machine map the same libraries; and the sum of Pss\n"
             "from /proc/PID/smaps_rollup over the tree. Taken %d s after load (the bare dialog: 1 s after\n"
             "its window is mapped).\n"
             "Idle CPU: all threads of the tree, se.sum_exec_runtime from /proc/PID/task/TID/sched, from\n"
             "1 s to %d s after the load report, as %% of one core (0.05%% = %.0f ms); the row below it\n"
             "counts utime+stime clock ticks (one %d ms tick = %.1f%%).\n"
             "Close: from the WM_DELETE_WINDOW message until the main process has ended (pidfd).\n"
             % (args.idle + 1, args.idle + 1, args.idle * 0.5, 1000 // procs.CLOCK_TICKS,
                100.0 / procs.CLOCK_TICKS / args.idle))
    report = "\n".join(["before: " + before, table(measured_results, page_names, args.idle), "", notes,
                        "after: " + uptime()])
    print(report)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    (out / ("results-%s.json" % stamp)).write_text(json.dumps(results, indent=1))
    (out / ("table-%s.txt" % stamp)).write_text(report + "\n")
    print("raw results: %s" % (out / ("results-%s.json" % stamp)))


if __name__ == "__main__":
    main()
