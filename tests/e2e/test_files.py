"""Files that are always whole and always the user's: a .ggr name holds a
whole file or nothing, however the program ends; a copy that fails removes
only what is its own; read-only files are kept, for root too; replaced files
keep their mode and owner; memory runs out in a message, not a crash."""

import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import time
import unittest

from tintaro_run import (BIN, PAUSE_SHIM, SANITIZED, UNDER_VALGRIND, WRITERS, SandboxCase, as_user, gradient_svg,
                         ids_of_their_own, peak_of_run, process_state, reset_ending_signals, run, temporaries,
                         writer_env)
from tintaro_testing import (CREATED, ERROR_2, ERROR_6, GRADIENTS_FILES, GRADIENTS_RUN, TIMEOUT, created, end_process,
                             error_4, files_in, fixture, listing, one_after_another, read_bytes, wait_until,
                             write_bytes)


class TwoCopiesTest(SandboxCase):

    @unittest.skipIf(UNDER_VALGRIND or not PAUSE_SHIM, "the program is held by a preloaded library")
    def test_a_failing_copy_never_removes_the_others_file(self):
        # A is held right before its first write; B writes every file whole;
        # then A is ended. B's files stay, all of them.
        for writer in WRITERS:
            with self.subTest(writer=writer):
                self.new_sandbox()
                first = subprocess.Popen([self.argv0, fixture("gradients.svg")], executable=BIN, cwd=self.cwd,
                                         env=writer_env(self, writer, PAUSE_SHIM), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                         preexec_fn=reset_ending_signals)
                try:
                    wait_until(lambda: process_state(first.pid) == "T", "the first copy is held at its first write",
                               first)
                    self.assertEqual(self.run_args(fixture("gradients.svg"), env=writer_env(self, writer)),
                                     GRADIENTS_RUN)
                    first.send_signal(signal.SIGTERM)
                    first.send_signal(signal.SIGCONT)
                    self.assertEqual(first.wait(timeout=TIMEOUT), -signal.SIGTERM)
                finally:
                    end_process(first)
                    first.stderr.close()
                self.assertFolder(self.program_dir, GRADIENTS_FILES)


