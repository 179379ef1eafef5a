#!/usr/bin/python3
"""Time from starting a window to the moment it shows its finished first screen.

  firstpaint.py bare                     a bare WebKitGTK window showing a small page (runs until killed)
  firstpaint.py watch TITLE SECONDS CMD…  starts CMD, watches the window titled TITLE on the X screen
                                         for SECONDS and prints the milliseconds from the start to the
                                         first frame from which the window already looks as it does at
                                         the end (a few blinking pixels allowed)

The watcher reads 40 rows of the window's pixels from the X server in a tight
loop, so it sees every state the window passes through, whoever painted it.
"""
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('GdkX11', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GdkX11, Gtk  # noqa: E402

BARE_TITLE = 'bare-webkit'
BARE_PAGE = """<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>bare</title></head>
<body style="margin:0;min-height:100vh;display:grid;place-items:center;background:#0f172a;color:#fff;font-family:sans-serif">
<div style="padding:40px;border:1px solid #64748b;border-radius:18px"><h1>반편성 솔루션</h1><p>빈 창에 뜬 작은 페이지</p>
<input placeholder="아이디"> <button>로그인</button></div></body></html>"""


def bare() -> None:
    gi.require_version('WebKit2', '4.1')
    from gi.repository import WebKit2

    win = Gtk.Window(title=BARE_TITLE)
    win.set_default_size(1280, 800)
    view = WebKit2.WebView()
    win.add(view)
    view.load_html(BARE_PAGE, 'about:blank')
    win.connect('destroy', Gtk.main_quit)
    win.show_all()
    Gtk.main()


def find_window(title: str):
    """The id and size of the viewable top-level window with this title, or None."""
    try:
        out = subprocess.run(['xwininfo', '-name', title], capture_output=True, text=True, timeout=5).stdout
    except subprocess.TimeoutExpired:
        return None
    if 'IsViewable' not in out:
        return None
    wid = int(out.split('Window id:')[1].split()[0], 16)
    width = int(out.split('Width:')[1].split()[0])
    height = int(out.split('Height:')[1].split()[0])
    return wid, width, height


ROWS = 40
STEP = 6  # every sixth pixel of a row is compared


def grab(win, width: int, height: int):
    rows = []
    for i in range(ROWS):
        y = int((i + 0.5) * height / ROWS)
        pb = Gdk.pixbuf_get_from_window(win, 0, y, width, 1)
        if pb is None:
            return None
        rows.append(pb.get_pixels())
    return rows


def differing(a, b, channels: int):
    """How many sampled pixels differ, of how many, and in which rows."""
    total = differ = 0
    rows = []
    for i, (ra, rb) in enumerate(zip(a, b)):
        if ra == rb:
            total += len(ra) // (channels * STEP)
            continue
        rows.append(i)
        for x in range(0, min(len(ra), len(rb)) - channels, channels * STEP):
            total += 1
            if abs(ra[x] - rb[x]) > 8 or abs(ra[x + 1] - rb[x + 1]) > 8 or abs(ra[x + 2] - rb[x + 2]) > 8:
                differ += 1
    return differ, total, rows


def alike(a, b, channels: int) -> bool:
    if a == b:
        return True
    differ, total, _ = differing(a, b, channels)
    return differ <= total * 0.005


def watch(title: str, seconds: float, cmd: list) -> None:
    display = Gdk.Display.get_default()
    started = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    frames = []
    win = None
    try:
        while time.monotonic() - started < seconds:
            if win is None:
                found = find_window(title)
                if found is None:
                    time.sleep(0.005)
                    continue
                wid, w, h = found
                win = GdkX11.X11Window.foreign_new_for_display(display, wid)
            # The window may still change its size after it shows.
            _, _, w, h = win.get_geometry()
            rows = grab(win, w, h)
            if rows is not None:
                frames.append((time.monotonic() - started, (w, h), rows))
            # Leave the X server time to draw the windows being watched.
            time.sleep(0.004)
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    if not frames:
        print('nan')
        return
    _, final_size, final = frames[-1]
    first = frames[-1][0]
    # Walk back from the end while the frames already look like the last one.
    for t, size, rows in reversed(frames):
        if size != final_size or not alike(rows, final, 3):
            break
        first = t
    if os.environ.get('FIRSTPAINT_DEBUG'):
        prev = None
        for t, size, rows in frames:
            same = size == final_size and alike(rows, final, 3)
            if os.environ.get('FIRSTPAINT_DEBUG') == '2':
                print(f'  {t * 1000:.0f} {size} {differing(rows, final, 3)}', file=sys.stderr)
            if same != prev:
                print(f'  {t * 1000:.0f} ms: {"as at the end" if same else "different"}', file=sys.stderr)
                prev = same
    print(f'{first * 1000:.0f} {len(frames)}')


if __name__ == '__main__':
    if sys.argv[1] == 'bare':
        bare()
    elif sys.argv[1] == 'watch':
        watch(sys.argv[2], float(sys.argv[3]), sys.argv[4:])
    else:
        sys.exit(__doc__)
