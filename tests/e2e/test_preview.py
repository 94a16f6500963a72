"""--preview: each gradient in colour in the terminal, as its file paints it,
and nothing extra wherever the text is not shown on a terminal."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from tintaro_run import BIN, SandboxCase, TerminalRun, require_key_waits_to_be_seen, reset_ending_signals
from tintaro_testing import (ERROR_1, EXAMPLES, GRADIENTS_RUN, TIMEOUT, created, fixture, listing, wait_until,
                             waited, write_bytes)

RESET = b"\x1b[0m"


class PreviewTest(SandboxCase):

    def setUp(self):
        super().setUp()
        require_key_waits_to_be_seen(self)
        # Orange to half-transparent blue, from 0 to 1.
        self.svg = os.path.join(self.root, "fade.svg")
        write_bytes(self.svg, b'<defs\n>\n<linearGradient\nid="fade">\n'
                              b'<stop\nstyle="stop-color:#ff8000;stop-opacity:1"\noffset="0"\nid="a" />\n'
                              b'<stop\nstyle="stop-color:#0000ff;stop-opacity:0"\noffset="1"\nid="b" />\n'
                              b"</linearGradient>\n</defs>\n")

    def run_on_terminal(self, args, colour_term=None, **kwargs):
        # A terminal that shows colours, whatever the one the tests were started from.
        env = {key: value for key, value in os.environ.items() if key not in ("COLORTERM", "NO_COLOR")}
        env["TERM"] = "xterm-256color"
        if colour_term is not None:
            env["COLORTERM"] = colour_term
        env.update(kwargs.pop("env", {}))
        run = TerminalRun(args, self.argv0, self.cwd, b"", env=env, preexec_fn=reset_ending_signals, **kwargs)
        self.addCleanup(run.close)
        return run

    def preview_of(self, colour_term):
        run = self.run_on_terminal(["--preview", self.svg], colour_term)
        self.assertEqual(run.finish(), (0, b""))
        head = listing((b"fade", 2))[:-len(b"\n\n" + b"=" * 35 + b"\n\n")]
        self.assertTrue(run.out.startswith(head), run.out[:300])
        return run.out[len(head):run.out.index(RESET) + len(RESET)]

    def test_true_colour_and_the_palette(self):
        line = self.preview_of("truecolor")
        colours = [tuple(map(int, match)) for match in re.findall(rb"\x1b\[48;2;(\d+);(\d+);(\d+)m", line)]
        self.assertEqual(line.count(b" "), 48)
        self.assertTrue(line.startswith(b"\n\x1b[48;2;255;128;0m ") and line.endswith(RESET))
        # The last cell: blue at opacity 0 over mid grey.
        self.assertEqual(colours[-1], (128, 128, 128))
        self.assertEqual(len(colours), len(set(colours)))  # a sequence only where the colour changes
        self.assertEqual(self.preview_of("24bit"), line)
        palette = self.preview_of(None)
        self.assertTrue(palette.startswith(b"\n\x1b[48;5;208m "), palette)
        self.assertRegex(palette, rb"\x1b\[48;5;244m +\x1b\[0m\Z")
        self.assertNotIn(b"48;2;", palette)

    def test_nothing_extra_where_no_terminal_shows_it(self):
        plain = self.run_args(self.svg)
        self.assertEqual(self.run_args("--preview", self.svg), plain)  # a pipe
        for case, env in (("NO_COLOR", {"NO_COLOR": "1"}), ("a dumb terminal", {"TERM": "dumb"})):
            with self.subTest(case):
                run = self.run_on_terminal(["--preview", self.svg], "truecolor", env=env)
                self.assertEqual(run.finish(), (0, b""))
                self.assertEqual(run.out, plain)
        self.assertEqual(self.run_args("--preview", fixture("gradients.svg")), GRADIENTS_RUN)

    def test_colours_reset_when_a_signal_ends_it_at_a_wait(self):
        missing = os.path.join(self.root, "missing.svg")
        run = self.run_on_terminal(["--preview", self.svg, missing], "truecolor")
        wait_until(lambda: run.read_available().endswith(waited(ERROR_1)), "the error is shown", run.proc)
        run.wait_for_key_wait()
        os.kill(run.pid, signal.SIGINT)
        self.assertEqual(run.finish()[0], -signal.SIGINT)
        last_colour = run.out.rindex(b"\x1b[48;")
        self.assertIn(RESET, run.out[last_colour:])
        self.assertTrue(run.out.endswith(waited(created(b"fade") + b"\n" + ERROR_1)))


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class ScreenTest(SandboxCase):
    """What a terminal shows, read back from tmux's screen with its colours."""

    def test_the_example_as_its_stops_give_it(self):
        socket = tempfile.mktemp(prefix="tintaro-tmux-")
        env = dict(os.environ, COLORTERM="truecolor")
        env.pop("NO_COLOR", None)
        tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
        command = "%s --preview -o %s %s; sleep 30" % (BIN, self.cwd, os.path.join(EXAMPLES, "sunset.svg"))
        subprocess.run(tmux + ["new-session", "-d", "-x", "120", "-y", "40", command], env=env, check=True,
                       timeout=TIMEOUT)
        try:
            deadline = time.monotonic() + TIMEOUT
            screen = b""
            while b"Utworzono" not in screen or b"sea" not in screen.split(b"Utworzono")[-1]:
                if time.monotonic() > deadline:
                    raise AssertionError("tmux shows %r" % screen)
                time.sleep(0.1)
                screen = subprocess.run(tmux + ["capture-pane", "-e", "-p"], stdout=subprocess.PIPE, check=True,
                                        timeout=TIMEOUT).stdout
        finally:
            subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        sunset = screen.split(b"Liczba punktow: 3\n", 1)[1].split(b"\n", 1)[0]
        colours = [tuple(map(int, match)) for match in re.findall(rb"\x1b\[48;2;(\d+);(\d+);(\d+)m", sunset)]
        # Its first stop #ff8000 and its last #1a1040, both opaque.
        for shown, stop in ((colours[0], (0xff, 0x80, 0x00)), (colours[-1], (0x1a, 0x10, 0x40))):
            self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(shown, stop)), (shown, stop))


if __name__ == "__main__":
    unittest.main()
