"""Scripted runs of the programs built for node against the native build:
the same script gives the same exit status and the same trace, byte for byte.
Each run is `node NAME-node.js`, as the README gives it, with no flag of
node's; one whose WebAssembly cannot load says so and has not started.
   node_traces_test.py NODE-BUILD-FOLDER NATIVE-BIN-FOLDER"""

import dataclasses
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

NODE_DIR = NATIVE_DIR = None
CLOCK = "clock 1994-03-05 23:59:58.50\n"


@dataclasses.dataclass
class TraceCase:
    name: str
    program: str
    script: str

    def __str__(self):
        return self.name


CASES = [
    TraceCase("tarvel across midnight, ended by a move", "tarvel", CLOCK + "at 2.5 move 3 4\n"),
    TraceCase("tarvel ended by a key", "tarvel", CLOCK + "at 0.4 key Up\n"),
    TraceCase("tarvel without display memory for two pages", "tarvel", "video-memory 64\nat 1 stop\n"),
    TraceCase("quimbo ignores all but Esc", "quimbo",
              CLOCK + "at 0.2 type \"abc\"\nat 0.3 press left\nat 0.4 release left\nat 0.5 move 9 9\nat 0.7 key Esc\n"),
    TraceCase("mondel: keys, notes, octaves and Esc", "mondel",
              "at 0.2 type \"awsedftgyhujk-+\"\nat 1 key a\nat 1.5 key k\nat 2 key -\nat 2.2 key a\n"
              "at 2.5 key +\nat 2.6 key +\nat 2.8 key j\nat 3.5 key Esc\n"),
    TraceCase("mondel: a full key buffer beeps", "mondel",
              "at 0.2 type \"awsedftgyhujk-+\"\nat 1 type \"aaaaaaaaaaaaaaaaaaaa\"\nat 6 key Esc\n"),
    TraceCase("lufrin throws three times", "lufrin", CLOCK + "at 0.3 key x\nat 0.6 key Enter\nat 0.9 key Esc\n"),
    TraceCase("serpak through a cycle, ended by a button", "serpak", "at 0.5 key a\nat 8 press right\n"),
    TraceCase("gindle ended by a key", "gindle", "at 1.2 key q\n"),
]


def run(command, folder, script_path, trace_name):
    env = dict(os.environ, SESTICA_SCRIPT=script_path, SESTICA_TRACE=trace_name)
    done = subprocess.run(command, cwd=folder, env=env, capture_output=True, timeout=120)
    with open(os.path.join(folder, trace_name), "rb") as f:
        return done.returncode, f.read()


class NodeTraceTest(unittest.TestCase):
    def test_node_traces_equal_the_native_ones(self):
        for case in CASES:
            with self.subTest(case=str(case)), tempfile.TemporaryDirectory(prefix="sestica-node-") as folder:
                script = os.path.join(folder, "run.script")
                with open(script, "w") as f:
                    f.write(case.script + "at 30 stop\n")
                native = run([os.path.join(NATIVE_DIR, case.program)], folder, script, "native.trace")
                node = run(["node", os.path.join(NODE_DIR, case.program + "-node.js")],
                           folder, script, "node.trace")
                self.assertGreaterEqual(native[1].count(b"\n"), 2, "the native run traced next to nothing")
                self.assertEqual(node[0], native[0], "exit status")
                self.assertEqual(node[1].decode("latin-1").splitlines(), native[1].decode("latin-1").splitlines())


@dataclasses.dataclass
class FifoCase:
    name: str
    script: str           # SESTICA_SCRIPT, relative to the run's folder
    trace: str            # SESTICA_TRACE
    status: int
    message: str          # all of standard error
    late_writer: bool = False  # a writer opens the FIFO script a moment after the start

    def __str__(self):
        return self.name


