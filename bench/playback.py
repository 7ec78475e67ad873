#!/usr/bin/python3
"""Video playback: a page whose only content is a muted, looping 1280x720
30 fps clip filling the page (H.264 and VP9, made here with ffmpeg), in the
program and in `chromium --app`, runs interleaved. Measures per run, over
`--seconds` of playback once it has settled: the CPU of the subject's process
tree by kind of process, the X server's CPU, the frames the page's own
counters give (getVideoPlaybackQuality() and the frames presented, read
through DevTools) and how often the screen changed. Needs an X display with a
window manager (run.sh provides both)."""

import argparse
import json
import os
import select
import shutil
import statistics
import subprocess
import time
from pathlib import Path

from Xlib import display as xdisplay
from Xlib.ext import damage

import devtools
import procs
from bench import Chromium, Program, end_run, uptime
from common import RunReports, free_port, serve_site, summary

START_LIMIT = 30.0  # s until playback has started
SETTLE_SECONDS = 2.0  # from the start of playback until the measurement starts

CLIPS = {
    # name: (file, ffmpeg encoder arguments)
    "h264": ("clip-h264.mp4", ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",
                               "-b:v", "2500k", "-maxrate", "3000k", "-bufsize", "5000k",
                               "-movflags", "+faststart"]),
    "vp9": ("clip-vp9.webm", ["-c:v", "libvpx-vp9", "-b:v", "2000k", "-deadline", "realtime",
                              "-cpu-used", "8", "-row-mt", "1"]),
}
CLIP_SECONDS = 10

PAGE = """<!DOCTYPE html>
<html><head><meta charset='utf-8'><title>playback</title>
<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}
video{display:block;width:100vw;height:100vh;object-fit:cover}
video.natural{width:auto;height:auto}</style></head>
<body><video muted autoplay loop playsinline></video>
<script>
var query = new URLSearchParams(location.search);
var video = document.querySelector('video');
// Frames the page's compositor presented, as the page sees them.
window.presentedFrames = 0;
function presented(now, frame) {
  window.presentedFrames = frame.presentedFrames;
  video.requestVideoFrameCallback(presented);
}
if (video.requestVideoFrameCallback) video.requestVideoFrameCallback(presented);
video.addEventListener('playing', function () {
  fetch('/playing?run=' + encodeURIComponent(query.get('run') || ''), {cache: 'no-store'});
}, {once: true});
// At its own size the video needs no scaling on its way to the screen.
if (query.get('fit') === 'natural') video.className = 'natural';
video.src = query.get('clip');
</script></body></html>
"""

# Read through DevTools at the start and the end of the measurement.
QUALITY = """(function () {
  var video = document.querySelector('video');
  var q = video.getVideoPlaybackQuality();
  return {dropped: q.droppedVideoFrames, total: q.totalVideoFrames, presented: window.presentedFrames,
          time: video.currentTime, paused: video.paused, width: innerWidth, height: innerHeight};
})()"""

# Kinds of process, as procs.kind names them, grouped by what they do here. The
# program's compositor runs in its own process, chromium's in its GPU process.
GROUPS = ("gui", "page", "gpu", "zygote", "other")


def kind_group(name):
    if name in ("renderer", "zygote child"):
        return "page"
    if name == "gpu-process":
        return "gpu"
    if name == "zygote":
        return "zygote"
    if name in ("utility", "broker", "chrome_crashpad_handler"):
        return "other"
    return "gui"


def make_clips(folder):
    """The clips, made once per output folder (delete them to make them anew):
    ffmpeg's moving test pattern, and the page that plays them."""
    folder.mkdir(parents=True, exist_ok=True)
    for name, (file_name, encoder) in CLIPS.items():
        target = folder / file_name
        if target.exists():
            continue
        source = "testsrc2=size=1280x720:rate=30:duration=%d" % CLIP_SECONDS
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-an", "-pix_fmt", "yuv420p",
                        "-g", "60"] + encoder + [str(target) + ".part" + target.suffix], check=True)
        os.rename(str(target) + ".part" + target.suffix, target)
    (folder / "playback.html").write_text(PAGE, encoding="utf-8")


