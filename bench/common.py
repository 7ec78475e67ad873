"""What the benchmark scripts share: a local HTTP server in the background, the
site server the pages report to, a free port for a DevTools endpoint, and the
median [min-max] figure of a table cell."""

import http.server
import socket
import statistics
import threading
import time
import urllib.parse


def serve_in_background(handler):
    """Serves handler on 127.0.0.1 at a free port from threads of their own."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class RunReports:
    """What the pages report to the site server, by run: when the report
    arrived and its query (each name's first value)."""

    def __init__(self):
        self._reports = {}
        self._arrived = threading.Condition()

    def add(self, run, query):
        with self._arrived:
            self._reports[run] = (time.monotonic(), query)
            self._arrived.notify_all()

    def wait(self, run, deadline):
        """(arrival, query) of the run's report, or None once the deadline has passed."""
        with self._arrived:
            self._arrived.wait_for(lambda: run in self._reports, timeout=max(0.0, deadline - time.monotonic()))
            return self._reports.get(run)


def serve_site(site, report_path, reports, cold=False):
    """Serves the folder site, and takes the pages' reports at report_path
    (?run=...&...) into reports. cold: nothing served may be cached, so that
    every run starts cold, whatever the subject keeps between runs."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out as two writes; with Nagle's algorithm the body
        # would wait for the client's delayed ACK (about 40 ms a file).
        disable_nagle_algorithm = True

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(site), **kwargs)

        def do_GET(self):
            address = urllib.parse.urlsplit(self.path)
            if address.path != report_path:
                return super().do_GET()
            query = {name: values[0] for name, values in urllib.parse.parse_qs(address.query).items()}
            reports.add(query.get("run", ""), query)
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def end_headers(self):
            if cold:
                self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def log_message(self, *_):
            pass

    return serve_in_background(Handler)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def summary(values, fmt):
    if not values:
        return "-"
    return (fmt + " [" + fmt + "-" + fmt + "]") % (statistics.median(values), min(values), max(values))
