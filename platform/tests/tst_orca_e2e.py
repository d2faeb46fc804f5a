#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Each program's main task done with the screen reader Orca, keyboard only.

The real programs run on the private X display (tools/with-xvfb) and the
private session and accessibility buses of the AT-SPI test (its Session and
Program, tst_atspi_e2e.py); Orca runs on the same buses with settings, home
and data folders of its own in a scratch folder, in German, with its default
settings otherwise. What it speaks is taken from its own speech log (the
logger its regression tests read), written line by line to a file: there is
no sound device, and its debug log is large and written late. The keys go in
through xdotool, and each check waits, with a timeout, for a spoken line.

Orca is started from its Python modules, not as the process named "orca":
Orca refuses to start while any other Orca of the user runs, and another
Orca's --replace kills every process of that name; this one neither blocks
nor is killed. Within one CTest run, no other test that takes its resource
lock runs beside it; tools/test tests its builds one after the other.

Exits with 77 (CTest: skipped), with the reason, where Orca or what the
AT-SPI test needs is missing or Orca does not come up.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tst_atspi_e2e as atspi  # noqa: E402 (after the path it is found on)

# How long Orca may take to come up and speak its greeting.
ORCA_START_S = 40
# How long a spoken line may take after the key that causes it.
SPEECH_TIMEOUT_S = 15

# Started by the launcher below inside Orca's own interpreter: its speech log
# goes, flushed at every line, to the file named first; the second names the
# folder of its settings.
ORCA_LAUNCHER = """
import logging, sys
log_path, prefs = sys.argv[1], sys.argv[2]
handler = logging.FileHandler(log_path, encoding="utf-8")
handler.setFormatter(logging.Formatter("%(message)s"))
from orca import speech
logging.getLogger("speech").addHandler(handler)
from orca import orca
orca.getSettingsManager().activate(prefs, {})
sys.exit(orca.main())
"""

SPOKEN = re.compile(r"^SPEECH OUTPUT: '(.*)'")


class Orca:
    """Orca on the private buses, and what it has said."""

    def __init__(self, scratch):
        self.log = os.path.join(scratch, "speech.log")
        open(self.log, "w").close()
        env = dict(os.environ,
                   HOME=scratch,
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   XDG_DATA_HOME=os.path.join(scratch, "data"),
                   XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   # Orca turns the desktop's accessibility setting on; kept
                   # in memory, it touches no one's settings.
                   GSETTINGS_BACKEND="memory",
                   # German as a German user hears it; Orca's translation
                   # needs no installed German locale.
                   LANG="C.UTF-8", LANGUAGE="de")
        self.output = open(os.path.join(scratch, "orca.out"), "w")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-c", ORCA_LAUNCHER, self.log, os.path.join(scratch, "prefs")],
            env=env, stdout=self.output, stderr=subprocess.STDOUT)
        self.read = 0

    def lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as log:
            return [m.group(1) for m in map(SPOKEN.match, log.read().splitlines()) if m]

    def mark(self):
        """From now on, wait_for looks only at what is spoken after this."""
        self.read = len(self.lines())

    def wait_for(self, pattern, what, timeout_s=SPEECH_TIMEOUT_S):
        """Waits for a spoken line that matches `pattern` (a regular
        expression, searched), after the mark; gives it and marks after it."""
        deadline = time.monotonic() + timeout_s
        while True:
            if self.process.poll() is not None:
                raise AssertionError(f"Orca ended with {self.process.returncode} waiting for {what}")
            spoken = self.lines()
            for index in range(self.read, len(spoken)):
                if re.search(pattern, spoken[index]):
                    self.read = index + 1
                    return spoken[index]
            if time.monotonic() > deadline:
                heard = spoken[self.read:]
                raise AssertionError(f"Orca did not say {what} ({pattern!r}) within "
                                     f"{timeout_s} s; it said {heard!r}")
            time.sleep(0.1)

    def said_since_mark(self):
        return self.lines()[self.read:]


def key(*names):
    for name in names:
        atspi.xdotool("key", "--delay", "0", name)
        # One key at a time, as a user goes: Orca speaks each move before
        # the next, and a key pressed in the middle cuts it short.
        time.sleep(0.4)


