"""The terminal as a user meets it: a key wait only where someone can read
the message, signal keys that work at a wait, stop and continue, no terminal
left raw, and no drawing that can drive the terminal."""

import os
import signal
import termios
import time
import unittest

from tintaro_run import SandboxCase, TerminalRun, require_key_waits_to_be_seen, reset_ending_signals
from tintaro_testing import (ERROR_1, ERROR_7, GRADIENTS_RUN, STOP_COUNTS_FILES, STOP_COUNTS_RUN, cannot_open, created,
                             fixture, listing, read_bytes, wait_until, waited, write_bytes)


class TerminalTest(SandboxCase):

    def setUp(self):
        super().setUp()
        require_key_waits_to_be_seen(self)

    def run_on_terminal(self, args, **kwargs):
        run = TerminalRun(args, self.argv0, self.cwd, b"", preexec_fn=reset_ending_signals, **kwargs)
        self.addCleanup(run.close)
        return run

    def test_a_key_wait_only_where_the_terminal_goes_away_with_the_program(self):
        # (standard output, job, waits): only a terminal opened for the
        # program, which it leads and writes to, waits; a shell's stays open.
        cases = [("terminal", None, 1), ("file", None, 0), ("null", None, 0), ("pipe", None, 0),
                 ("terminal", "foreground", 0), ("terminal", "background", 0), ("pipe", "background", 0)]
        missing = os.path.join(self.root, "missing.svg")
        for stdout, job, waits in cases:
            with self.subTest(stdout=stdout, job=job):
                run = self.run_on_terminal([missing], stdout=stdout, job=job)
                if waits:
                    run.press_key()
                else:
                    self.assertTrue(run.ends_without_waiting(), "a key wait nobody can see")
                # 99: the background job was stopped.
                self.assertEqual(run.finish(), (1, cannot_open(missing)))
                # The wait's own line only where it waits.
                if stdout != "null":
                    self.assertEqual(run.out, waited(ERROR_1)[:-1] if waits else ERROR_1)
                self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)

    def test_signal_keys_at_a_wait_end_the_program(self):
        for key, number in ((b"\x03", signal.SIGINT), (b"\x1c", signal.SIGQUIT)):
            with self.subTest(signal.Signals(number).name):
                self.new_sandbox()
                missing = os.path.join(self.root, "missing.svg")
                run = self.run_on_terminal([missing, fixture("gradients.svg")])
                run.read_until(waited(ERROR_1))
                run.wait_for_key_wait()
                run.type(key)
                self.assertEqual(run.finish(), (-number, cannot_open(missing)))
                self.assertEqual(run.out, waited(ERROR_1))
                self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                self.assertFolder(self.program_dir, {})

    def test_stop_keys_at_a_wait(self):
        # A terminal opened for the program has no shell to go back to: Ctrl-Z
        # stops nothing (the system does not stop an orphaned group), SIGSTOP
        # and SIGCONT only pause it, and the wait goes on in key mode.
        missing = os.path.join(self.root, "missing.svg")
        run = self.run_on_terminal([missing])
        run.read_until(waited(ERROR_1))
        run.wait_for_key_wait()
        run.type(b"\x1a")
        time.sleep(0.3)
        self.assertFalse(run.stopped())
        self.assertEqual(termios.tcgetattr(run.slave)[3] & (termios.ICANON | termios.ECHO), 0, "key mode left")
        os.kill(run.pid, signal.SIGSTOP)
        wait_until(run.stopped, "the program has stopped")
        os.kill(run.pid, signal.SIGCONT)
        run.press_key()
        self.assertEqual(run.finish(), (1, cannot_open(missing)))
        self.assertEqual(run.out, waited(ERROR_1)[:-1])
        self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)

    def test_ids_cannot_drive_the_terminal(self):
        gradient_id = b"\x1b(0\x1b[?25l\xc2\x9b"
        svg = os.path.join(self.root, "escape.svg")
        write_bytes(svg, b'<defs\n>\n<linearGradient\nid="' + gradient_id + b'">\n<stop\noffset="0" />\n'
                         b"</linearGradient>\n</defs>\n")
        shown = b"\\x1B(0\\x1B[?25l\\x9B"
        # On a terminal the file name shows its control character too.
        cases = [("terminal", listing((shown, 1)) + created(shown, b"_(0_[_25l\\x9B.ggr")),
                 ("pipe", listing((gradient_id, 1)) + created(gradient_id, b"_(0_[_25l\xc2\x9b.ggr"))]
        for stdout, expected in cases:
            with self.subTest(stdout):
                self.new_sandbox()
                run = self.run_on_terminal([svg], stdout=stdout)
                self.assertEqual(run.finish(), (0, b""))
                self.assertEqual(run.out, expected)

    def test_bidirectional_controls_are_shown_not_obeyed(self):
        # They would reorder what follows them on the terminal; the file keeps
        # its name.
        gradient_id = "ab\u202ecd\u2066ef\u2069\u200f\u061c".encode()
        svg = os.path.join(self.root, "bidi.svg")
        write_bytes(svg, b'<defs\n>\n<linearGradient\nid="' + gradient_id + b'">\n<stop\noffset="0" />\n'
                         b"</linearGradient>\n</defs>\n")
        shown = b"ab\\u202Ecd\\u2066ef\\u2069\\u200F\\u061C"
        for stdout, expected in [("terminal", shown), ("pipe", gradient_id)]:
            with self.subTest(stdout):
                self.new_sandbox()
                run = self.run_on_terminal([svg], stdout=stdout)
                self.assertEqual(run.finish(), (0, b""))
                self.assertEqual(run.out, listing((expected, 1)) + created(expected))
                self.assertEqual(os.listdir(self.program_dir), [os.fsdecode(gradient_id) + ".ggr"])


