"""Scripted runs of the programs built for node against the native build:
the same script gives the same exit status and the same trace, byte for byte.
   node_traces_test.py NODE-BUILD-FOLDER NATIVE-BIN-FOLDER"""

import dataclasses
import os
import subprocess
import sys
import tempfile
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
                node = run(["node", "--no-experimental-fetch", os.path.join(NODE_DIR, case.program + "-node.js")],
                           folder, script, "node.trace")
                self.assertGreaterEqual(native[1].count(b"\n"), 2, "the native run traced next to nothing")
                self.assertEqual(node[0], native[0], "exit status")
                self.assertEqual(node[1].decode("latin-1").splitlines(), native[1].decode("latin-1").splitlines())


if __name__ == "__main__":
    NODE_DIR, NATIVE_DIR = os.path.abspath(sys.argv.pop(1)), os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
