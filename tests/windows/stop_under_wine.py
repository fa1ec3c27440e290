"""Ctrl+C ends a scripted run on Windows at once, with its trace kept: a
console program (a console-subsystem build of tarvel, as Windows gives
Ctrl+C only to programs with a console) under Wine, which turns the
SIGINT sent to it into the console's Ctrl+C event. The run of 200,000 snaps
at one moment ends with status 130, says so once, and leaves its trace in
whole lines and no temporary file of a snap.

    stop_under_wine.py TARVEL-CONSOLE.EXE FOLDER   (WINEPREFIX names a made prefix)
"""
import os
import shutil
import signal
import subprocess
import sys
import time


def main():
    exe, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "run.script"), "w") as f:
        f.write("at 0 snap a.png\n" * 200000)
    env = dict(os.environ, SESTICA_SCRIPT="run.script", SESTICA_TRACE="trace.txt")
    program = subprocess.Popen(["wine", exe], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    # Until the run writes its snap, it has not started its script.
    end = time.monotonic() + 30
    while not os.path.exists(os.path.join(folder, "a.png")):
        if time.monotonic() > end or program.poll() is not None:
            raise AssertionError("the run did not start: " + program.stderr.read())
        time.sleep(0.05)
    time.sleep(0.5)
    program.send_signal(signal.SIGINT)
    sent = time.monotonic()
    try:
        status = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        program.kill()
        raise AssertionError("Ctrl+C did not end the run")
    took = time.monotonic() - sent
    err = program.stderr.read()
    if status != 130:
        raise AssertionError("status %d, not 130: %s" % (status, err))
    if err.replace("\r\n", "\n") != "scripted run: ended by Ctrl+C\n":
        raise AssertionError("standard error: %r" % err)
    if took > 1.5:
        raise AssertionError("the run went on %.1f s after Ctrl+C" % took)
    with open(os.path.join(folder, "trace.txt"), "rb") as f:
        trace = f.read()
    if not trace.startswith(b"0.000 mode 9") or not trace.endswith(b"\n"):
        raise AssertionError("the trace was not kept in whole lines: %r" % trace[-200:])
    left = [n for n in os.listdir(folder) if n.startswith(".sestica-")]
    if left:
        raise AssertionError("left behind: %s" % left)
    print("Ctrl+C ended the run %.2f s after it with status 130; its trace of %d bytes kept" % (took, len(trace)))


if __name__ == "__main__":
    main()
