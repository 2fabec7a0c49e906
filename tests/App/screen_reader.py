"""Reads and drives a program over AT-SPI the way a screen reader does, for the end-to-end tests.

Usage: screen_reader.py <pid> <step>...
Steps, taken in order, each with its arguments:
  expect <name> <current> <minimum> <maximum> <description>
      waits until the element named <name> has these Value numbers and description
  focus <name>        gives the element the keyboard once
  set <name> <value>  sets the element's current value once
  do <name> <action>  does the element's action of that name once, as a screen reader's user
                      activating it
  checked <name> <yes|no>
                      waits until the element is checked, or is not
  described <name> <description>
                      waits until the element has this description
  shown <name>        waits until an element with the name shows on screen
  gone <name>         waits until no element has the name
  status <start>      waits until the program's status bar shows a text that begins so, as a
                      user reads how many files a folder holds before selecting them
  menu                waits until a menu pops up after the last action: Qt lists no pop-up
                      among the program's elements, a screen reader hears of it by its event
  run <command>       runs a shell command and waits for it to end successfully
  click <name>        moves the pointer to the middle of the element on screen and clicks the
                      left button with xdotool, once
  wheel <name> <button>
                      moves the pointer to the middle of the element on screen and turns the
                      wheel one notch with xdotool (button 4 up, 5 down), once; then waits until
                      the element has moved on screen, its page scrolled

One AT-SPI session for every step, with the event main loop running and listeners for property,
state and children changes, as a screen reader keeps them: the library then answers names,
descriptions, states and children from what the program last told it, so a change the program
does not announce is never read. Each wait has a deadline a busy machine meets; an action is
never repeated.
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


def on_screen(node):
    """The element's place on the screen: x, y, width, height."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x, extents.y, extents.width, extents.height