class ScreenChanges:
    """What reached the screen: every rectangle drawn anywhere on it (X Damage
    on the root window, which reports what is drawn into the windows inside
    it), told apart into updates by the gaps between them."""

    # Rectangles closer in time than this belong to one update (at 30 fps
    # updates are 33 ms apart).
    GAP_MS = 8

    def __init__(self):
        self._display = xdisplay.Display()
        self._display.damage_query_version()  # the extension wants to be asked first
        self._root = self._display.screen().root

    def _drain(self):
        self._display.sync()
        while self._display.pending_events():
            self._display.next_event()

    def watch(self, seconds):
        """Watches for `seconds`: (updates per second, pixels drawn per second)."""
        handle = self._root.damage_create(damage.DamageReportRawRectangles)
        self._drain()  # the whole screen, reported once at the start
        updates, pixels, last = 0, 0, None
        began = time.monotonic()
        deadline = began + seconds
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            if not self._display.pending_events() and not select.select([self._display.fileno()], [], [], remaining)[0]:
                continue
            event = self._display.next_event()
            # Compared by handle: the extension's event class is not the one imported here.
            if getattr(event, "damage", None) == handle:
                if last is None or (event.timestamp - last) % (1 << 32) > self.GAP_MS:
                    updates += 1
                last = event.timestamp
                pixels += event.area.width * event.area.height
        elapsed = time.monotonic() - began
        self._display.damage_destroy(handle)
        self._drain()
        return updates / elapsed, pixels / elapsed


def x_server_pids():
    """The X server serving DISPLAY, in a list (empty when not found): its
    lock file holds its process id."""
    number = os.environ.get("DISPLAY", "").split(":")[-1].split(".")[0]
    try:
        return [int(Path("/tmp/.X%s-lock" % number).read_text().strip())]
    except (OSError, ValueError):
        return []


# The window size that gives chromium's page the program's page size (899x599):
# the video is scaled into as many pixels in both.
CHROMIUM_WINDOW_SIZE = "899,655"


class PlaybackChromium(Chromium):
    def command(self, url, run_dir, port):
        arguments = [a for a in Chromium.command(self, url, run_dir) if not a.startswith("--window-size=")]
        return arguments[:-1] + ["--window-size=%s" % CHROMIUM_WINDOW_SIZE, "--remote-debugging-port=%d" % port,
                                 arguments[-1]]


class PlaybackProgram(Program):
    def __init__(self, executable, switches):
        Program.__init__(self, executable)
        self.switches = switches

    def command(self, url, run_dir, port):
        # Switches after the address reach the engine.
        return [self.executable, url, "--remote-debugging-port=%d" % port] + self.switches


def tree_cpu_ms(root):
    return procs.cpu_ms(procs.tree(root))


