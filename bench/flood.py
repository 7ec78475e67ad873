#!/usr/bin/python3
"""The pop-up flood: a page whose `onload` calls window.open('/tI.html') for
I = 0 ... N-1, each target a tiny page with its own title. The program loads
every pop-up's target in its one browser, so the last one, tN-1, must end up
shown. Measures per run how long that takes, what the page's renderer keeps
afterwards compared with a plain load of the same target, and whether the
program's process tree is idle again. Needs an X display (run.sh provides one)."""

import argparse
import http.server
import json
import os
import shutil
import signal
import subprocess
import threading
import time
import urllib.request
from pathlib import Path

import procs
from common import free_port, serve_in_background, summary

SETTLE_LIMIT = 60.0  # s from the flood's start until the last target's title shows
IDLE_SECONDS = 5


class Site:
    """Serves the flood pages and notes when a flood started."""

    def __init__(self):
        self.started = {}
        self._lock = threading.Lock()

    def serve(self):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            disable_nagle_algorithm = True

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/flooding":
                    with site._lock:
                        site.started[query] = time.monotonic()
                    return self.answer(204, b"")
                if path == "/flood":
                    run, count = query.split("&")
                    body = ("<title>Flood</title><script>onload = () => {"
                            " fetch('/flooding?%s');"
                            " for (let i = 0; i < %d; ++i) window.open('/t' + i + '.html') }</script>"
                            % (run, int(count)))
                    return self.answer(200, body.encode())
                if path.startswith("/t") and path.endswith(".html"):
                    number = path[2:-5]
                    return self.answer(200, ("<title>t%s</title><p>Target %s</p>" % (number, number)).encode())
                return self.answer(404, b"")

            def answer(self, status, body):
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        return serve_in_background(Handler)


def titles(port):
    """The titles of the pages the program's browser holds; empty while the endpoint does not answer."""
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=2) as reply:
            targets = json.load(reply)
    except (OSError, ValueError):
        return []
    return [t.get("title") for t in targets if t.get("type") == "page"]


def renderers(root):
    """The page's renderers: forked by the engine's zygote, they keep its name."""
    return {pid for pid in procs.tree(root) if procs.kind(pid) == "zygote child"}


def tree_cpu_pct(root, seconds):
    members = procs.tree(root)
    before = procs.cpu_ticks(members)
    time.sleep(seconds)
    after = procs.cpu_ticks(procs.tree(root))
    return 100.0 * sum(procs.spent(before, after).values()) / procs.CLOCK_TICKS / seconds


def run_once(program, address, title, started_key, site, run_dir):
    run_dir.mkdir(parents=True)
    (run_dir / "home").mkdir()
    port = free_port()
    env = dict(os.environ, HOME=str(run_dir / "home"))
    with open(run_dir / "output.log", "wb") as log:
        began = time.monotonic()
        process = subprocess.Popen([program, address, "--remote-debugging-port=%d" % port], env=env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    result = {}
    try:
        deadline = began + SETTLE_LIMIT
        while title not in titles(port):
            if time.monotonic() >= deadline:
                result["error"] = "no %s after %g s" % (title, SETTLE_LIMIT)
                break
            time.sleep(0.05)
        else:
            shown = time.monotonic()
            result["settle_s"] = shown - site.started.get(started_key, began)
        result["idle_cpu_pct"] = tree_cpu_pct(process.pid, IDLE_SECONDS)
        pages = renderers(process.pid)
        result["renderers"] = len(pages)
        result["renderer_pss_mib"] = sum(procs.pss_kib(pages).values()) / 1024.0
        result["renderer_private_mib"] = sum(procs.dirty_private_kib(pages).values()) / 1024.0
        result["tree_pss_mib"] = sum(procs.pss_kib(procs.tree(process.pid)).values()) / 1024.0
        return result
    finally:
        for pid in procs.tree(process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()



def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built VovovUvudi executable")
    parser.add_argument("--counts", default="10,100,1000", help="pop-ups per flood")
    parser.add_argument("--runs", type=int, default=3, help="runs per flood size")
    parser.add_argument("--out", default=str(here / "out"))
    args = parser.parse_args()

    out = Path(args.out)
    runs_dir = out / "flood-runs"
    shutil.rmtree(runs_dir, ignore_errors=True)
    site = Site()
    server = site.serve()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    program = str(Path(args.program).resolve())
    counts = [int(c) for c in args.counts.split(",")]

    print("load average before: %s" % " ".join(Path("/proc/loadavg").read_text().split()[:3]))
    results = []
    for round_no in range(args.runs):
        for count in counts:
            last = "t%d" % (count - 1)
            run = "%d-%d" % (count, round_no)
            # The same last target loaded directly: the memory a flood may add to.
            plain = run_once(program, "%s/%s.html" % (base, last), last, None, site, runs_dir / ("plain-" + run))
            flood = run_once(program, "%s/flood?%s&%d" % (base, run, count), last, run, site,
                             runs_dir / ("flood-" + run))
            entry = {"count": count, "run": round_no, "plain": plain, "flood": flood}
            if "renderer_private_mib" in plain and "renderer_private_mib" in flood:
                entry["renderer_extra_mib"] = flood["renderer_private_mib"] - plain["renderer_private_mib"]
            print("  %s: %s" % (run, json.dumps(entry)), flush=True)
            results.append(entry)
    server.shutdown()

    row = "%-7s | %-18s | %-20s | %-20s | %-18s | %-18s | %s"
    lines = [row % ("pop-ups", "settle (s)", "renderer flood, MiB", "renderer plain, MiB", "flood - plain, MiB",
                    "idle CPU, % core", "failures")]
    lines.append("-" * len(lines[0]))
    for count in counts:
        mine = [r for r in results if r["count"] == count]
        floods = [r["flood"] for r in mine]
        lines.append(row % (count, summary([f["settle_s"] for f in floods if "settle_s" in f], "%.2f"),
                            summary([f["renderer_private_mib"] for f in floods if "renderer_private_mib" in f], "%.0f"),
                            summary([r["plain"]["renderer_private_mib"] for r in mine
                                     if "renderer_private_mib" in r["plain"]], "%.0f"),
                            summary([r["renderer_extra_mib"] for r in mine if "renderer_extra_mib" in r], "%.0f"),
                            summary([f["idle_cpu_pct"] for f in floods if "idle_cpu_pct" in f], "%.1f"),
                            "; ".join(f["error"] for f in floods if "error" in f) or "none"))
    table = "\n".join(lines)
    notes = ("settle: from the flood page's onload until DevTools lists the last target's title.\n"
             "renderer: Private_Dirty (what it wrote itself: heap) of the renderer processes\n"
             "(zygote children) after %d s of idle, for the flood and for a plain load of the last target\n"
             "in a run of its own; PSS is in the JSON. idle CPU: the whole tree over those %d s."
             % (IDLE_SECONDS, IDLE_SECONDS))
    print()
    print(table)
    print()
    print(notes)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    out.mkdir(parents=True, exist_ok=True)
    (out / ("flood-%s.json" % stamp)).write_text(json.dumps(results, indent=1))
    (out / ("flood-table-%s.txt" % stamp)).write_text(table + "\n\n" + notes + "\n")


if __name__ == "__main__":
    main()
