"""The key wait under a real terminal: the program runs as a session leader
with a pseudo-terminal as its controlling terminal, while its standard input
and output are pipes. A wait must block until a key is typed on the terminal,
not echo it, leave standard input alone and restore the terminal settings."""

import os
import termios
import unittest

from tintaro_run import STDIN_DATA, SandboxCase, TerminalRun, require_key_waits_to_be_seen
from tintaro_testing import (BANNER, ERROR_1, ERROR_3, GRADIENTS_RUN, USAGE_START, cannot_open, error_4, fixture,
                             listing, waited)


class KeyWaitTest(SandboxCase):

    def setUp(self):
        super().setUp()
        require_key_waits_to_be_seen(self)

    def test_waits(self):
        missing = os.path.join(self.root, "missing.svg")
        gradients = fixture("gradients.svg")
        no_gradients = fixture("no_gradients.svg")
        no_folder = os.path.join(self.root, "missing")
        failures = (listing((b"fade", 2), (b"band", 3)) + error_4(os.path.join(no_folder, "fade.ggr"))
                    + error_4(os.path.join(no_folder, "band.ggr")))
        # Each wait says so on a line of its own; a drawing after it starts
        # right there.
        twice_missing = waited(waited(ERROR_1) + ERROR_1)
        # (case, argv[0] or None, arguments, standard input, output at each wait,
        #  whether standard input must be left unread); the whole output is
        #  what the last wait shows, without its line end.
        cases = [
            ("argument mode, no error: no wait", None, [gradients], STDIN_DATA, [], True),
            ("argument mode, missing file", None, [missing], STDIN_DATA, [waited(ERROR_1)], True),
            ("--help: no wait", None, ["--help"], STDIN_DATA, [], True),
            ("argument mode, two missing files", None, [missing, missing], STDIN_DATA, [waited(ERROR_1), twice_missing],
             True),
            # Nothing to convert is no failure, but told and waited for as an error is.
            ("argument mode, no gradients: a wait", None, [no_gradients], STDIN_DATA, [waited(ERROR_3)], True),
            ("argument mode, two write failures: one wait after them", os.path.join(no_folder, "tintaro"),
             [gradients], STDIN_DATA, [waited(failures)], True),
            ("interactive mode, missing file: two waits", None, [], os.fsencode(missing) + b"\n",
             [waited(BANNER + ERROR_1), waited(waited(BANNER + ERROR_1))], False),
            ("interactive mode, no gradients: two waits", None, [], os.fsencode(no_gradients) + b"\n",
             [waited(BANNER + ERROR_3), waited(waited(BANNER + ERROR_3))], False),
            ("interactive mode, no error: the final wait", None, [], os.fsencode(gradients) + b"\n",
             [waited(BANNER + GRADIENTS_RUN)], False),
        ]
        wholes = {"argument mode, no error: no wait": GRADIENTS_RUN, "--help: no wait": None}
        for case, argv0, args, stdin, at_waits, stdin_unread in cases:
            whole = at_waits[-1][:-1] if at_waits else wholes[case]
            with self.subTest(case):
                run = TerminalRun(args, argv0 or self.argv0, self.cwd, stdin)
                try:
                    for expected in at_waits:
                        run.read_until(expected)
                        run.press_key()
                    run.finish()  # checks the exit status and standard error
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
                    run.read_until(waited(BANNER + ERROR_1))
                    run.press_key(key)
                    run.press_key(key)  # the final wait still blocks until this one
                    self.assertEqual(run.finish(), (1, cannot_open(missing)))
                    self.assertEqual(run.out, waited(waited(BANNER + ERROR_1))[:-1])
                    self.assertEqual((run.queued(), run.echoed()), (0, b""))
                    self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                finally:
                    run.close()


if __name__ == "__main__":
    unittest.main()
