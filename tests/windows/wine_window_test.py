"""tarvel.exe in a window under Wine, on an X server of the test's own
(Xvfb, with openbox to give the window its focus): the window opens at its
first picture, the dial shows round at 4:3 in the window and in full
screen (Alt+Enter), Ctrl+F5 saves a capture into the Pictures folder of
Wine's user, and a key ends the program with status 0.

    wine_window_test.py TARVEL.EXE      (WINEPREFIX names a made prefix)
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30


def wait_for(what, check, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def start_display():
    """Xvfb on a display it picks itself, and a window manager on it."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise AssertionError("Xvfb did not start")
    display = ":" + number
    manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return display, server, manager


def x(display, *command):
    return subprocess.run(list(command), env=dict(os.environ, DISPLAY=display), check=True,
                          capture_output=True, text=True).stdout


def window_of(display, name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def geometry(display, window):
    """The window's inside: width, height (xwininfo's own numbers)."""
    info = x(display, "xwininfo", "-id", window)
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def screenshot(display, window):
    """The window's pixels as rows of (r, g, b), read from xwd's dump."""
    data = subprocess.run(["xwd", "-silent", "-id", window], env=dict(os.environ, DISPLAY=display),
                          check=True, capture_output=True).stdout
    header = struct.unpack(">25I", data[:100])
    header_size, depth, width, height = header[0], header[3], header[4], header[5]
    bits_per_pixel, bytes_per_line, colours = header[11], header[12], header[19]
    byte_order = header[7]
    if depth != 24 or bits_per_pixel != 32:
        raise AssertionError("a screen of depth %d at %d bits a pixel" % (depth, bits_per_pixel))
    pixels = data[header_size + colours * 12:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
        words = struct.unpack(("<" if byte_order == 0 else ">") + "%dI" % width, line)
        rows.append([((w >> 16) & 255, (w >> 8) & 255, w & 255) for w in words])
    return rows


def dial_box(rows):
    """The box of the dial's outer ring: the colour of the rightmost lit
    pixel on the middle row, and every pixel of that colour."""
    middle = rows[len(rows) // 2]
    ring = next((c for c in reversed(middle) if sum(c) > 150), None)
    if ring is None:
        raise AssertionError("no picture in the window's middle row")
    xs, ys = [], []
    for y, row in enumerate(rows):
        for xx, c in enumerate(row):
            if c == ring:
                xs.append(xx)
                ys.append(y)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def check_round(rows, where):
    left, top, right, bottom = dial_box(rows)
    w, h = right - left, bottom - top
    # Round to within two per cent (the ring's pixels at its edge are
    # shaded by the scaling): at square pixels the dial would be 640/350
    # times as wide as high in the mode, 1.37 on the screen.
    if abs(w / h - 1) > 0.02:
        raise AssertionError("%s: the dial is %dx%d, not round" % (where, w, h))
    print("%s: the dial is %dx%d" % (where, w, h))


def key(display, keys):
    x(display, "xdotool", "key", "--clearmodifiers", keys)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(path + " is not a PNG picture")
    return struct.unpack(">II", head[16:24])


def main():
    exe = os.path.abspath(sys.argv[1])
    prefix = os.environ["WINEPREFIX"]
    pictures = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Pictures"))
    for folder in pictures:
        for old in glob.glob(os.path.join(folder, "sestica", "tarvel_*.png")):
            os.remove(old)
    display, server, manager = start_display()
    program = None
    try:
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, DISPLAY=display)
            for v in ("SESTICA_SCRIPT", "SESTICA_TRACE", "SESTICA_CAPTURE_DIR", "SESTICA_FULLSCREEN"):
                env.pop(v, None)
            started = time.monotonic()
            program = subprocess.Popen(["wine", exe], cwd=work, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            window = wait_for("tarvel's window", lambda: window_of(display, "tarvel"))
            print("the window opened %.1f s after the start" % (time.monotonic() - started))
            size = geometry(display, window)
            if size != (640, 480):
                raise AssertionError("the window is %dx%d, not 640x480" % size)
            # The first picture has its dial: wait until it is drawn.
            rows = wait_for("the dial", lambda: (lambda r: r if any(sum(c) > 150 for c in r[240]) else None)(
                screenshot(display, window)))
            check_round(rows, "in the window")

            key(display, "alt+Return")
            wait_for("full screen", lambda: geometry(display, window) == (1024, 768))
            time.sleep(0.5)
            check_round(screenshot(display, window), "in full screen")

            key(display, "ctrl+F5")
            saved = wait_for("the capture in Wine's Pictures folder", lambda: glob.glob(
                os.path.join(prefix, "drive_c", "users", "*", "Pictures", "sestica", "tarvel_000.png")))
            wait_for("the capture written", lambda: os.path.getsize(saved[0]) > 1000 and png_size(saved[0]))
            if png_size(saved[0]) != (1280, 960):
                raise AssertionError("the capture is %dx%d, not 1280x960" % png_size(saved[0]))
            print("the capture is at", saved[0])

            key(display, "a")
            try:
                status = program.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                raise AssertionError("a key did not end tarvel")
            err = program.stderr.read()
            if status != 0:
                raise AssertionError("tarvel ended with status %d: %s" % (status, err))
            if "picture saved to" not in err:
                raise AssertionError("tarvel did not say where the capture went: " + err)
            print("a key ended tarvel with status 0")
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait()
        manager.terminate()
        server.terminate()
        manager.wait()
        server.wait()


if __name__ == "__main__":
    main()