def run_once(subject, url, run_id, run_dir, reports, seconds, screen, x_server, environment):
    run_dir.mkdir(parents=True)
    (run_dir / "home").mkdir()
    port = free_port()
    env = dict(os.environ, HOME=str(run_dir / "home"), **subject.environment)
    env.update(environment)
    result = {"subject": subject.name, "run": run_id}
    with open(run_dir / "output.log", "wb") as log:
        started = time.monotonic()
        process = subprocess.Popen(subject.command(url, run_dir, port), env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        if not reports.wait(run_id, started + START_LIMIT):
            result["error"] = "no playback"
            return result
        result["playing_s"] = time.monotonic() - started
        time.sleep(SETTLE_SECONDS)
        socket_url = devtools.page_socket_url(port)
        if socket_url is None:
            result["error"] = "no DevTools page"
            return result
        with devtools.Page(socket_url) as page:
            quality_before = page.evaluate(QUALITY)
            cpu_before, x_before = tree_cpu_ms(process.pid), procs.cpu_ms(x_server)
            began = time.monotonic()
            result["screen_updates_per_s"], result["screen_mpx_per_s"] = screen.watch(seconds)
            result["screen_mpx_per_s"] /= 1e6
            cpu_after, x_after = tree_cpu_ms(process.pid), procs.cpu_ms(x_server)
            elapsed = time.monotonic() - began
            quality_after = page.evaluate(QUALITY)
        spent = procs.spent(cpu_before, cpu_after)
        by_kind = procs.by_kind(procs.per_process(spent))
        groups = {}
        for name, ms in by_kind.items():
            groups[kind_group(name)] = groups.get(kind_group(name), 0.0) + ms
        to_pct = 100.0 / (elapsed * 1000.0)
        result["cpu_pct"] = sum(spent.values()) * to_pct
        for group in GROUPS:
            result["cpu_pct_" + group] = groups.get(group, 0.0) * to_pct
        result["cpu_pct_by_kind"] = {k: round(v * to_pct, 2) for k, v in by_kind.items()}
        busiest = sorted(spent.items(), key=lambda item: -item[1])[:8]
        result["busiest_threads_pct"] = [[procs.thread_label(key), round(ms * to_pct, 2)] for key, ms in busiest]
        result["x_server_pct"] = sum(procs.spent(x_before, x_after).values()) * to_pct
        for key in ("dropped", "total", "presented"):
            result[key] = quality_after[key] - quality_before[key]
        result["played_s"] = quality_after["time"] - quality_before["time"]
        result["viewport"] = "%dx%d" % (quality_after["width"], quality_after["height"])
        result["paused"] = quality_after["paused"]
        result["seconds"] = elapsed
        return result
    except OSError as failure:
        result["error"] = str(failure)
        return result
    finally:
        end_run(process)


METRICS = [
    ("cpu_pct", "CPU of the tree (% core)", "%.1f"),
    ("cpu_pct_gui", "  program / browser process", "%.1f"),
    ("cpu_pct_page", "  page process (renderer)", "%.1f"),
    ("cpu_pct_gpu", "  GPU process", "%.1f"),
    ("cpu_pct_zygote", "  zygotes", "%.1f"),
    ("cpu_pct_other", "  other helpers", "%.1f"),
    ("x_server_pct", "X server (% core, not in the tree)", "%.1f"),
    ("total", "frames decoded", "%.0f"),
    ("dropped", "frames dropped", "%.0f"),
    ("presented", "frames presented to the page", "%.0f"),
    ("screen_updates_per_s", "screen updates per s", "%.1f"),
    ("screen_mpx_per_s", "pixels drawn on screen (M per s)", "%.1f"),
    ("playing_s", "start -> playing (s)", "%.2f"),
]
ROW = "%-36s | %-21s | %-21s | %s"


def table(results, clips, subjects, seconds, fit):
    lines = []
    for clip in clips:
        rows = [r for r in results if r["clip"] == clip]
        lines.append("")
        lines.append("clip: %s, %g s of playback%s" % (clip, seconds, ", video at its own size" if fit == "natural" else ""))
        names = [s.name for s in subjects]
        header = ROW % ("metric", "%s med [min-max]" % names[0],
                        names[1] if len(names) > 1 else "", "ratio" if len(names) > 1 else "")
        lines.append(header)
        lines.append("-" * len(header))
        for key, heading, fmt in METRICS:
            values = [[r[key] for r in rows if r["subject"] == name and key in r] for name in names]
            ratio = ""
            if len(values) > 1 and values[0] and values[1] and statistics.median(values[1]):
                ratio = "%.2f" % (statistics.median(values[0]) / statistics.median(values[1]))
            lines.append(ROW % (heading, summary(values[0], fmt),
                                summary(values[1], fmt) if len(values) > 1 else "", ratio))
        for name in names:
            mine = [r for r in rows if r["subject"] == name]
            viewports = sorted({r["viewport"] for r in mine if "viewport" in r})
            errors = [r["error"] for r in mine if "error" in r]
            lines.append("%s: %d runs, page %s%s" % (name, len(mine), ", ".join(viewports) or "-",
                                                      (", failures: " + "; ".join(errors)) if errors else ""))
    return "\n".join(lines)


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built VovovUvudi executable")
    parser.add_argument("--runs", type=int, default=3, help="measured runs per clip and subject")
    parser.add_argument("--warmup", type=int, default=1, help="runs before them, not counted")
    parser.add_argument("--seconds", type=float, default=10.0, help="seconds of playback measured")
    parser.add_argument("--clips", default="h264,vp9")
    parser.add_argument("--fit", choices=("page", "natural"), default="page",
                        help="the video filling the page (scaled), or at its own size (cut off by the page)")
    parser.add_argument("--subjects", default="program,chromium")
    parser.add_argument("--env", action="append", default=[],
                        help="NAME=VALUE for the program's environment (for trying a setting)")
    parser.add_argument("--switch", action="append", default=[],
                        help="an engine switch for the program (for trying a setting)")
    parser.add_argument("--out", default=str(here / "out"))
    args = parser.parse_args()

    out = Path(args.out)
    site = out / "playback-site"
    make_clips(site)
    runs_dir = out / "playback-runs"
    shutil.rmtree(runs_dir, ignore_errors=True)
    reports = RunReports()
    server = serve_site(site, "/playing", reports)
    base = "http://127.0.0.1:%d/playback.html" % server.server_address[1]
    known = {"program": PlaybackProgram(str(Path(args.program).resolve()), args.switch), "chromium": PlaybackChromium()}
    subjects = [known[name] for name in args.subjects.split(",")]
    clips = args.clips.split(",")
    program_env = dict(setting.split("=", 1) for setting in args.env)
    screen = ScreenChanges()
    x_server = x_server_pids()

    before = uptime()
    print("before: %s (%d cores)" % (before, os.cpu_count()))
    results = []
    for round_no in range(args.warmup + args.runs):
        shift = round_no % len(subjects)
        order = subjects[shift:] + subjects[:shift]
        for clip in clips:
            for subject in order:
                run_id = "%s-%s-%d" % (clip, subject.name, round_no)
                url = "%s?clip=%s&fit=%s&run=%s" % (base, CLIPS[clip][0], args.fit, run_id)
                result = run_once(subject, url, run_id, runs_dir / run_id, reports, args.seconds, screen, x_server,
                                  program_env if subject.name == "program" else {})
                result["clip"] = clip
                result["warmup"] = round_no < args.warmup
                print("  %s%s: %s" % (run_id, " (warm-up)" if result["warmup"] else "", json.dumps(
                    {k: (round(v, 2) if isinstance(v, float) else v) for k, v in result.items()
                     if k not in ("subject", "run", "clip", "warmup")})), flush=True)
                results.append(result)
    server.shutdown()

    measured = [r for r in results if not r["warmup"]]
    notes = ("CPU: all threads of the tree, se.sum_exec_runtime from /proc/PID/task/TID/sched, over the\n"
             "measured seconds, as %% of one core; kinds of process as the subjects name them (the program's\n"
             "page process is a zygote's child). The X server's CPU over the same seconds is shown apart.\n"
             "Frames: differences of getVideoPlaybackQuality() (decoded = totalVideoFrames, dropped =\n"
             "droppedVideoFrames) and of requestVideoFrameCallback's presentedFrames, read through DevTools\n"
             "at both ends. Screen: rectangles drawn anywhere on the screen (X Damage on the root window), as\n"
             "updates (rectangles at most %d ms apart are one) and pixels per second.\n"
             "Program environment: %s; engine switches: %s\n"
             % (ScreenChanges.GAP_MS, " ".join(args.env) or "as it chooses", " ".join(args.switch) or "none"))
    report = "\n".join(["before: " + before, table(measured, clips, subjects, args.seconds, args.fit), "", notes,
                        "after: " + uptime()])
    print(report)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    (out / ("playback-%s.json" % stamp)).write_text(json.dumps(results, indent=1))
    (out / ("playback-table-%s.txt" % stamp)).write_text(report + "\n")


if __name__ == "__main__":
    main()