class WholeFileTest(SandboxCase):

    COUNT = 20000

    @unittest.skipIf(UNDER_VALGRIND, "SIGKILL would end valgrind before its report")
    def test_kill_9_leaves_no_empty_or_partial_file(self):
        svg_bytes, files = gradient_svg(self.COUNT)
        expected = dict(files)
        moments = random.Random(21).sample(range(1, self.COUNT // 2), 8)
        for writer in WRITERS:
            for new_files in moments:
                with self.subTest(writer=writer, new_files=new_files):
                    self.new_sandbox()
                    svg = os.path.join(self.root, "many.svg")
                    write_bytes(svg, svg_bytes)
                    proc = subprocess.Popen([self.argv0, svg], executable=BIN, cwd=self.cwd,
                                            env=writer_env(self, writer), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
                    try:
                        wait_until(lambda: len(os.listdir(self.program_dir)) >= new_files,
                                   "%d files are there" % new_files, proc, pause=0.001)
                        proc.kill()
                        self.assertEqual(proc.wait(timeout=TIMEOUT), -signal.SIGKILL)
                    finally:
                        end_process(proc)
                    # A hidden temporary may stay (the next run into the
                    # folder removes it once it is a day old); never a .ggr
                    # that is not whole.
                    for name, content in files_in(self.program_dir).items():
                        if not name.startswith(".tintaro-"):
                            self.assertEqual(content, expected.get(name), name)


class ReadOnlyTest(SandboxCase):

    def test_read_only_target_is_kept_whoever_runs_the_program(self):
        # Root may write any file: no write permission bit at all still means kept.
        for writer in WRITERS:
            with self.subTest(writer=writer):
                self.new_sandbox()
                fade = os.path.join(self.program_dir, "fade.ggr")
                write_bytes(fade, b"keep me\n")
                os.chmod(fade, 0o444)
                out = self.run_args(fixture("gradients.svg"), env=writer_env(self, writer))
                self.assertEqual(out, listing((b"fade", 2), (b"band", 3)) + error_4(fade) + created(b"band"))
                self.assertEqual(read_bytes(fade), b"keep me\n")
                self.assertEqual(stat.S_IMODE(os.stat(fade).st_mode), 0o444)
                self.assertEqual(temporaries(self.program_dir), [])

    def test_a_replaced_file_keeps_its_mode_bits_all_of_them(self):
        # The set-user-id, set-group-id and sticky bits too.
        for writer in WRITERS:
            for mode in (0o640, 0o7751, 0o4700, 0o1604):
                with self.subTest(writer=writer, mode=oct(mode)):
                    self.new_sandbox()
                    fade = os.path.join(self.program_dir, "fade.ggr")
                    write_bytes(fade, b"old\n")
                    os.chmod(fade, mode)
                    self.assertEqual(self.run_args(fixture("gradients.svg"), env=writer_env(self, writer)),
                                     GRADIENTS_RUN)
                    self.assertFolder(self.program_dir, GRADIENTS_FILES)
                    self.assertEqual(oct(stat.S_IMODE(os.stat(fade).st_mode)), oct(mode))

    @unittest.skipUnless(os.geteuid() == 0, "only root may give a file to another owner")
    def test_a_replaced_file_keeps_its_mode_and_owner(self):
        for writer in WRITERS:
            with self.subTest(writer=writer):
                self.new_sandbox()
                fade = os.path.join(self.program_dir, "fade.ggr")
                write_bytes(fade, b"old\n")
                os.chown(fade, 4321, 4322)
                os.chmod(fade, 0o6640)  # after the chown, which clears the set-id bits
                self.assertEqual(self.run_args(fixture("gradients.svg"), env=writer_env(self, writer)),
                                 GRADIENTS_RUN)
                self.assertFolder(self.program_dir, GRADIENTS_FILES)
                info = os.stat(fade)
                self.assertEqual((oct(stat.S_IMODE(info.st_mode)), info.st_uid, info.st_gid),
                                 (oct(0o6640), 4321, 4322))


def lend_to(test, uid):
    """The sandbox opened to every user, its program folder given to the user,
    and a drawing where the user may read it: its path."""
    os.chmod(test.root, 0o755)
    os.chown(test.program_dir, uid, uid)
    svg = os.path.join(test.root, "gradients.svg")
    shutil.copyfile(fixture("gradients.svg"), svg)
    return svg


def add_acl_entry(test, path, entry):
    """setfacl -m entry path; skips the test where ACLs cannot be set."""
    try:
        result = subprocess.run(["setfacl", "-m", entry, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except FileNotFoundError:
        test.skipTest("no setfacl here (Debian's acl)")
    if result.returncode != 0:
        test.skipTest("no ACLs here: %s" % result.stderr.decode(errors="replace").strip())


class AccessTest(SandboxCase):
    """Whether a file may be replaced is the system's answer for the user who
    runs the program, ACLs included, not what the mode bits alone say."""

    def test_an_acl_entry_for_the_user_decides(self):
        # Another owner's files: one the mode bits keep from the user but an
        # entry lets the user write, one they leave open to all but an entry
        # keeps from the user.
        user, owner = ids_of_their_own(2)
        for writer in WRITERS:
            for mode, entry, replaced in ((0o644, "rw-", True), (0o666, "r--", False)):
                with self.subTest(writer=writer, mode=oct(mode), entry=entry):
                    self.new_sandbox()
                    options = as_user(self, user, writer_env(self, writer))
                    svg = lend_to(self, user)
                    fade = os.path.join(self.program_dir, "fade.ggr")
                    write_bytes(fade, b"old\n")
                    os.chown(fade, owner, owner)
                    os.chmod(fade, mode)
                    add_acl_entry(self, fade, "u:%d:%s" % (user, entry))
                    out = self.run_args(svg, **options)
                    if replaced:
                        self.assertEqual(out, GRADIENTS_RUN)
                        self.assertFolder(self.program_dir, GRADIENTS_FILES)
                    else:
                        self.assertEqual(out, listing((b"fade", 2), (b"band", 3)) + error_4(fade) + created(b"band"))
                        self.assertEqual(read_bytes(fade), b"old\n")
                    self.assertEqual(temporaries(self.program_dir), [])


class StaleTemporaryTest(SandboxCase):
    """What kill -9 left: the program's own hidden temporaries, removed by the
    next run that writes into their folder once they are a day old; a younger
    one another copy may be writing."""

    DAY = 24 * 60 * 60

    def leftovers(self, folder):
        """Hidden files of every kind: names the program gives, stale or fresh,
        and names and kinds it does not make; gives those that must go."""
        now = time.time()
        stale = {".tintaro-Stale1": now - self.DAY - 60, ".tintaro-a0B9zZ": now - 30 * self.DAY}
        kept = {".tintaro-Fresh1": now - self.DAY + 600, ".tintaro-Ahead1": now + self.DAY,
                ".tintaro-notes": now - 30 * self.DAY, ".tintaro-ABCDEFG": now - 30 * self.DAY}
        for name, mtime in {**stale, **kept}.items():
            write_bytes(os.path.join(folder, name), b"left\n")
            os.utime(os.path.join(folder, name), (mtime, mtime))
        old = (now - 30 * self.DAY,) * 2
        # A stale file with a second link is someone's, whatever its names.
        write_bytes(os.path.join(folder, ".tintaro-Twin01"), b"left\n")
        os.link(os.path.join(folder, ".tintaro-Twin01"), os.path.join(folder, ".tintaro-Twin02"))
        os.utime(os.path.join(folder, ".tintaro-Twin01"), old)
        # A link to a stale temporary elsewhere is neither followed nor removed.
        os.makedirs(os.path.join(self.root, "elsewhere"), exist_ok=True)
        write_bytes(self.target_elsewhere(), b"left\n")
        os.utime(self.target_elsewhere(), old)
        os.symlink(self.target_elsewhere(), os.path.join(folder, ".tintaro-Link01"))
        os.symlink("nowhere", os.path.join(folder, ".tintaro-Link02"))
        os.mkdir(os.path.join(folder, ".tintaro-Folder"))
        for name in (".tintaro-Folder", ".tintaro-Link01", ".tintaro-Link02"):
            os.utime(os.path.join(folder, name), old, follow_symlinks=False)
        if os.geteuid() == 0:
            # Another owner's: root's own leftovers bear the owners of the
            # files it replaced.
            other = os.path.join(folder, ".tintaro-Other1")
            write_bytes(other, b"left\n")
            os.chown(other, 4321, 4321)
            os.utime(other, old)
            stale[".tintaro-Other1"] = old[0]
        return set(stale)

    def target_elsewhere(self):
        return os.path.join(self.root, "elsewhere", ".tintaro-Target")

    def test_stale_temporaries_go_when_their_folder_is_next_written(self):
        # The folder's clock is read from a file made there: unnamed, or a
        # named temporary, which goes at once.
        for writer in WRITERS:
            for mode in ("argument", "interactive"):
                with self.subTest(writer=writer, mode=mode):
                    self.new_sandbox()
                    env = writer_env(self, writer)
                    folder = self.program_dir if mode == "argument" else self.cwd
                    stale = self.leftovers(folder)
                    before = set(temporaries(folder))
                    # A run that writes nothing there leaves them all.
                    self.run_args(fixture("no_gradients.svg"), env=env)
                    self.run_interactive(os.fsencode(fixture("no_gradients.svg")) + b"\n", env=env)
                    self.assertEqual(set(temporaries(folder)), before)
                    if mode == "argument":
                        self.assertEqual(self.run_args(fixture("gradients.svg"), env=env), GRADIENTS_RUN)
                    else:
                        self.run_interactive(os.fsencode(fixture("gradients.svg")) + b"\n", env=env)
                    self.assertEqual(set(temporaries(folder)), before - stale)
                    self.assertEqual(read_bytes(self.target_elsewhere()), b"left\n")
                    self.assertEqual({name: data for name, data in files_in(folder).items()
                                      if not name.startswith(".")}, GRADIENTS_FILES)

    def test_a_user_removes_only_its_own(self):
        user, other = ids_of_their_own(2)
        for writer in WRITERS:
            with self.subTest(writer=writer):
                self.new_sandbox()
                options = as_user(self, user, writer_env(self, writer))
                svg = lend_to(self, user)
                for name, owner in ((".tintaro-Mine01", user), (".tintaro-Other1", other)):
                    path = os.path.join(self.program_dir, name)
                    write_bytes(path, b"left\n")
                    os.chown(path, owner, owner)
                    os.utime(path, (time.time() - 30 * self.DAY,) * 2)
                self.assertEqual(self.run_args(svg, **options), GRADIENTS_RUN)
                self.assertEqual(temporaries(self.program_dir), [".tintaro-Other1"])

    @unittest.skipUnless(shutil.which("faketime"), "no faketime here (Debian's faketime)")
    def test_a_clock_set_ahead_ages_no_temporary(self):
        # Two days ahead of the folder's clock, as faketime sets it (or a
        # file server's clock behind): a temporary an hour old may be another
        # copy's, still being written.
        for writer in WRITERS:
            with self.subTest(writer=writer):
                self.new_sandbox()
                env = writer_env(self, writer)
                env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
                now = time.time()
                for name, mtime in ((".tintaro-Fresh1", now - 3600), (".tintaro-Stale1", now - self.DAY - 600)):
                    write_bytes(os.path.join(self.program_dir, name), b"left\n")
                    os.utime(os.path.join(self.program_dir, name), (mtime, mtime))
                out = run(["-f", "+2d", BIN, "-o", self.program_dir, fixture("gradients.svg")], "faketime", self.cwd,
                          env=env, binary=shutil.which("faketime"))
                self.assertEqual(out, GRADIENTS_RUN)
                self.assertEqual(temporaries(self.program_dir), [".tintaro-Fresh1"])

    @unittest.skipIf(UNDER_VALGRIND or not PAUSE_SHIM, "the program is held by a preloaded library")
    def test_once_a_run_for_each_folder(self):
        # Held at its first write, after the folder was looked at: a stale
        # temporary that appears then stays for the rest of the run, also for
        # the next drawing into the same folder; the next run removes it.
        proc = subprocess.Popen([self.argv0, fixture("fade_band.svg"), fixture("stop_counts.svg")], executable=BIN,
                                cwd=self.cwd, env=writer_env(self, "unnamed", PAUSE_SHIM), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                preexec_fn=reset_ending_signals)
        try:
            wait_until(lambda: process_state(proc.pid) == "T", "the program is held at its first write", proc)
            stale = os.path.join(self.program_dir, ".tintaro-Stale1")
            write_bytes(stale, b"left\n")
            os.utime(stale, (time.time() - 2 * self.DAY,) * 2)
            proc.send_signal(signal.SIGCONT)
            self.assertEqual(proc.wait(timeout=TIMEOUT), 0)
            self.assertEqual(proc.stderr.read(), b"")
        finally:
            end_process(proc)
            proc.stderr.close()
        self.assertEqual(temporaries(self.program_dir), [".tintaro-Stale1"])
        self.assertEqual(self.run_args(fixture("gradients.svg")), GRADIENTS_RUN)
        self.assertEqual(temporaries(self.program_dir), [])


class MemoryTest(SandboxCase):

    COUNT_LARGE = 20000

    @unittest.skipIf(UNDER_VALGRIND or SANITIZED, "valgrind and the sanitizers need far more address space")
    def test_out_of_memory_ends_that_file_only(self):
        # The gradients read before the memory ran out are written as they
        # were read, each told; none after them.
        svg = os.path.join(self.root, "large.svg")
        text, files = gradient_svg(self.COUNT_LARGE)
        write_bytes(svg, text)

        def limit_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (16 << 20, 16 << 20))
        out = self.run_args(svg, fixture("gradients.svg"), preexec_fn=limit_address_space)
        before, error, after = out.partition(ERROR_6 + os.fsencode(svg))
        self.assertEqual(after, b"\n" + GRADIENTS_RUN)
        written = before.count(CREATED)
        self.assertLess(written, self.COUNT_LARGE)
        self.assertEqual(before, b"".join(created(name[:-4].encode()) for name, _ in files[:written])
                         + (b"\n" if written else b""))
        self.assertFolder(self.program_dir, dict(GRADIENTS_FILES, **dict(files[:written])))

    @unittest.skipIf(UNDER_VALGRIND or SANITIZED, "valgrind and the sanitizers need far more address space")
    def test_out_of_memory_in_a_deep_tree_ends_that_file_only(self):
        # One gradient of many stops, each holding an element that holds
        # another: the tree that was being built goes without the memory that
        # ran out, whatever the limit met.
        stop = (b'<stop\nstyle="stop-color:#ff8000;stop-opacity:1"\noffset="0.5"\nid="s">\n'
                b'<a\nx="1">\n<b\ny="2" />\n</a>\n</stop>\n')
        deep = os.path.join(self.root, "deep.svg")
        write_bytes(deep, b'<defs\n>\n<linearGradient\nid="deep">\n' + stop * 200000
                    + b"</linearGradient>\n</defs>\n")
        for megabytes in (40, 70, 100, 130):
            with self.subTest(limit_mb=megabytes):
                self.new_sandbox()

                def limit_address_space():
                    resource.setrlimit(resource.RLIMIT_AS, (megabytes << 20, megabytes << 20))
                out = self.run_args(deep, fixture("gradients.svg"), preexec_fn=limit_address_space)
                self.assertEqual(out, one_after_another(ERROR_6 + os.fsencode(deep), GRADIENTS_RUN))
                self.assertFolder(self.program_dir, GRADIENTS_FILES)

    @unittest.skipIf(UNDER_VALGRIND, "valgrind's own memory would count")
    def test_endless_input_runs_in_constant_memory(self):
        proc = subprocess.Popen([self.argv0, "/dev/zero"], executable=BIN, cwd=self.cwd, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                preexec_fn=reset_ending_signals)
        try:
            time.sleep(1)
            with open("/proc/%d/status" % proc.pid) as status:
                peak_kb = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=TIMEOUT), -signal.SIGTERM)
        finally:
            end_process(proc)
            proc.stderr.close()
        self.assertLess(peak_kb, 64 << 10)

    @unittest.skipIf(UNDER_VALGRIND, "valgrind's own memory would count")
    def test_a_long_file_without_a_block_needs_little_memory(self):
        # One line of 256 MB of zero bytes before anything else.
        sparse = os.path.join(self.root, "sparse.svg")
        with open(sparse, "wb") as f:
            f.truncate(256 << 20)
        code, out, peak_kb = peak_of_run([BIN, self.argv0, sparse], self.cwd)
        self.assertEqual((code, out), (1, ERROR_2 + b"\n"))
        self.assertLess(peak_kb, 64 << 10)


if __name__ == "__main__":
    unittest.main()
