"""Reads and drives a program over AT-SPI the way a screen reader does, for the end-to-end tests.

Usage: screen_reader.py <pid> <step>...
Steps, taken in order, each with its arguments:
  expect <name> <current> <minimum> <maximum> <description>
      waits until the element named <name> has these Value numbers and description
  focus <name>        gives the element the keyboard once
  set <name> <value>  sets the element's current value once
  run <command>       runs a shell command and waits for it to end successfully

One AT-SPI session for every step, with the event main loop running and a listener for property
changes, as a screen reader keeps them: the library then answers names and descriptions from
what the program last told it, so a change the program does not announce is never read. Each
wait has a deadline a busy machine meets; an action is never repeated.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE = 120.0
POLL_MS = 250


class Failure(Exception):
    pass


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(pid, name):
    app = application(pid)
    if app is None:
        return None
    return pyatspi.findDescendant(app, lambda node: node is not None and node.name == name)


def reading(node):
    value = node.queryValue()
    return (value.currentValue, value.minimumValue, value.maximumValue, node.description)


class Session:
    def __init__(self, pid, steps):
        self.pid = pid
        self.steps = steps
        self.failure = None

    def element(self, name):
        """Waits for the element, which may show only after an earlier step."""
        deadline = time.monotonic() + DEADLINE
        while True:
            try:
                node = find(self.pid, name)
                if node is not None:
                    return node
            except GLib.Error:
                # The tree changed under the walk (a window refilled): looked for again.
                pass
            if time.monotonic() > deadline:
                raise Failure(f"no element named {name!r} within {DEADLINE:.0f} s")
            yield

    def expect(self, name, current, minimum, maximum, description):
        wanted = (float(current), float(minimum), float(maximum), description)
        deadline = time.monotonic() + DEADLINE
        seen = None
        while True:
            node = yield from self.element(name)
            try:
                seen = reading(node)
            except (GLib.Error, NotImplementedError) as error:
                seen = error
            if seen == wanted:
                print(f"  {name}: {seen[0]:g} of {seen[1]:g}..{seen[2]:g}, {seen[3]!r}", flush=True)
                return
            if time.monotonic() > deadline:
                raise Failure(f"{name!r} reads {seen}, not {wanted}")
            yield

    def focus(self, name):
        node = yield from self.element(name)
        if not node.queryComponent().grabFocus():
            raise Failure(f"{name!r} refused the keyboard")

    def set(self, name, value):
        node = yield from self.element(name)
        node.queryValue().currentValue = float(value)

    def run(self, command):
        result = subprocess.run(command, shell=True)
        if result.returncode != 0:
            raise Failure(f"{command!r} ended with status {result.returncode}")
        yield

    def all_steps(self):
        steps = list(self.steps)
        arity = {"expect": 5, "focus": 1, "set": 2, "run": 1}
        while steps:
            step = steps.pop(0)
            if step not in arity or len(steps) < arity[step]:
                raise Failure(f"cannot read the step {step!r}")
            arguments = steps[: arity[step]]
            del steps[: arity[step]]
            yield from getattr(self, step)(*arguments)

    def drive(self):
        walk = self.all_steps()

        def advance():
            try:
                next(walk)
                return True
            except StopIteration:
                pass
            except Failure as failure:
                self.failure = str(failure)
            pyatspi.Registry.stop()
            return False

        GLib.timeout_add(POLL_MS, advance)
        pyatspi.Registry.registerEventListener(lambda event: None, "object:property-change")
        pyatspi.Registry.start()
        return self.failure


def main():
    failure = Session(int(sys.argv[1]), sys.argv[2:]).drive()
    if failure:
        print(f"FAILED over AT-SPI: {failure}", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
