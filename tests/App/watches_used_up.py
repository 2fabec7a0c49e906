"""Runs a command with the user's inotify watches used up, as an editor or a sync tool watching a
large tree leaves them: every watch the command asks for is refused (ENOSPC).

Usage: unshare --user --map-root-user watches_used_up.py <command> [<argument>...]

The system counts watches per user and per user namespace, and a namespace may lower its own
limit: in a namespace of its own, this lowers the limit to a few dozen, so that using them up
costs the user's other programs (the tests beside this one) no more than that. It then holds
watches on folders of its own until the system refuses the next one, runs the command, passes
SIGTERM and SIGINT on to it, and ends with its status.
"""

import ctypes
import errno
import os
import shutil
import signal
import subprocess
import sys
import tempfile

LIMIT = 32
IN_CREATE = 0x100

libc = ctypes.CDLL(None, use_errno=True)


def refused(message):
    sys.exit(f"watches_used_up: {message}: {os.strerror(ctypes.get_errno())}")


try:
    with open("/proc/sys/user/max_inotify_watches", "w", encoding="ascii") as limit:
        limit.write(str(LIMIT))
except OSError as error:
    sys.exit(f"watches_used_up: the limit of watches cannot be set here ({error}): run it as root "
             "of a user namespace of its own")

instance = libc.inotify_init1(os.O_CLOEXEC)
if instance < 0:
    refused("no inotify instance")
folders = tempfile.mkdtemp(prefix="watched-")
held = 0
while True:
    folder = os.path.join(folders, str(held))
    os.mkdir(folder)
    if libc.inotify_add_watch(instance, folder.encode(), IN_CREATE) < 0:
        if ctypes.get_errno() != errno.ENOSPC:
            refused(f"watch {held + 1} failed otherwise than for the limit")
        break
    held += 1
    if held > LIMIT:
        sys.exit(f"watches_used_up: {held} watches held, more than the limit of {LIMIT}")
print(f"watches_used_up: {held} watches held, the next one refused", file=sys.stderr, flush=True)

child = subprocess.Popen(sys.argv[1:])
for caught in (signal.SIGTERM, signal.SIGINT):
    signal.signal(caught, lambda number, _: child.send_signal(number))
status = child.wait()
shutil.rmtree(folders, ignore_errors=True)
sys.exit(status if status >= 0 else 128 - status)
