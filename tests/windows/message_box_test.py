"""A program started with no console and no standard streams (as Explorer
starts one) shows its messages in a box titled with its name when it ends,
and ends with its status once the box is answered: tarvel.exe with a trace
it cannot write, started by no_console_start.exe under Wine on an X server
of the test's own.

    message_box_test.py NO_CONSOLE_START.EXE TARVEL.EXE   (WINEPREFIX names a made prefix)
"""
import os
import subprocess
import sys
import tempfile

import wine_window_test as x


def main():
    starter, program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    display, server, manager = x.start_display()
    try:
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, DISPLAY=display, SESTICA_TRACE="no-such-folder/t.txt")
            windows_name = subprocess.run(["winepath", "-w", program], capture_output=True, text=True,
                                          check=True).stdout.strip()
            out = subprocess.run(["wine", starter, windows_name], cwd=work, env=env, capture_output=True,
                                 text=True, timeout=120).stdout.replace("\r\n", "\n")
    finally:
        manager.terminate()
        server.terminate()
        manager.wait()
        server.wait()
    print(out)
    lines = out.splitlines()
    if not lines or lines[0] != "box: tarvel":
        raise AssertionError("no box titled tarvel: %r" % out)
    if 'tarvel: cannot write the trace "no-such-folder/t.txt"' not in out:
        raise AssertionError("the box does not say why the run could not start: %r" % out)
    if lines[-1] != "status 1":
        raise AssertionError("the program did not end with status 1 once the box was answered: %r" % out)


if __name__ == "__main__":
    main()