class Session:
    def __init__(self, pid, steps):
        self.pid = pid
        self.steps = steps
        self.failure = None
        # Menus the program said it showed: in all, and before the last action.
        self.menus = 0
        self.menus_before_action = 0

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

    def until(self, name, read, wanted, told):
        """Waits until read(element) gives wanted; told(wanted) says it once it does."""
        deadline = time.monotonic() + DEADLINE
        seen = None
        while True:
            node = yield from self.element(name)
            try:
                seen = read(node)
            except (GLib.Error, NotImplementedError) as error:
                # Gone again before it was read, or not of that kind yet: read anew.
                seen = error
            if seen == wanted:
                print(f"  {name}: {told(seen)}", flush=True)
                return
            if time.monotonic() > deadline:
                raise Failure(f"{name!r} reads {seen}, not {wanted}")
            yield

    def expect(self, name, current, minimum, maximum, description):
        wanted = (float(current), float(minimum), float(maximum), description)
        yield from self.until(
            name,
            reading,
            wanted,
            lambda seen: f"{seen[0]:g} of {seen[1]:g}..{seen[2]:g}, {seen[3]!r}",
        )

    def focus(self, name):
        node = yield from self.element(name)
        if not node.queryComponent().grabFocus():
            raise Failure(f"{name!r} refused the keyboard")

    def set(self, name, value):
        node = yield from self.element(name)
        node.queryValue().currentValue = float(value)

    def do(self, name, action):
        node = yield from self.element(name)
        actions = node.queryAction()
        offered = [actions.getName(index) for index in range(actions.nActions)]
        if action not in offered:
            raise Failure(f"{name!r} offers the actions {offered}, not {action!r}")
        self.menus_before_action = self.menus
        if not actions.doAction(offered.index(action)):
            raise Failure(f"{name!r} refused its action {action!r}")

    def checked(self, name, wanted):
        if wanted not in ("yes", "no"):
            raise Failure(f"cannot read {wanted!r} as checked or not")
        yield from self.until(
            name,
            lambda node: "yes" if node.getState().contains(pyatspi.STATE_CHECKED) else "no",
            wanted,
            lambda seen: "checked" if seen == "yes" else "not checked",
        )

    def described(self, name, wanted):
        yield from self.until(name, lambda node: node.description, wanted, repr)

    def shown(self, name):
        yield from self.until(
            name,
            lambda node: node.getState().contains(pyatspi.STATE_SHOWING),
            True,
            lambda seen: "shown",
        )

    def gone(self, name):
        deadline = time.monotonic() + DEADLINE
        while True:
            try:
                if find(self.pid, name) is None:
                    print(f"  {name}: gone", flush=True)
                    return
            except GLib.Error:
                # The tree changed under the walk: looked at again.
                pass
            if time.monotonic() > deadline:
                raise Failure(f"an element named {name!r} is still there after {DEADLINE:.0f} s")
            yield

    def status(self, start):
        def shown_bar(node):
            return (
                node is not None
                and node.getRole() == pyatspi.ROLE_STATUS_BAR
                and node.getState().contains(pyatspi.STATE_SHOWING)
            )

        deadline = time.monotonic() + DEADLINE
        seen = None
        while True:
            try:
                app = application(self.pid)
                bar = pyatspi.findDescendant(app, shown_bar) if app is not None else None
                seen = bar.name if bar is not None else None
                if seen is not None and seen.startswith(start):
                    print(f"  status bar: {start}", flush=True)
                    return
            except GLib.Error:
                # The tree changed under the walk: looked at again.
                pass
            if time.monotonic() > deadline:
                raise Failure(f"the status bar reads {seen!r}, not {start!r}, after {DEADLINE:.0f} s")
            yield

    def menu(self):
        deadline = time.monotonic() + DEADLINE
        while self.menus == self.menus_before_action:
            if time.monotonic() > deadline:
                raise Failure(f"no menu popped up within {DEADLINE:.0f} s")
            yield
        print("  a menu popped up", flush=True)

    def heard(self, event):
        if not event.type.startswith("object:state-changed:showing") or event.detail1 != 1:
            return
        try:
            if event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
                self.menus += 1
        except GLib.Error:
            # Gone before it was read: a menu that closed at once is not one that showed.
            pass

    def run(self, command):
        result = subprocess.run(command, shell=True)
        if result.returncode != 0:
            raise Failure(f"{command!r} ended with status {result.returncode}")
        yield

    def press(self, node, button):
        """Moves the pointer to the middle of the element and clicks the button; gives the place
        the element had."""
        x, y, width, height = on_screen(node)
        subprocess.run(
            ["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2),
             "click", button],
            check=True,
        )
        return y

    def click(self, name):
        node = yield from self.element(name)
        self.menus_before_action = self.menus
        self.press(node, "1")

    def wheel(self, name, button):
        node = yield from self.element(name)
        y = self.press(node, button)
        deadline = time.monotonic() + DEADLINE
        while True:
            yield
            node = yield from self.element(name)
            try:
                now = on_screen(node)[1]
            except GLib.Error:
                # Gone again before it was read: read anew.
                now = y
            if now != y:
                print(f"  {name}: the wheel moved it from y {y} to y {now}", flush=True)
                return
            if time.monotonic() > deadline:
                raise Failure(f"the wheel over {name!r} did not scroll it within {DEADLINE:.0f} s")

    def all_steps(self):
        steps = list(self.steps)
        arity = {
            "expect": 5, "focus": 1, "set": 2, "do": 2, "checked": 2, "described": 2, "shown": 1,
            "gone": 1, "status": 1,
            "menu": 0, "run": 1, "click": 1, "wheel": 2,
        }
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
        pyatspi.Registry.registerEventListener(
            self.heard,
            "object:property-change",
            "object:state-changed",
            "object:children-changed",
        )
        pyatspi.Registry.start()
        return self.failure


def main():
    failure = Session(int(sys.argv[1]), sys.argv[2:]).drive()
    if failure:
        print(f"FAILED over AT-SPI: {failure}", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
