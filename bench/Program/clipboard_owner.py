#!/usr/bin/env python3
"""An owner that takes the clipboard over and over, as some programs do: $1 times a second it
claims the clipboard anew with a new text, for $2 seconds, and answers whoever reads it (its
targets and its text). Prints how many times it took the clipboard, and how many a second.
Speaks to the display through libX11 itself, so that nothing between holds a claim back.

Usage: clipboard_owner.py <copies a second> <seconds> (under an X display)
"""
import ctypes
import sys
import time

rate = float(sys.argv[1])
seconds = float(sys.argv[2])

x = ctypes.CDLL("libX11.so.6")
ulong = ctypes.c_ulong


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ulong), ("requestor", ulong),
                ("selection", ulong), ("target", ulong), ("property", ulong), ("time", ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ulong), ("selection", ulong),
                ("target", ulong), ("property", ulong), ("time", ulong)]


class PropertyNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ulong), ("atom", ulong), ("time", ulong),
                ("state", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", SelectionRequest),
                ("notify", SelectionNotify), ("property", PropertyNotify),
                ("pad", ctypes.c_long * 24)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint]
x.XCreateSimpleWindow.argtypes += [ulong, ulong]
x.XInternAtom.restype = ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ulong, ulong, ulong]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ulong, ctypes.c_long]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
atom = {name: x.XInternAtom(display, name.encode(), 0)
        for name in ("CLIPBOARD", "TARGETS", "UTF8_STRING", "ATOM", "CLIPBOARD_OWNER_TIME")}
PROPERTY_NOTIFY, SELECTION_REQUEST, SELECTION_NOTIFY = 28, 30, 31
PROP_MODE_REPLACE, PROP_MODE_APPEND, PROPERTY_CHANGE_MASK = 0, 2, 1 << 22
x.XSelectInput(display, window, PROPERTY_CHANGE_MASK)
text = b""


def answer(request):
    reply = Event()
    reply.notify.type = SELECTION_NOTIFY
    reply.notify.requestor = request.requestor
    reply.notify.selection = request.selection
    reply.notify.target = request.target
    reply.notify.time = request.time
    reply.notify.property = request.property or request.target
    if request.target == atom["TARGETS"]:
        targets = (ulong * 2)(atom["TARGETS"], atom["UTF8_STRING"])
        x.XChangeProperty(display, request.requestor, reply.notify.property, atom["ATOM"], 32,
                          PROP_MODE_REPLACE, targets, 2)
    elif request.target == atom["UTF8_STRING"]:
        x.XChangeProperty(display, request.requestor, reply.notify.property,
                          atom["UTF8_STRING"], 8, PROP_MODE_REPLACE, text, len(text))
    else:
        reply.notify.property = 0
    x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))


event = Event()


def handle(event):
    """Answers a read; returns the time of a change of the owner's own property."""
    if event.type == SELECTION_REQUEST:
        answer(event.request)
    elif event.type == PROPERTY_NOTIFY and event.property.atom == atom["CLIPBOARD_OWNER_TIME"]:
        return event.property.time
    return None


def claim():
    """Claims the clipboard with a time of the display's own (a claim at "now" may be dated
    after the reads that follow it, which the display then refuses), as owners do."""
    x.XChangeProperty(display, window, atom["CLIPBOARD_OWNER_TIME"], atom["UTF8_STRING"], 8,
                      PROP_MODE_APPEND, b"", 0)
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        when = handle(event)
        if when is not None:
            x.XSetSelectionOwner(display, atom["CLIPBOARD"], window, when)
            return


copies = 0
began = time.monotonic()
while True:
    now = time.monotonic()
    if now - began >= seconds:
        break
    while copies < int((now - began) * rate) + 1:
        text = b"copia %d" % copies
        claim()
        copies += 1
    while x.XPending(display):
        x.XNextEvent(display, ctypes.byref(event))
        handle(event)
    x.XFlush(display)
    time.sleep(0.0005)
elapsed = time.monotonic() - began
print("%d %.1f" % (copies, copies / elapsed))