# Node opens a FIFO by waiting for its other end and cannot read one: the
# node build refuses a FIFO at once where the native build would wait.
FIFO_CASES = [
    FifoCase("a FIFO with no writer as the script", "s.fifo", "t.txt", 2,
             'tarvel: cannot read the script "s.fifo": a FIFO, which the node build does not read\n'),
    FifoCase("a FIFO whose writer comes late as the script", "s.fifo", "t.txt", 2,
             'tarvel: cannot read the script "s.fifo": a FIFO, which the node build does not read\n', True),
    FifoCase("a FIFO with no reader as the trace", "run.script", "t.fifo", 6,
             'tarvel: cannot write the trace "t.fifo": "t.fifo" is a FIFO, which the node build does not write\n'),
]


def write_late(path):
    time.sleep(0.5)
    try:
        fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return  # no reader: the run has refused it already
    os.write(fd, b"at 0.5 key Esc\n")
    os.close(fd)


class NodeFifoTest(unittest.TestCase):
    def test_a_fifo_is_refused_at_once_with_its_message_and_status(self):
        for case in FIFO_CASES:
            with self.subTest(case=str(case)), tempfile.TemporaryDirectory(prefix="sestica-node-fifo-") as folder:
                with open(os.path.join(folder, "run.script"), "w") as f:
                    f.write("at 0.5 key Esc\n")
                for name in (case.script, case.trace):
                    if name.endswith(".fifo"):
                        os.mkfifo(os.path.join(folder, name))
                writer = None
                if case.late_writer:
                    writer = threading.Thread(target=write_late, args=(os.path.join(folder, case.script),))
                    writer.start()
                env = dict(os.environ, SESTICA_SCRIPT=case.script, SESTICA_TRACE=case.trace)
                started = time.monotonic()
                done = subprocess.run(["node", os.path.join(NODE_DIR, "tarvel-node.js")],
                                      cwd=folder, env=env, capture_output=True, timeout=60)
                if writer:
                    writer.join()
                self.assertLess(time.monotonic() - started, 30, "the run waited on the FIFO")
                self.assertEqual(done.returncode, case.status, done.stderr)
                self.assertEqual(done.stderr.decode("latin-1"), case.message)
                self.assertFalse(os.path.exists(os.path.join(folder, "t.txt")), "a trace was written")


def removed(path):
    os.remove(path)


def cut_short(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])


# The status of a run that could not start (services/kit/status.h).
NOT_STARTED = 1

# (what is done to tarvel-node.wasm beside its script, what is said)
LOAD_CASES = [
    (removed, "no such file"),
    (cut_short, "damaged or cut short"),
]


class NodeLoadTest(unittest.TestCase):
    def test_a_program_whose_webassembly_cannot_load_says_so_and_has_not_started(self):
        for harm, why in LOAD_CASES:
            with self.subTest(harm=harm.__name__), tempfile.TemporaryDirectory(prefix="sestica-node-load-") as folder:
                for name in ("tarvel-node.js", "tarvel-node.wasm"):
                    shutil.copyfile(os.path.join(NODE_DIR, name), os.path.join(folder, name))
                wasm = os.path.join(folder, "tarvel-node.wasm")
                harm(wasm)
                with open(os.path.join(folder, "run.script"), "w") as f:
                    f.write("at 0.5 key Esc\n")
                env = dict(os.environ, SESTICA_SCRIPT="run.script", SESTICA_TRACE="t.txt")
                done = subprocess.run(["node", os.path.join(folder, "tarvel-node.js")], cwd=folder, env=env,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, NOT_STARTED, done.stderr[-2000:])
                self.assertEqual(done.stderr.decode("latin-1"), 'tarvel: cannot load "%s": %s\n' % (wasm, why))
                self.assertFalse(os.path.exists(os.path.join(folder, "t.txt")), "a trace was written")


if __name__ == "__main__":
    NODE_DIR, NATIVE_DIR = os.path.abspath(sys.argv.pop(1)), os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
