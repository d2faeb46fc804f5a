#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The three programs as a screen reader meets them.

Each real program runs on the private X display (tools/with-xvfb) with Qt's
accessibility bridge on, and this script walks its tree over D-Bus as a
screen reader does (pyatspi): a private session bus of its own, the AT-SPI bus
launcher on it, and the registry that the accessibility bus starts on demand.
Every D-Bus call has a timeout, so a program that hangs on a query makes the
test fail within seconds instead of hanging it; a watchdog kills whatever is
left. Everything this script started, and everything those started in turn,
is killed and reaped at the end.

Exits with 77 (CTest: skipped), with the reason on standard output, where the
machine lacks what the test needs (tools/deps installs it).
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

SKIPPED = 77
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"

# How long one D-Bus call to a program may take before it counts as hung; a
# healthy answer takes milliseconds, also in the sanitizer build.
CALL_TIMEOUT_MS = 5000
# How long a program may take to start and show its window.
START_TIMEOUT_S = 30
# After this, the watchdog kills everything and ends the script (CTest's own
# timeout is 300 s).
WATCHDOG_S = 240

DIGITPEEL_FILES = ["01 - Intro.mp3", "02 - Lied.mp3", "03 - Ende.mp3"]
DIGITPEEL_LINES = ["- Intro.mp3", "- Lied.mp3", "- Ende.mp3"]

# The roles of the controls a user meets; what a control holds (list items,
# cells, headers, scroll bars, a drop-down's popup) is not a control of its own.
CONTROL_ROLES = {"push button", "text", "list", "table", "combo box", "label", "panel"}


def skip(reason):
    print("SKIP: " + reason, flush=True)
    sys.exit(SKIPPED)


def built_program(name):
    return os.path.join(os.environ.get("TIDY_BIN_DIR", "."), name)


# --- processes --------------------------------------------------------------

def become_subreaper():
    # Whatever our children leave behind (the accessibility bus the launcher
    # starts, the registry that bus starts) comes to us when its parent ends,
    # so that it can be found and reaped at the end.
    pr_set_child_subreaper = 36
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0)


def descendants():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [os.getpid()]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def kill_everything_started():
    # Killed and reaped until none is left: a bus may have started one more
    # meanwhile, and a killed parent hands its children to us.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        for pid in descendants():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            while os.waitpid(-1, os.WNOHANG)[0] != 0:
                pass
        except ChildProcessError:
            return  # no child left, and no child's child
        time.sleep(0.05)
    print("could not end every process this test started", flush=True)


def start_watchdog():
    def fire():
        print(f"watchdog: the test still ran after {WATCHDOG_S} s; killing everything",
              flush=True)
        kill_everything_started()
        os._exit(1)

    timer = threading.Timer(WATCHDOG_S, fire)
    timer.daemon = True
    timer.start()


def read_line(pipe, timeout_s):
    ready, _, _ = select.select([pipe], [], [], timeout_s)
    return pipe.readline().strip() if ready else ""


