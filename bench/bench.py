#!/usr/bin/python3
"""Measures the program against `chromium --app` on two local pages, runs
interleaved, and prints medians, ranges and ratios against the targets.
Needs an X display with a window manager (run.sh provides both)."""

import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import threading
import time
import urllib.parse
from pathlib import Path

import pages
import procs
from xwindows import Screen

START_LIMIT = 30.0  # s until the window is mapped and the page loaded
EXIT_LIMIT = 20.0   # s from the close request until the process has ended
# Compared like for like: the chromium window gets the dialog's initial size.
WINDOW_SIZE = "920,692"


class LoadReports:
    """`load` reports from the pages, by run, with the time they arrived."""

    def __init__(self):
        self._reports = {}
        self._arrived = threading.Condition()

    def add(self, run, origin_ms, load_ms):
        with self._arrived:
            self._reports[run] = (time.monotonic(), origin_ms, load_ms)
            self._arrived.notify_all()

    def wait(self, run, deadline):
        with self._arrived:
            self._arrived.wait_for(lambda: run in self._reports or time.monotonic() >= deadline,
                                   timeout=max(0.0, deadline - time.monotonic()))
            return self._reports.get(run)


def start_server(site, reports):
    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out as two writes; with Nagle's algorithm the body
        # would wait for the client's delayed ACK (about 40 ms a file).
        disable_nagle_algorithm = True

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(site), **kwargs)

        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            if address.path != "/loaded":
                return super().do_GET()
            query = urllib.parse.parse_qs(address.query)
            reports.add(query.get("run", [""])[0], float(query.get("origin", ["nan"])[0]),
                        float(query.get("now", ["nan"])[0]))
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def end_headers(self):
            # Every run starts cold, whatever the subject keeps between runs.
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Program:
    name = "program"

    def __init__(self, executable):
        self.executable = executable

    def command(self, url, run_dir):
        return [self.executable, url]


class Chromium:
    name = "chromium"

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