def type_text(text):
    atspi.xdotool("type", "--delay", "120", text)


class WithOrca(unittest.TestCase):
    orca = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tidy-orca-")
        cls.orca = Orca(cls.scratch)
        try:
            cls.orca.wait_for(r".", "its greeting", timeout_s=ORCA_START_S)
        except AssertionError as error:
            with open(os.path.join(cls.scratch, "orca.out"), errors="replace") as out:
                tail = out.read()[-2000:]
            raise unittest.SkipTest(f"Orca did not come up: {error}; its output: {tail}")

    @classmethod
    def tearDownClass(cls):
        if cls.orca is not None and cls.orca.process.poll() is None:
            cls.orca.process.kill()
            cls.orca.process.wait()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def start(self, name, caption, cwd, args=()):
        program = atspi.Program(name, args, cwd)
        self.addCleanup(program.close)
        program.window(caption)
        self.orca.mark()
        program.focus_window(caption)
        self.orca.wait_for(re.escape(caption), f"the window's caption {caption!r}")
        return program

    def folder(self, names, sub=None):
        root = tempfile.mkdtemp(prefix="tidy-orca-folder-")
        self.addCleanup(shutil.rmtree, root, True)
        folder = os.path.join(root, sub) if sub else root
        os.makedirs(folder, exist_ok=True)
        for name in names:
            with open(os.path.join(folder, name), "wb"):
                pass
        return root, folder

    def open_pairs(self):
        """pairscope in the parent of a folder of pairs, that folder opened
        from the folder list, the focus in the grid on its first cell."""
        root, _ = self.folder(["Queen - Bohemian.mp3", "Beatles - Help.mp3",
                               "Abba - Waterloo.mp3"], sub="Paare")
        self.start("pairscope", "Verzeichnis anzeigen", cwd=root)
        # The folder list ends with the subfolders; Return opens one. Only
        # the grid's size, below, shows that it opened.
        key("End")
        self.orca.wait_for(r"^Paare", "the subfolder selected")
        key("Return")
        # Dirlist, Filelist, Drive, verz, BitBtn1, BitBtn2, then the grid.
        key(*["Tab"] * 6)
        self.orca.wait_for(r"^Paartabelle", "the grid's name")
        self.orca.wait_for(r"3 Zeilen 2 Spalten", "the grid's size")

    def test_pairscope_grid_speaks_cells_and_their_place(self):
        self.open_pairs()
        self.orca.mark()
        moves = self.orca.read
        key("Down")
        self.orca.wait_for(r"^Beatles\.?$", "the cell below")
        # Up and Down read the whole row; the move right is heard on its own.
        self.orca.wait_for(r"^Help\.mp3\.?$", "the rest of its row")
        key("Right")
        self.orca.wait_for(r"^Help\.mp3\.?$", "the cell to the right")
        # Where am I (KP_Enter in Orca's desktop layout): the cell's place.
        key("KP_Enter")
        self.orca.wait_for(r"^Spalte 2 von 2 Zeile 2 von 3", "the cell's column and row")
        key("Left")
        self.orca.wait_for(r"^Beatles\.?$", "the cell back to the left")
        # The grid shows no headers, so none is spoken: not with its role
        # when the column changes, nor as a bare number in where am I.
        headers = [line for line in self.orca.lines()[moves:]
                   if re.search(r"Spaltenkopf|Zeilenkopf|^\d+\.?$", line)]
        self.assertEqual(headers, [], "header spoken although none is shown")

    def test_pairscope_return_in_cut_box_cuts(self):
        self.open_pairs()
        # The grid, then Edit1 (disabled, skipped) and its copy button, then
        # the cut box, which tells what Return does there.
        key("Tab")
        self.orca.wait_for(r"^Text der Zelle kopieren", "the copy button")
        key("Tab")
        self.orca.wait_for(r"^Auszuschneidender Text", "the cut box")
        self.orca.wait_for(r"Eingabetaste", "what Return does in the cut box")
        type_text("a")
        key("Return")
        # Back in the grid: each left cell has lost its first "a".
        key("shift+Tab", "shift+Tab")
        self.orca.wait_for(r"^Paartabelle", "the grid again")
        key("Down")
        self.orca.wait_for(r"^Betles\.?$", "the second cell, cut")
        key("Up")
        self.orca.wait_for(r"^Abb\.?$", "the first cell, cut")

    def test_prefixdrop_speaks_its_error_box(self):
        root, _ = self.folder([])
        self.start("prefixdrop", "Umbennenen", cwd=root)
        # Orca speaks the label "von" or the box's name "von (alter Pfad)".
        self.orca.wait_for(r"^von", "the box von")
        type_text("fehlt - Datei.txt")
        key("Tab")
        type_text("Datei.txt")
        key("Tab")
        self.orca.wait_for(r"^OK", "the OK button")
        self.orca.mark()
        key("space")
        self.orca.wait_for(r"Fehler beim Umbenennen!", "the error box's text")

    def preview(self):
        _, folder = self.folder(["01 - Intro.mp3", "02 Lied.mp3", "03_Ende.mp3", "Bonus.mp3"])
        self.start("digitpeel", "Zahlen löschen!", cwd=folder)
        # Dirlist, Filelist, Drive, then "Vorschau".
        key("Tab", "Tab", "Tab")
        self.orca.wait_for(r"^Vorschau", "the button Vorschau")
        key("space")

    def test_digitpeel_tells_lines_after_vorschau(self):
        self.preview()
        self.orca.wait_for(r"4 Zeilen im Feld Neue Namen", "that the lines are there")

    # Orca builds a line it reads from the memo's attribute runs: a run that
    # misses the character at its offset loses each line's last one.
    def test_digitpeel_memo_lines_are_spoken_whole(self):
        self.preview()
        key("Tab")
        self.orca.wait_for(r"^Neue Namen", "the memo")
        key("ctrl+Home")
        self.orca.mark()
        for line in ["Lied.mp3", "03_Ende.mp3", "Bonus.mp3"]:
            key("Down")
            self.orca.wait_for(rf"^{re.escape(line)}\.?$", f"the line {line!r} whole")


