"""Signals that end the program: whenever one lands, the terminal gets its
settings back, no partial .ggr file and no temporary file stays behind, and
the program ends by that same signal, so whoever started it sees why."""

import os
import signal
import subprocess
import tempfile
import termios
import unittest

from tintaro_run import (BIN, ENDING_SIGNALS, PAUSE_SHIM, UNDER_VALGRIND, WRITERS, SandboxCase, TerminalRun,
                         gradient_svg, process_state, require_key_waits_to_be_seen, reset_ending_signals, temporaries,
                         writer_env)
from tintaro_testing import (ERROR_1, TIMEOUT, cannot_open, end_process, files_in, fixture, wait_until, waited,
                             write_bytes)


class KeyWaitSignalTest(SandboxCase):

    def setUp(self):
        super().setUp()
        require_key_waits_to_be_seen(self)

    def test_signal_during_a_key_wait(self):
        missing = os.path.join(self.root, "missing.svg")
        for number in ENDING_SIGNALS:
            with self.subTest(signal.Signals(number).name):
                run = TerminalRun([missing], self.argv0, self.cwd, b"", preexec_fn=reset_ending_signals)
                try:
                    run.read_until(waited(ERROR_1))
                    run.wait_for_key_wait()
                    echo_off = termios.tcgetattr(run.slave)[3] & termios.ECHO == 0
                    self.assertTrue(echo_off, "the wait did not switch echo off")
                    os.kill(run.proc.pid, number)
                    self.assertEqual(run.finish(), (-number, cannot_open(missing)))
                    self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                    self.assertEqual((run.out, run.echoed()), (waited(ERROR_1), b""))
                finally:
                    run.close()

    def test_hangup_ignored_from_the_start_stays_ignored(self):
        # As under nohup: the wait goes on, and a key still ends it.
        def ignore_hangup():
            reset_ending_signals()
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        missing = os.path.join(self.root, "missing.svg")
        run = TerminalRun([missing], self.argv0, self.cwd, b"", preexec_fn=ignore_hangup)
        try:
            run.read_until(waited(ERROR_1))
            run.wait_for_key_wait()
            os.kill(run.proc.pid, signal.SIGHUP)
            run.press_key()
            self.assertEqual(run.finish(), (1, cannot_open(missing)))
            self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
        finally:
            run.close()


class ExportSignalTest(SandboxCase):
    """A signal in the middle of a long run: every other target exists
    already, so new files and replacements through a temporary file take
    turns, and the signal is sent once a given number of new files is there."""

    COUNT = 20000
    OLD = b"old\n"

    @classmethod
    def setUpClass(cls):
        cls.svg_bytes, cls.files = gradient_svg(cls.COUNT)

    def test_signal_while_files_are_written(self):
        # (signal, new files seen in the folder when it is sent)
        moments = [(signal.SIGTERM, 1), (signal.SIGTERM, 2500), (signal.SIGTERM, 6000), (signal.SIGINT, 1200),
                   (signal.SIGQUIT, 4800)]
        for writer in WRITERS:
            for threads in (1, 4):
                for number, new_files in moments:
                    with self.subTest(writer=writer, threads=threads, signal=signal.Signals(number).name,
                                      new_files=new_files):
                        self.new_sandbox()
                        svg = os.path.join(self.root, "many.svg")
                        write_bytes(svg, self.svg_bytes)
                        for name, _ in self.files[::2]:
                            write_bytes(os.path.join(self.program_dir, name), self.OLD)
                        code, errors = self.run_until(svg, number, self.COUNT // 2 + new_files,
                                                      writer_env(self, writer, threads=threads))
                        self.assertEqual((code, errors), (-number, b""))
                        self.assertOnlyWholeFiles(in_order=threads == 1)

    def run_until(self, svg, number, entries, env):
        """Runs the program, sends the signal once the folder holds that many
        entries, and gives the exit code and the error output."""
        with tempfile.TemporaryFile() as errors:
            proc = subprocess.Popen([self.argv0, svg], executable=BIN, cwd=self.cwd, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                                    start_new_session=True, preexec_fn=reset_ending_signals)
            try:
                wait_until(lambda: len(os.listdir(self.program_dir)) >= entries,
                           "the folder holds %d entries" % entries, proc)
                proc.send_signal(number)
                code = proc.wait(timeout=TIMEOUT)
            finally:
                end_process(proc)
            errors.seek(0)
            return code, errors.read()

    @unittest.skipIf(UNDER_VALGRIND or not PAUSE_SHIM, "the program is held by a preloaded library")
    def test_a_signal_removes_the_file_being_written(self):
        # Held right before its first write: into a named temporary, which the
        # signal's handler must remove, or into an unnamed file.
        for writer in WRITERS:
            for replacing in (False, True):
                for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                    with self.subTest(writer=writer, replacing=replacing, signal=signal.Signals(number).name):
                        self.new_sandbox()
                        fade = os.path.join(self.program_dir, "fade.ggr")
                        if replacing:
                            write_bytes(fade, self.OLD)
                        proc = subprocess.Popen([self.argv0, fixture("gradients.svg")], executable=BIN,
                                                cwd=self.cwd, env=writer_env(self, writer, PAUSE_SHIM),
                                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.PIPE, start_new_session=True,
                                                preexec_fn=reset_ending_signals)
                        try:
                            wait_until(lambda: process_state(proc.pid) == "T", "the program is held", proc)
                            self.assertEqual(len(temporaries(self.program_dir)), 1 if writer == "named" else 0)
                            proc.send_signal(number)
                            proc.send_signal(signal.SIGCONT)
                            self.assertEqual(proc.wait(timeout=TIMEOUT), -number)
                            self.assertEqual(proc.stderr.read(), b"")
                        finally:
                            end_process(proc)
                            proc.stderr.close()
                        self.assertFolder(self.program_dir, {"fade.ggr": self.OLD} if replacing else {})

    def assertOnlyWholeFiles(self, in_order):
        """Each file is new and whole, or untouched (old or missing), and no
        temporary is left. One writer writes in order: all files up to where
        the run ended are new, all after it untouched; several writers finish
        their files in any order."""
        written = files_in(self.program_dir)
        self.assertEqual(set(written) - {name for name, _ in self.files}, set())
        done = [written.get(name) == content for name, content in self.files]
        end = done.index(False) if False in done else len(done)
        self.assertTrue(0 < end < self.COUNT, end)
        if in_order:
            self.assertNotIn(True, done[end:])
        for i, (name, _) in enumerate(self.files):
            if not done[i]:
                self.assertEqual(written.get(name), self.OLD if i % 2 == 0 else None, name)


if __name__ == "__main__":
    unittest.main()
