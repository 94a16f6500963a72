"""The key wait under a real terminal: the program runs as a session leader
with a pseudo-terminal as its controlling terminal, while its standard input
and output are pipes. A wait must block until a key is typed on the terminal,
not echo it, leave standard input alone and restore the terminal settings."""

import fcntl
import os
import select
import subprocess
import sys
import termios
import time
import unittest

from tintaro_run import (BANNER, BIN, ERROR_1, GRADIENTS_RUN, TIMEOUT, USAGE_START, SandboxCase, blocked_reading,
                         error_4, fixture, listing, reads_done, require_key_waits_to_be_seen)

KEY = b"k"
STDIN_DATA = b"left for whoever reads standard input next\n"


class TerminalRun:
    """One run of the program on a fresh pseudo-terminal."""

    def __init__(self, args, argv0, cwd, stdin, preexec_fn=None):
        self.master, self.slave = os.openpty()
        self.terminal = os.ttyname(self.slave)
        self.settings_before = termios.tcgetattr(self.slave)
        stdin_read, stdin_write = os.pipe()
        os.write(stdin_write, stdin)
        os.close(stdin_write)
        self.stdin = stdin_read  # our copy of the read end shows what is left unread
        slave = self.slave

        def take_terminal():  # runs after setsid(): the pty becomes the controlling terminal
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if preexec_fn is not None:
                preexec_fn()

        self.proc = subprocess.Popen(
            [argv0] + args, executable=BIN, cwd=cwd, stdin=stdin_read, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, start_new_session=True, preexec_fn=take_terminal)
        self.out = b""

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        for fd in (self.master, self.slave, self.stdin):
            os.close(fd)

    def _until(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting until " + what)
            time.sleep(0.01)

    def read_until(self, expected):
        """Reads standard output until it holds exactly the expected text."""
        deadline = time.monotonic() + TIMEOUT
        while self.out != expected:
            if not expected.startswith(self.out) or time.monotonic() > deadline:
                raise AssertionError("output %r, expected %r" % (self.out, expected))
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError("output ended at %r, expected %r" % (self.out, expected))
                self.out += chunk

    def waiting_for_key(self):
        """Asleep in a read of the terminal: in a key wait, its settings changed."""
        if self.proc.poll() is not None:
            raise AssertionError("the program ended instead of waiting for a key")
        return blocked_reading(self.proc.pid, "/dev/tty", self.terminal)

    def queued(self):
        """The bytes typed on the terminal that nobody has read yet."""
        return int.from_bytes(fcntl.ioctl(self.slave, termios.TIOCINQ, b"\0\0\0\0"), sys.byteorder)

    def press_key(self, key=KEY):
        self._until(self.waiting_for_key, "the program waits for a key")
        reads_before = reads_done(self.proc.pid)
        os.write(self.master, key)

        # The terminal hands typed bytes on with a delay: the key is read once
        # the blocked read has returned and nothing is left in the queue.
        def key_read():
            if self.proc.poll() is not None:
                if self.queued() != 0:
                    raise AssertionError("the program ended with %d bytes of the key unread" % self.queued())
                return True
            return reads_done(self.proc.pid) > reads_before and self.queued() == 0
        self._until(key_read, "the key has been read")

    def finish(self):
        try:
            self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program is still running (waiting for another key?)")
        self.out += self.proc.stdout.read()
        return self.proc.returncode, self.proc.stderr.read()

    def echoed(self):
        """Whatever the terminal showed: the program's output goes to a pipe,
        so anything here was echoed."""
        os.set_blocking(self.master, False)
        try:
            return os.read(self.master, 65536)
        except BlockingIOError:
            return b""

    def unread_stdin(self):
        os.set_blocking(self.stdin, False)
        try:
            return os.read(self.stdin, 65536)
        except BlockingIOError:
            return b""


class KeyWaitTest(SandboxCase):

    def setUp(self):
        super().setUp()
        require_key_waits_to_be_seen(self)

    def test_waits(self):
        missing = os.path.join(self.root, "missing.svg")
        gradients = fixture("gradients.svg")
        no_folder = os.path.join(self.root, "missing")
        failures = (listing((b"fade", 2), (b"band", 3)) + error_4(os.path.join(no_folder, "fade.ggr"))
                    + error_4(os.path.join(no_folder, "band.ggr")))
        # (case, argv[0] or None, arguments, standard input, output at each wait,
        #  whole output, whether standard input must be left unread)
        cases = [
            ("argument mode, no error: no wait", None, [gradients], STDIN_DATA, [], GRADIENTS_RUN, True),
            ("argument mode, missing file", None, [missing], STDIN_DATA, [ERROR_1], ERROR_1, True),
            ("--help: no wait", None, ["--help"], STDIN_DATA, [], None, True),
            ("argument mode, two missing files", None, [missing, missing], STDIN_DATA,
             [ERROR_1, ERROR_1 + ERROR_1], ERROR_1 + ERROR_1, True),
            ("argument mode, two write failures: one wait after them", os.path.join(no_folder, "tintaro"),
             [gradients], STDIN_DATA, [failures], failures, True),
            ("interactive mode, missing file: two waits", None, [], os.fsencode(missing) + b"\n",
             [BANNER + ERROR_1, BANNER + ERROR_1], BANNER + ERROR_1, False),
            ("interactive mode, no error: the final wait", None, [], os.fsencode(gradients) + b"\n",
             [BANNER + GRADIENTS_RUN], BANNER + GRADIENTS_RUN, False),
        ]
        for case, argv0, args, stdin, at_waits, whole, stdin_unread in cases:
            with self.subTest(case):
                run = TerminalRun(args, argv0 or self.argv0, self.cwd, stdin)
                try:
                    for expected in at_waits:
                        run.read_until(expected)
                        run.press_key()
                    code, errors = run.finish()
                    self.assertEqual((code, errors), (0, b""))
                    if whole is None:
                        self.assertRegex(run.out, USAGE_START)
                    else:
                        self.assertEqual(run.out, whole)
                    self.assertEqual(run.echoed(), b"")
                    self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                    if stdin_unread:
                        self.assertEqual(run.unread_stdin(), stdin)
                finally:
                    run.close()

    def test_one_key_press_ends_one_wait(self):
        # Keys that send several bytes at once; each press ends one wait, and
        # nothing of it is left for the next wait or for the shell afterwards.
        keys = [("arrow up", b"\x1b[A"), ("F5", b"\x1b[15~"), ("two-byte character", "ł".encode()),
                ("Alt+x", b"\x1bx")]
        missing = os.path.join(self.root, "missing.svg")
        for case, key in keys:
            with self.subTest(case):
                run = TerminalRun([], self.argv0, self.cwd, os.fsencode(missing) + b"\n")
                try:
                    run.read_until(BANNER + ERROR_1)
                    run.press_key(key)
                    run.press_key(key)  # the final wait still blocks until this one
                    code, errors = run.finish()
                    self.assertEqual((code, errors), (0, b""))
                    self.assertEqual(run.out, BANNER + ERROR_1)
                    self.assertEqual((run.queued(), run.echoed()), (0, b""))
                    self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                finally:
                    run.close()


if __name__ == "__main__":
    unittest.main()
