#!/usr/bin/python3
"""Asks an X11 window to close the way a window manager's close button does:
a WM_DELETE_WINDOW client message. Usage: xclose.py WINDOW_ID"""
import sys
from Xlib import X, display, protocol

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1], 0))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(
    window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
# A round trip, so that the server has the request before the connection goes:
# sent and disconnected at once, about one request in ten was lost.
d.sync()
d.close()
