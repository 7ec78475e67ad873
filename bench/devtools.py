"""Just enough of the DevTools protocol to evaluate an expression in a page:
the target list over HTTP and one WebSocket (RFC 6455) with text frames, with
the standard library alone."""

import base64
import json
import os
import socket
import struct
import urllib.parse
import urllib.request


def page_socket_url(port):
    """The WebSocket address of the first page target, or None while the endpoint
    does not answer or lists no page."""
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=2) as reply:
            targets = json.load(reply)
    except (OSError, ValueError):
        return None
    return next((t["webSocketDebuggerUrl"] for t in targets
                 if t.get("type") == "page" and "webSocketDebuggerUrl" in t), None)


class Page:
    def __init__(self, socket_url, timeout=10.0):
        address = urllib.parse.urlsplit(socket_url)
        self._socket = socket.create_connection((address.hostname, address.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        # No Origin header: the endpoint refuses origins it was not told to allow.
        self._socket.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                              % (address.path, address.netloc, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self._socket.recv(4096)
            if not chunk:
                raise OSError("the DevTools endpoint closed the connection")
            head += chunk
        head, self._buffer = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise OSError("no WebSocket: %s" % head.split(b"\r\n", 1)[0].decode(errors="replace"))
        self._next_id = 0

    def close(self):
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _read(self, count):
        while len(self._buffer) < count:
            chunk = self._socket.recv(65536)
            if not chunk:
                raise OSError("the DevTools endpoint closed the connection")
            self._buffer += chunk
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def _send_text(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        if len(payload) < 126:
            header = struct.pack("!BB", 0x81, 0x80 | len(payload))
        elif len(payload) < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, len(payload))
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, len(payload))
        # Frames from a client are masked.
        self._socket.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _receive_text(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack("!H", self._read(2))
            elif length == 127:
                (length,) = struct.unpack("!Q", self._read(8))
            payload = self._read(length)
            if first & 0x0F in (0x8, 0x9, 0xA):  # close, ping, pong: not for us
                if first & 0x0F == 0x8:
                    raise OSError("the DevTools endpoint closed the WebSocket")
                continue
            message += payload
            if first & 0x80:
                return message.decode()

    def call(self, method, **params):
        self._next_id += 1
        self._send_text(json.dumps({"id": self._next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self._receive_text())
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise OSError("%s: %s" % (method, reply["error"]))
                return reply["result"]

    def evaluate(self, expression):
        """The expression's value, which must be JSON."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise OSError("the page threw: %s" % result["exceptionDetails"].get("text"))
        return result["result"].get("value")