class Session:
    """The private session bus and the AT-SPI bus launcher on it."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="tidy-atspi-")
        # The launcher puts the accessibility bus's socket under the runtime
        # folder; a folder of our own keeps parallel runs apart.
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = read_line(self.bus.stdout, 20)
        if not address:
            raise RuntimeError("the private session bus did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Until the launcher holds its name, a client asking for the
        # accessibility bus would have the session bus start a second one.
        deadline = time.monotonic() + 20
        while not self.has_owner("org.a11y.Bus"):
            if time.monotonic() > deadline or self.launcher.poll() is not None:
                raise RuntimeError("the AT-SPI bus launcher did not come up")
            time.sleep(0.1)

    @staticmethod
    def has_owner(name):
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            timeout=20, capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def close(self):
        kill_everything_started()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Program:
    """A built program started on the display with the accessibility bridge
    on; killed when the test is done with it or when its watchdog fires."""

    def __init__(self, name, args=(), cwd=None):
        env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_QPA_PLATFORM="xcb")
        self.name = name
        self.process = subprocess.Popen([built_program(name), *args], cwd=cwd, env=env)
        self.watchdog = threading.Timer(WATCHDOG_S / 2, self.kill)
        self.watchdog.daemon = True
        self.watchdog.start()

    def kill(self):
        # A program spinning in a query ignores SIGTERM's polite request.
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.watchdog.cancel()
        self.kill()

    def focus_window(self, caption):
        """Gives the program's X window the keyboard focus: without a window
        manager nobody else does."""
        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", f"^{caption}$"],
            check=True, timeout=20, capture_output=True, text=True).stdout.split()[0]
        xdotool("windowfocus", "--sync", window)

    def window(self, caption):
        """Its window with `caption` in the accessible tree, waiting for it."""
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"{self.name} ended with {self.process.returncode}")
            try:
                for app in pyatspi.Registry.getDesktop(0):
                    if app is None or app.get_process_id() != self.process.pid:
                        continue
                    for window in app:
                        if window is not None and window.name == caption:
                            return window
            except GLib.Error:
                pass  # the program is still connecting
            time.sleep(0.2)
        raise AssertionError(f"no window captioned {caption!r} of {self.name} came up over AT-SPI")


# --- the tree as a screen reader reads it -----------------------------------

def controls(window):
    """(role, name) of every control below `window`, in tree order. A
    drop-down list is named by its current entry (Qt's way under Linux), so
    it is listed by its description, which says what it is."""
    found = []

    def walk(node):
        for child in node:
            if child is None:
                continue
            role = child.getRoleName()
            if role == "combo box":
                found.append((role, child.description))
            elif role in CONTROL_ROLES:
                found.append((role, child.name))
            # What a control holds (entries, cells, a popup, scroll bars) is
            # its content; only a panel holds controls.
            if role not in CONTROL_ROLES or role == "panel":
                walk(child)

    walk(window)
    return found


def find(window, role, name):
    for node in pyatspi.utils.findAllDescendants(
            window, lambda n: n is not None and n.getRoleName() == role and n.name == name):
        return node
    raise AssertionError(f"no {role} named {name!r}")


def memo_text(memo):
    text = memo.queryText()
    return text.getText(0, text.characterCount)


def wait_for(condition, what, timeout_s=20):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if condition():
            return
        pump_events(0.1)
    raise AssertionError(f"waited {timeout_s} s in vain for {what}")


def pump_events(seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.01)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --- the tests --------------------------------------------------------------

class Programs(unittest.TestCase):
    def start(self, name, args=(), cwd=None):
        program = Program(name, args, cwd)
        self.addCleanup(program.close)
        return program

    def digitpeel_folder(self, names=DIGITPEEL_FILES):
        folder = tempfile.mkdtemp(prefix="tidy-atspi-folder-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in names:
            with open(os.path.join(folder, name), "wb"):
                pass
        return folder

    def test_every_control_has_its_german_name(self):
        folder = self.digitpeel_folder()
        cases = [
            ("digitpeel", "Zahlen löschen!", [
                ("list", "Ordner"), ("list", "Dateien"), ("combo box", "Laufwerk"),
                ("push button", "Vorschau"), ("text", "Neue Namen"),
                ("push button", "Ausführung"),
            ]),
            ("prefixdrop", "Umbennenen", [
                ("label", "von"), ("label", "nach"), ("text", "von (alter Pfad)"),
                ("text", "nach (neuer Pfad)"), ("push button", "OK"),
            ]),
            ("pairscope", "Verzeichnis anzeigen", [
                ("label", "Titel"), ("list", "Ordner"), ("list", "Dateien"),
                ("combo box", "Laufwerk"), ("text", "Titel"), ("push button", "Explorer"),
                ("push button", "Ordnernamen kopieren"), ("panel", "Paare"),
                ("push button", "Text aus der linken Spalte ausschneiden"),
                ("table", "Paartabelle"), ("text", "Text der Zelle"),
                ("push button", "Text der Zelle kopieren"), ("text", "Auszuschneidender Text"),
            ]),
        ]
        for name, caption, expected in cases:
            with self.subTest(program=name):
                # Killed, never closed: pairscope writes no settings file.
                program = self.start(name, cwd=folder)
                window = program.window(caption)
                self.assertEqual(sorted(controls(window)), sorted(expected))
                program.close()

    def test_each_window_is_a_frame_and_nothing_inside_is_one(self):
        # A screen reader takes a "frame" for a top-level window and drops the
        # focus events of one that is not active: a container inside a window
        # taken for one silences every control in it.
        folder = self.digitpeel_folder()
        for name, caption in [("digitpeel", "Zahlen löschen!"), ("prefixdrop", "Umbennenen"),
                              ("pairscope", "Verzeichnis anzeigen")]:
            with self.subTest(program=name):
                program = self.start(name, cwd=folder)
                window = program.window(caption)
                self.assertEqual(window.getRoleName(), "frame")
                inner = pyatspi.utils.findAllDescendants(
                    window, lambda n: n is not None and n.getRoleName() == "frame")
                self.assertEqual([(node.name, node.parent.name) for node in inner], [])
                program.close()

    def test_digitpeel_announces_the_lines_after_each_press(self):
        # What a screen reader speaks while the focus stays on the pressed
        # button: a notification that appears, named by its message.
        told = []

        def on_showing(event):
            if event.detail1 and event.source.getRoleName() == "notification":
                told.append((event.source.name, event.source.parent.name))

        pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, on_showing,
                        "object:state-changed:showing")
        for files, message in [(0, "Das Feld Neue Namen ist leer"),
                               (1, "1 Zeile im Feld Neue Namen"),
                               (3, "3 Zeilen im Feld Neue Namen")]:
            program = self.start("digitpeel", cwd=self.digitpeel_folder(DIGITPEEL_FILES[:files]))
            window = program.window("Zahlen löschen!")
            # The same outcome twice is told twice.
            for button in ["Vorschau", "Vorschau", "Ausführung"]:
                with self.subTest(files=files, button=button):
                    told.clear()
                    find(window, "push button", button).queryAction().doAction(0)
                    wait_for(lambda: told, f"a notification after \"{button}\"")
                    self.assertEqual(told, [(message, "Zahlen löschen!")])
            # Nothing of it is a control of the window.
            self.assertNotIn("notification", [child.getRoleName() for child in window])
            program.close()

    def preview(self, program):
        window = program.window("Zahlen löschen!")
        memo = find(window, "text", "Neue Namen")
        self.assertEqual(memo_text(memo), "Memo")
        vorschau = find(window, "push button", "Vorschau").queryAction()
        self.assertEqual(vorschau.getName(0), "Press")
        vorschau.doAction(0)
        wait_for(lambda: memo_text(memo).rstrip("\n") == "\n".join(DIGITPEEL_LINES),
                 "the memo's lines after \"Vorschau\"")
        return window, memo

    def test_digitpeel_memo_reads_line_by_line_and_word_at_start(self):
        program = self.start("digitpeel", cwd=self.digitpeel_folder())
        window, memo = self.preview(program)
        text = memo.queryText()

        # Line by line, as a screen reader reads at the caret.
        offset = 0
        for line in DIGITPEEL_LINES:
            with self.subTest(line=line):
                got, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
                self.assertEqual((got.rstrip("\n"), start), (line, offset))
            offset += len(line) + 1

        # The first line starts with a character that is no part of a word.
        # The query has to come back (a hang surfaces as a D-Bus timeout),
        # with a piece of the first line that starts at offset 0.
        try:
            got, start, end = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START)
        except GLib.Error as error:
            raise AssertionError(
                f"the word at offset 0 did not come within {CALL_TIMEOUT_MS} ms: {error}") from None
        self.assertEqual(start, 0, (got, start, end))
        self.assertLessEqual(end, len(DIGITPEEL_LINES[0]) + 1, (got, start, end))
        self.assertEqual(got, text.getText(start, end))
        # And the program still answers.
        self.assertEqual(text.characterCount, len(memo_text(memo)))
        self.assertEqual(window.name, "Zahlen löschen!")

    def test_digitpeel_memo_reports_caret_moves_by_line(self):
        program = self.start("digitpeel", cwd=self.digitpeel_folder())
        window, memo = self.preview(program)
        text = memo.queryText()

        moves = []

        def on_caret_moved(event):
            if event.source == memo:
                moves.append(event.detail1)

        pyatspi.Registry.registerEventListener(on_caret_moved, "object:text-caret-moved")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, on_caret_moved,
                        "object:text-caret-moved")
        program.focus_window("Zahlen löschen!")
        self.assertTrue(memo.queryComponent().grabFocus())
        wait_for(lambda: memo.getState().contains(pyatspi.STATE_FOCUSED), "the memo's focus")
        xdotool("key", "ctrl+Home")
        pump_events(0.3)
        moves.clear()

        # Each arrow down: one event at the start of the next line, and the
        # line at that offset is the one the user arrived at.
        for line in DIGITPEEL_LINES[1:]:
            before = text.caretOffset
            xdotool("key", "Down")
            try:
                wait_for(lambda: moves, "a caret-moved event after Down", timeout_s=5)
            except AssertionError as error:
                raise AssertionError(f"{error}; the caret went from {before} to "
                                     f"{text.caretOffset}") from None
            offset = moves[-1]
            got, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
            self.assertEqual(got.rstrip("\n"), line)
            self.assertEqual(text.caretOffset, offset)
            moves.clear()


def main():
    for name, needed in [("dbus-daemon", shutil.which("dbus-daemon")),
                         ("dbus-send", shutil.which("dbus-send")),
                         (LAUNCHER, os.access(LAUNCHER, os.X_OK)),
                         (REGISTRY, os.access(REGISTRY, os.X_OK))]:
        if not needed:
            skip(f"{name} is missing (tools/deps installs dbus and at-spi2-core)")
    if not shutil.which("xdotool"):
        skip("xdotool is missing (tools/deps installs it)")
    if not os.environ.get("DISPLAY"):
        skip("no X display (run under tools/with-xvfb)")
    for name in ("digitpeel", "prefixdrop", "pairscope"):
        if not os.access(built_program(name), os.X_OK):
            print(f"FAIL: {built_program(name)} is not built", flush=True)
            return 1

    become_subreaper()
    start_watchdog()
    # Stopped from outside (CTest's timeout, Ctrl+C): nothing is left behind.
    for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop, lambda number, frame: (kill_everything_started(), os._exit(1)))
    session = Session()
    try:
        # Both read the session bus's address when they first connect.
        global pyatspi, GLib
        try:
            import pyatspi
            from gi.repository import GLib
        except ImportError as error:
            skip(f"{error} (tools/deps installs python3-pyatspi)")
        # pyatspi calls what Atspi now marks as deprecated, on every query.
        warnings.simplefilter("ignore", DeprecationWarning)
        pyatspi.setTimeout(CALL_TIMEOUT_MS, START_TIMEOUT_S * 1000)
        result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]], exit=False, warnings=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
