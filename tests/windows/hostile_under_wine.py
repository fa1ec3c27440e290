"""Hostile scripted runs of the Windows build under Wine against the Linux
build's: for each case of the table, tarvel run natively and tarvel.exe run
under Wine, each in a fresh folder holding the same files, end with the
same status (the table's), write the same trace byte for byte, make the
same files, and change nothing outside their folder. The messages name the
same cause in the programs' own words; the system's words after them
differ ("No such file or directory", "File not found").

    hostile_under_wine.py LINUX-BIN WINDOWS-BIN FOLDER   (WINEPREFIX names a made prefix)
"""
import os
import shutil
import subprocess
import sys

END = "at 2 key Esc\n"

# name, files put in the folder first, the environment, the status both end
# with, the words both messages hold.
CASES = [
    ("snap_onto_a_folder", {"run.script": "at 1 snap shots\n" + END, "shots/": None},
     {}, 4, "not a regular file"),
    ("snap_into_a_missing_folder", {"run.script": "at 1 snap none/shot.png\n" + END}, {}, 4,
     'cannot write the picture "none/shot.png"'),
    ("snap_leaving_the_folder", {"run.script": "at 1 snap ../out.png\n" + END}, {}, 2,
     "snap path may not leave the working folder"),
    ("nul_byte_in_a_snap_path", {"run.script": 'at 1 snap "shot\\x00.png"\n' + END}, {}, 2, "holds a NUL byte"),
    ("terminal_escapes_in_a_line", {"run.script": "\x1b[31mRED\x1b]2;owned\x07\n"}, {}, 2,
     'unknown command "\\x1B[31mRED\\x1B]2;owned\\x07"'),
    ("terminal_escapes_in_a_key_name", {"run.script": "at 1 key \x1b[2J\n"}, {}, 2, 'no key "\\x1B[2J"'),
    ("time_going_back", {"run.script": "at 2 key a\nat 1 key b\n"}, {}, 2, "line 2"),
    ("script_is_a_folder", {"scripts/": None}, {"SESTICA_SCRIPT": "scripts"}, 2, "cannot read the script"),
    ("script_is_missing", {}, {"SESTICA_SCRIPT": "none.script"}, 2, "cannot read the script \"none.script\""),
    ("script_is_huge", {"run.script": "# " + "x" * (5 << 20) + "\n"}, {}, 2, "longer than 4 MiB"),
    ("trace_is_the_script", {"run.script": END}, {"SESTICA_TRACE": "run.script"}, 6,
     "it is the same file as the script"),
    ("trace_and_sound_one_file", {"run.script": END}, {"SESTICA_WAV": "trace.txt"}, 6,
     'it is the same file as the sound file "trace.txt"'),
    ("trace_into_a_missing_folder", {"run.script": END}, {"SESTICA_TRACE": "no\x1b[1mdir/t.txt"}, 6,
     'cannot write the trace "no\\x1B[1mdir/t.txt"'),
    # Line ends of another system are read as they are, byte for byte.
    ("script_with_crlf_line_ends", {"run.script": "at 1 snap a.png\r\nat 2 key Esc\r\n"}, {}, None, None),
]


def lay_out(folder, files):
    os.makedirs(folder)
    for name, text in files.items():
        path = os.path.join(folder, name)
        if name.endswith("/"):
            os.makedirs(path)
        else:
            with open(path, "w", newline="") as f:
                f.write(text)


def listing(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, dirs, files in os.walk(folder)
                  for n in dirs + files)


def run(command, folder, env):
    full = dict(os.environ, SESTICA_SCRIPT="run.script", SESTICA_TRACE="trace.txt")
    full.update(env)
    r = subprocess.run(command, cwd=folder, env=full, capture_output=True, timeout=120)
    err = r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    err = "".join(line + "\n" for line in err.splitlines() if not line.startswith("ALSA lib"))
    return r.returncode, err


def main():
    linux_bin, windows_bin, top = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(top, ignore_errors=True)
    failures = []
    for name, files, env, status, words in CASES:
        results = {}
        for side, command in (("linux", [os.path.join(linux_bin, "tarvel")]),
                              ("windows", ["wine", os.path.join(windows_bin, "tarvel.exe")])):
            # The folder one down, so that what leaves it is seen.
            outside = os.path.join(top, side, name)
            folder = os.path.join(outside, "work")
            lay_out(folder, files)
            got, err = run(command, folder, env)
            trace_path = os.path.join(folder, "trace.txt")
            trace = open(trace_path, "rb").read() if os.path.isfile(trace_path) else None
            results[side] = (got, err, trace, listing(folder), listing(outside))
        (ls, le, lt, lf, lo), (ws, we, wt, wf, wo) = results["linux"], results["windows"]
        problems = []
        if status is not None and ls != status:
            problems.append("the Linux build ended with %d, not %d: %s" % (ls, status, le))
        if ws != ls:
            problems.append("status %d on Windows, %d on Linux: %s" % (ws, ls, we))
        if words is not None and (words not in le or words not in we):
            problems.append("the messages do not both say %r:\n  Linux: %s  Windows: %s" % (words, le, we))
        if status is None and (we != le):
            problems.append("the messages differ:\n  Linux: %s  Windows: %s" % (le, we))
        if wt != lt:
            problems.append("the traces differ")
        if wf != lf:
            problems.append("the files differ: Linux %s, Windows %s" % (lf, wf))
        if wo != lo:
            problems.append("outside the folder: Linux %s, Windows %s" % (lo, wo))
        if problems:
            failures.append(name + ": " + "; ".join(problems))
        else:
            print("%s: status %d on both" % (name, ws))
    if failures:
        sys.exit("\n".join(failures))
    print("%d hostile cases end alike on Windows and Linux" % len(CASES))


if __name__ == "__main__":
    main()
