"""What the benchmark scripts share: a local HTTP server in the background, a
free port for a DevTools endpoint, and the median [min-max] figure of a table cell."""

import http.server
import socket
import statistics
import threading


def serve_in_background(handler):
    """Serves handler on 127.0.0.1 at a free port from threads of their own."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def summary(values, fmt):
    if not values:
        return "-"
    return (fmt + " [" + fmt + "-" + fmt + "]") % (statistics.median(values), min(values), max(values))
