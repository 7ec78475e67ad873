"""The X side of a run: waiting until a process's top-level window is mapped,
and asking it to close as a window manager's close button does."""

import select
import time

from Xlib import X, display, error, protocol


class Screen:
    def __init__(self):
        self.display = display.Display()
        self.display.set_error_handler(lambda *_: None)  # windows may vanish under us
        self.root = self.display.screen().root
        self.client_list = self.display.intern_atom("_NET_CLIENT_LIST")
        self.wm_pid = self.display.intern_atom("_NET_WM_PID")
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.delete_window = self.display.intern_atom("WM_DELETE_WINDOW")
        # The window manager lists each window it takes on in _NET_CLIENT_LIST.
        self.root.change_attributes(event_mask=X.PropertyChangeMask)
        self.display.flush()

    def _windows_of(self, pid):
        reply = self.root.get_full_property(self.client_list, X.AnyPropertyType)
        found = []
        for window_id in (reply.value if reply else []):
            window = self.display.create_resource_object("window", window_id)
            try:
                owner = window.get_full_property(self.wm_pid, X.AnyPropertyType)
            except error.XError:
                continue
            if owner and owner.value and owner.value[0] == pid:
                found.append(window)
        return found

    def _drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def wait_mapped(self, pid, deadline):
        """(window, monotonic time it was seen mapped) for the first top-level
        window of `pid`, or None at the deadline."""
        self._drain()
        watched = set()
        while True:
            for window in self._windows_of(pid):
                if window.id not in watched:
                    window.change_attributes(event_mask=X.StructureNotifyMask)
                    watched.add(window.id)
                try:
                    if window.get_attributes().map_state != X.IsUnmapped:
                        return window, time.monotonic()
                except error.XError:
                    continue
            rescan = False
            while not rescan:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                if not self.display.pending_events():
                    # A bounded wait also covers a window listed between two reads.
                    select.select([self.display.fileno()], [], [], min(remaining, 0.25))
                    if not self.display.pending_events():
                        rescan = True
                        continue
                event = self.display.next_event()
                if event.type == X.MapNotify and event.window.id in watched:
                    return event.window, time.monotonic()
                if event.type == X.PropertyNotify and event.atom == self.client_list:
                    rescan = True

    def request_close(self, window):
        event = protocol.event.ClientMessage(window=window, client_type=self.protocols,
                                             data=(32, [self.delete_window, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        # A round trip: the server has the request before the caller goes on
        # (and may disconnect, which could lose a request only flushed).
        self.display.sync()