def idle_cpu(root, loaded_at, seconds):
    """CPU the tree spends from the load report on, read once a second."""
    members = procs.tree(root)
    ticks, exact = [procs.cpu_ticks(members)], [procs.cpu_ms(members)]
    for second in range(1, seconds + 1):
        time.sleep(max(0.0, loaded_at + second - time.monotonic()))
        members = procs.tree(root)
        ticks.append(procs.cpu_ticks(members))
        exact.append(procs.cpu_ms(members))
    per_second = [sum(procs.spent(a, b).values()) for a, b in zip(ticks, ticks[1:])]
    return {
        "idle_cpu_pct": 100.0 * sum(per_second) / procs.CLOCK_TICKS / seconds,
        # Without the first second, which still holds the work that follows `load` (paint).
        "settled_cpu_pct": 100.0 * sum(per_second[1:]) / procs.CLOCK_TICKS / (seconds - 1),
        "settled_cpu_ms": sum(procs.spent(exact[1], exact[-1]).values()),
        "idle_ticks_per_s": per_second,
        "idle_ticks_by_process": procs.by_kind(procs.spent(ticks[0], ticks[-1])),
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
    """Asks the window to close as a window manager would, and times the exit."""
    screen.request_close(window)
    asked = time.monotonic()
    try:
        exit_code = process.wait(timeout=EXIT_LIMIT)
    except subprocess.TimeoutExpired:
        return {"error": "no exit within %g s of the close request" % EXIT_LIMIT}
    closed = time.monotonic() - asked
    # Helpers still alive a moment after the main process ended are a fault too.
    deadline = time.monotonic() + 2.0
    while procs.tree(process.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return {"exit_code": exit_code, "close_s": closed, "leftovers": len(procs.tree(process.pid))}


def run_once(subject, page_url, run_id, run_dir, screen, reports, idle_seconds):
    run_dir.mkdir(parents=True)
    (run_dir / "home").mkdir()
    url = "%s?run=%s" % (page_url, urllib.parse.quote(run_id))
    env = dict(os.environ, HOME=str(run_dir / "home"))
    result = {"subject": subject.name, "run": run_id}
    with open(run_dir / "output.log", "wb") as log:
        started = time.monotonic()
        started_wall = time.time()
        process = subprocess.Popen(subject.command(url, run_dir), env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        mapped = screen.wait_mapped(process.pid, started + START_LIMIT)
        report = reports.wait(run_id, started + START_LIMIT)
        if mapped is None or report is None:
            result["error"] = "no window" if mapped is None else "no load report"
            return result
        window, mapped_at = mapped
        loaded_at, origin_ms, load_ms = report
        result["window_s"] = mapped_at - started
        result["load_s"] = loaded_at - started
        result["navigation_start_s"] = origin_ms / 1000.0 - started_wall
        result["page_load_ms"] = load_ms
        result.update(idle_cpu(process.pid, loaded_at, idle_seconds))
        result.update(memory(process.pid))
        result.update(close(process, window, screen))
        return result
    finally:
        kill_session(process.pid)
        if process.poll() is None:
            process.kill()
        process.wait()


METRICS = [
    # key, heading, format
    ("window_s", "start -> window mapped (s)", "%.2f"),
    ("load_s", "start -> load event (s)", "%.2f"),
    ("navigation_start_s", "  start -> navigation start (s)", "%.2f"),
    ("page_load_ms", "  navigation start -> load (ms)", "%.0f"),
    ("pss_mib", "memory, PSS of tree (MiB)", "%.0f"),
    ("resident_mib", "memory, tree's pages once (MiB)", "%.0f"),
    ("processes", "processes in tree", "%.0f"),
    ("idle_cpu_pct", "idle CPU, 0-{idle} s after load (% core)", "%.1f"),
    ("settled_cpu_pct", "  the same, 1-{idle} s after load", "%.1f"),
    ("settled_cpu_ms", "  CPU time 1-{idle} s, exact (ms)", "%.1f"),
    ("close_s", "close request -> exit (s)", "%.3f"),
]


ROW = "%-36s | %-24s | %-24s | %-6s | %s"


def summary(values, fmt):
    if not values:
        return "-"
    return (fmt + " [" + fmt + "-" + fmt + "]") % (statistics.median(values), min(values), max(values))


def verdict(key, program, chromium):
    """The target for one metric, and whether the program's median meets it."""
    if not program:
        return ""
    mine = statistics.median(program)
    theirs = statistics.median(chromium) if chromium else None
    if key == "load_s" and theirs:
        return "<= 0.5x: %s" % ("ok" if mine <= 0.5 * theirs else "MISSED")
    if key in ("pss_mib", "resident_mib") and theirs:
        return "<= 0.7x: %s" % ("ok" if mine <= 0.7 * theirs else "MISSED")
    if key in ("idle_cpu_pct", "settled_cpu_pct"):
        return "0: %s" % ("ok" if mine == 0 else "MISSED")
    if key == "close_s":
        return "< 0.25 s: %s" % ("ok" if mine < 0.25 else "MISSED")
    return ""


def table(results, page_names, idle_seconds):
    lines = []
    for page in page_names:
        rows = [r for r in results if r["page"] == page]
        lines.append("")
        lines.append("page: %s" % page)
        header = ROW % ("metric", "program median [min-max]", "chromium median [min-max]", "ratio", "target")
        lines.append(header)
        lines.append("-" * len(header))
        for key, heading, fmt in METRICS:
            ours = [r[key] for r in rows if r["subject"] == "program" and key in r]
            theirs = [r[key] for r in rows if r["subject"] == "chromium" and key in r]
            ratio = ("%.2f" % (statistics.median(ours) / statistics.median(theirs))
                     if ours and theirs and statistics.median(theirs) else "-")
            lines.append(ROW % (heading.format(idle=idle_seconds), summary(ours, fmt), summary(theirs, fmt),
                                ratio, verdict(key, ours, theirs)))
        for name in ("program", "chromium"):
            mine = [r for r in rows if r["subject"] == name]
            codes = sorted({r["exit_code"] for r in mine if "exit_code" in r})
            errors = [r["error"] for r in mine if "error" in r]
            left = sum(r.get("leftovers", 0) for r in mine)
            lines.append("%s: %d runs, exit codes %s, helpers left after exit: %d%s"
                         % (name, len(mine), codes, left,
                            (", failures: " + "; ".join(errors)) if errors else ""))
    return "\n".join(lines)


def progress_line(result):
    shown = {k: v for k, v in result.items()
             if k not in ("subject", "run", "page", "warmup", "idle_ticks_by_process", "pss_mib_by_process")}
    return "  %s%s: %s" % (result["run"], " (warm-up)" if result["warmup"] else "", ", ".join(
        "%s=%s" % (k, ("%.3f" % v) if isinstance(v, float) else v) for k, v in shown.items()))


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built VovovUvudi executable")
    parser.add_argument("--runs", type=int, default=5, help="measured runs per page and subject")
    parser.add_argument("--warmup", type=int, default=1, help="runs before them, not counted")
    parser.add_argument("--idle", type=int, default=5, help="seconds of idle CPU after load")
    parser.add_argument("--pages", default="tiny,heavy")
    parser.add_argument("--subjects", default="program,chromium")
    parser.add_argument("--out", default=str(here / "out"))
    args = parser.parse_args()
    if args.idle < 2 or args.runs < 1:
        parser.error("--idle needs at least 2 s, --runs at least 1")

    out = Path(args.out)
    site = out / "site"
    shutil.rmtree(site, ignore_errors=True)
    page_files = pages.write_site(site)
    runs_dir = out / "runs"
    shutil.rmtree(runs_dir, ignore_errors=True)

    reports = LoadReports()
    server = start_server(site, reports)
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    known = {"program": Program(str(Path(args.program).resolve())), "chromium": Chromium()}
    subjects = [known[name] for name in args.subjects.split(",")]
    page_names = args.pages.split(",")
    screen = Screen()

    print("load average before: %s (%d cores)" % (load_average(), os.cpu_count()))
    print("heavy page: %d KB in %d files" % (pages.heavy_size(site) // 1000, len(pages.heavy_files())))
    results = []
    for round_no in range(args.warmup + args.runs):
        measured = round_no >= args.warmup
        # Alternate who goes first, so neither always runs right after the other's teardown.
        order = subjects if round_no % 2 == 0 else subjects[::-1]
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
    report = table(measured_results, page_names, args.idle)
    notes = ("Memory: the sum of Pss from /proc/PID/smaps_rollup over the whole process tree, taken\n"
             "%d s after load; and the tree's resident pages counted once (from /proc/PID/pagemap), which\n"
             "unlike PSS does not drop when other programs on the machine map the same libraries.\n"
             "Idle CPU: utime+stime of all tree processes from /proc/PID/stat, from the load report on,\n"
             "as %% of one core (one %d ms tick over %d s = %.1f%%); the exact row sums the threads'\n"
             "se.sum_exec_runtime from /proc/PID/task/TID/sched. Targets are checked on the program's\n"
             "medians." % (args.idle, 1000 // procs.CLOCK_TICKS, args.idle, 100.0 / procs.CLOCK_TICKS / args.idle))
    print(report)
    print("\n" + notes)
    print("load average after: %s" % load_average())
    stamp = time.strftime("%Y%m%d-%H%M%S")
    (out / ("results-%s.json" % stamp)).write_text(json.dumps(results, indent=1))
    (out / ("table-%s.txt" % stamp)).write_text(report + "\n\n" + notes + "\n")
    print("raw results: %s" % (out / ("results-%s.json" % stamp)))


if __name__ == "__main__":
    main()