def main():
    if not os.access("/usr/bin/orca", os.X_OK):
        atspi.skip("Orca is missing (tools/deps installs orca and speech-dispatcher)")
    try:
        # Found, not loaded: loading it connects to the accessibility bus.
        subprocess.run(["/usr/bin/python3", "-c",
                        "import importlib.util, sys; "
                        "sys.exit(importlib.util.find_spec('orca.orca') is None)"],
                       check=True, timeout=60, capture_output=True)
    except (subprocess.SubprocessError, OSError) as error:
        atspi.skip(f"Orca's modules do not load: {error}")
    for name, needed in [("dbus-daemon", shutil.which("dbus-daemon")),
                         (atspi.LAUNCHER, os.access(atspi.LAUNCHER, os.X_OK)),
                         (atspi.REGISTRY, os.access(atspi.REGISTRY, os.X_OK)),
                         ("xdotool", shutil.which("xdotool"))]:
        if not needed:
            atspi.skip(f"{name} is missing (tools/deps installs it)")
    if not os.environ.get("DISPLAY"):
        atspi.skip("no X display (run under tools/with-xvfb)")
    for name in ("digitpeel", "prefixdrop", "pairscope"):
        if not os.access(atspi.built_program(name), os.X_OK):
            print(f"FAIL: {atspi.built_program(name)} is not built", flush=True)
            return 1

    atspi.become_subreaper()
    atspi.start_watchdog()
    for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop, lambda number, frame: (atspi.kill_everything_started(), os._exit(1)))
    session = atspi.Session()
    try:
        try:
            import pyatspi
            from gi.repository import GLib
        except ImportError as error:
            atspi.skip(f"{error} (tools/deps installs python3-pyatspi)")
        warnings.simplefilter("ignore", DeprecationWarning)
        atspi.pyatspi, atspi.GLib = pyatspi, GLib
        pyatspi.setTimeout(atspi.CALL_TIMEOUT_MS, atspi.START_TIMEOUT_S * 1000)
        result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]], exit=False,
                               warnings=False).result
        if result.skipped and not result.failures and not result.errors and \
                result.testsRun == len(result.skipped):
            print("SKIP: " + result.skipped[0][1], flush=True)
            return atspi.SKIPPED
        return 0 if result.wasSuccessful() else 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