class OutputFolderTest(SandboxCase):

    def test_output_folder(self):
        out = os.path.join(self.root, "out")
        os.mkdir(out)
        for option in ("--output", "-o"):
            with self.subTest(option):
                self.assertEqual(self.run_args(option, out, fixture("gradients.svg")), GRADIENTS_RUN)
                self.assertEqual(sorted(os.listdir(out)), ["band.ggr", "fade.ggr"])
                self.assertFolder(self.program_dir, {})
                for name in os.listdir(out):
                    os.remove(os.path.join(out, name))
        # With --xml, after the files, and in the interactive mode.
        self.assertEqual(self.run_args(fixture("one_line.svg"), "--xml", "-o", out), GRADIENTS_RUN)
        self.assertEqual(sorted(os.listdir(out)), ["band.ggr", "fade.ggr"])
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        self.run_interactive(os.fsencode(fixture("gradients.svg")) + b"\n", options=["-o", out])
        self.assertEqual(sorted(os.listdir(out)), ["band.ggr", "fade.ggr"])
        self.assertFolder(self.cwd, {})

    def test_no_such_folder_converts_nothing(self):
        a_file = os.path.join(self.root, "a_file")
        write_bytes(a_file, b"x")
        for folder in (os.path.join(self.root, "missing"), a_file):
            with self.subTest(folder):
                out = self.run_args(fixture("gradients.svg"), "--output", folder)
                self.assertEqual(out, ERROR_7 + os.fsencode(folder))
                self.assertFolder(self.program_dir, {})

    def test_a_file_named_like_the_option_is_no_drawing_unless_so_given(self):
        # The option, whatever the current folder holds; the drawing after
        # "--" or with its folder.
        write_bytes(os.path.join(self.cwd, "-o"), read_bytes(fixture("stop_counts.svg")))
        os.mkdir(os.path.join(self.cwd, "out"))
        self.assertEqual(self.run_args("-o", "out", fixture("gradients.svg")), GRADIENTS_RUN)
        self.assertEqual(sorted(os.listdir(os.path.join(self.cwd, "out"))), ["band.ggr", "fade.ggr"])
        self.assertFolder(self.program_dir, {})
        for args in (["--", "-o"], ["./-o"]):
            with self.subTest(args[0]):
                self.assertEqual(self.run_args(*args), STOP_COUNTS_RUN)
                self.assertFolder(self.program_dir, STOP_COUNTS_FILES)


if __name__ == "__main__":
    unittest.main()
