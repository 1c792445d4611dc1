"""Sends one reply with the behaviour a scenario entry asks for: a delay, an
error status, a redirection, a slow or endless body, a connection dropped
in the middle of the body, or a body shorter than its announced length."""

import socket
import struct

FILLER = b" " * 4096
DEFAULT_INTERVAL = 0.05


def reset_connection(handler):
    """Closes the socket with a TCP reset, as a broken link would. The socket
    really closes when the handler releases its stream objects, without the
    orderly shutdown the server would otherwise do first."""
    handler.wfile.flush()
    handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    handler.close_connection = True
    handler.connection.close()


def send_simple(handler, status, headers=(), body=b""):
    handler.send_response(status)
    for name, value in headers:
        handler.send_header(name, value)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def _pieces(chunks, size):
    for chunk in chunks:
        for start in range(0, len(chunk), size):
            yield chunk[start:start + size]


def _chunked(chunks):
    for chunk in chunks:
        if len(chunk):
            yield b"%x\r\n" % len(chunk) + bytes(chunk) + b"\r\n"
    yield b"0\r\n\r\n"


def _send_body(handler, stop, behaviour, length, chunks):
    slow = behaviour.get("slow")
    interval = DEFAULT_INTERVAL
    if slow is not None:
        interval = float(slow.get("intervalSeconds", DEFAULT_INTERVAL))
        chunks = _pieces(chunks, int(slow.get("chunkBytes", 1024)))
    drop_after = behaviour.get("dropAfterBytes")
    sent = 0
    for piece in chunks:
        if drop_after is not None and sent + len(piece) >= drop_after:
            handler.wfile.write(piece[:drop_after - sent])
            reset_connection(handler)
            return
        handler.wfile.write(piece)
        sent += len(piece)
        if slow is not None and stop.wait(interval):
            reset_connection(handler)
            return
    if drop_after is not None:
        reset_connection(handler)
        return
    if behaviour.get("endless"):
        while not stop.wait(interval):
            handler.wfile.write(FILLER)
        reset_connection(handler)


def respond(handler, stop, behaviour, make_body):
    """`make_body()` gives (headers, length, chunks) of a successful reply; it
    is called only when the behaviour leads to one. The behaviour's extra
    `headers` go with every answer."""
    extra = behaviour.get("headers", [])
    delay = behaviour.get("delaySeconds")
    if delay and stop.wait(float(delay)):
        reset_connection(handler)
        return
    if "redirect" in behaviour:
        send_simple(handler, int(behaviour.get("redirectStatus", 302)),
                    [("Location", behaviour["redirect"])] + extra)
        return
    status = int(behaviour.get("httpStatus", 200))
    if not 200 <= status <= 299:
        send_simple(handler, status, [("Content-Type", "text/plain")] + extra,
                    ("%d %s\n" % (status, handler.responses.get(status, ("",))[0])).encode())
        return
    headers, length, chunks = make_body()
    handler.send_response(status)
    for name, value in list(headers) + extra:
        handler.send_header(name, value)
    announced = behaviour.get("announcedBytes")
    if behaviour.get("endless"):
        handler.send_header("Connection", "close")
        handler.close_connection = True
    elif announced is not None:
        # The chunked body ends cleanly, whatever the length says.
        handler.send_header("Content-Length", str(announced))
        handler.send_header("Transfer-Encoding", "chunked")
        chunks = _chunked(chunks)
    else:
        handler.send_header("Content-Length", str(length))
    handler.end_headers()
    _send_body(handler, stop, behaviour, length, chunks)
