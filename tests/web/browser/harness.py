"""What the browser tests share: a program started with the web front-end in a
fresh folder, headless Chromium driven by chromedriver, the canvas read back
dot by dot, and reference screens from the headless front-end's key scripts.

Nothing here sleeps for a fixed time: every wait is for an event (a line on
standard error, the program's end, a condition in the page) with a generous
limit for a loaded machine.
"""
import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

BIN = os.environ.get("MIRTEL_BIN", "")
LIMIT_S = 60  # no wait of a test takes this long unless something is wrong
W, H = 128, 64
TOKEN = "0123456789abcdef0123456789abcdef"


class Program:
    """A program run with MIRTEL_FRONTEND=web; its address read off the line it
    prints on standard error."""

    def __init__(self, program="korvant", folder=None, env=None, wait_address=True):
        self.folder = folder or tempfile.mkdtemp(prefix="web-test-")
        full_env = dict(os.environ)
        full_env.update({"MIRTEL_FRONTEND": "web", "MIRTEL_WEB": "127.0.0.1:0",
                         "MIRTEL_WEB_TOKEN": TOKEN})
        full_env.pop("MIRTEL_SCRIPT", None)
        full_env.update(env or {})
        self.proc = subprocess.Popen([os.path.join(BIN, program)], cwd=self.folder,
                                     env=full_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.err_lines = []
        self._lines = queue.Queue()
        self._reader = threading.Thread(target=self._read_err, daemon=True)
        self._reader.start()
        self.url = self.base = None
        if wait_address:
            self._wait_address()

    def _read_err(self):
        for raw in self.proc.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.err_lines.append(line)
            self._lines.put(line)
        self._lines.put(None)

    def _wait_address(self):
        deadline = time.monotonic() + LIMIT_S
        while True:
            try:
                line = self._lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no address printed: " + "\n".join(self.err_lines))
            if line is None:
                raise AssertionError("the program ended before it printed an address:\n" +
                                     "\n".join(self.err_lines))
            m = re.search(r"(http://[0-9.]+:(\d+)/)\?token=(\S+)", line)
            if m:
                self.base, self.port, self.token = m.group(1), int(m.group(2)), m.group(3)
                self.url = self.base + "?token=" + self.token
                return

    @property
    def host(self):
        return "127.0.0.1:%d" % self.port

    def wait(self, timeout=LIMIT_S):
        code = self.proc.wait(timeout=timeout)
        self._reader.join(timeout)
        return code

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        self._reader.join(LIMIT_S)
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def chromium():
    """Headless Chromium with a fresh profile; the machine has no network, so
    everything that would reach out is off."""
    profile = tempfile.mkdtemp(prefix="web-chromium-")
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile,
                 "--autoplay-policy=no-user-gesture-required", "--window-size=1200,900",
                 "--force-device-scale-factor=1",
                 # A container's small /dev/shm would crash the renderer.
                 "--disable-dev-shm-usage"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(LIMIT_S)
    driver.profile_dir = profile
    return driver


def quit_browser(driver):
    driver.quit()
    shutil.rmtree(driver.profile_dir, ignore_errors=True)


def wait_for(driver, condition, what, timeout=LIMIT_S):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.05).until(lambda d: condition())
    except TimeoutException:
        raise AssertionError("timed out waiting for " + what)


# The canvas as 8192 characters, '1' a lit dot, '0' an unlit one, 'x' a dot
# whose square is not all one of the window's two colours.
READ_CANVAS = """
const c = document.getElementById('display');
const k = c.width / 128;
if (!Number.isInteger(k) || c.height !== 64 * k) return 'bad size ' + c.width + 'x' + c.height;
const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let out = '';
for (let y = 0; y < 64; y++)
    for (let x = 0; x < 128; x++) {
        let kind = null;
        for (let j = 0; j < k && kind !== 'x'; j++)
            for (let i = 0; i < k; i++) {
                const p = ((y * k + j) * c.width + x * k + i) * 4;
                const r = px[p], g = px[p + 1], b = px[p + 2];
                const here = r === 0 && g === 0 && b === 0 ? '1'
                           : r === 160 && g === 208 && b === 112 ? '0' : 'x';
                if (kind === null) kind = here;
                else if (kind !== here) { kind = 'x'; break; }
            }
        out += kind;
    }
return out;
"""


def canvas_dots(driver):
    return driver.execute_script(READ_CANVAS)


def picture_text(dots):
    """Dots as 32 lines of half blocks, as the key scripts' screen word
    prints them, for a failure that shows the difference."""
    if len(dots) != W * H:
        return dots
    chars = {("0", "0"): " ", ("1", "0"): "\u2580", ("0", "1"): "\u2584", ("1", "1"): "\u2588"}
    rows = []
    for r in range(0, H, 2):
        rows.append("".join(chars.get((dots[r * W + x], dots[(r + 1) * W + x]), "?")
                            for x in range(W)))
    return "\n".join(rows)


def screens_of(output):
    """The pictures of every screen a key script printed, as dot strings."""
    lines = output.split("\n")
    screens = []
    decode = {" ": "00", "\u2580": "10", "\u2584": "01", "\u2588": "11"}
    for i, line in enumerate(lines):
        if not line.startswith("\u250c"):
            continue
        rows = [["0"] * W for _ in range(H)]
        for r in range(32):
            body = lines[i + 1 + r][1:1 + W]
            for x, ch in enumerate(body):
                upper, lower = decode[ch]
                rows[2 * r][x], rows[2 * r + 1][x] = upper, lower
        screens.append("".join("".join(row) for row in rows))
    return screens


def headless_screens(keys, program="korvant", folder=None):
    """The screens a key script shows: first the one it starts on, then one
    after every key."""
    script = "screen\n" + "".join("%s\nscreen\n" % k for k in keys)
    folder_made = folder is None
    folder = folder or tempfile.mkdtemp(prefix="web-ref-")
    env = dict(os.environ, MIRTEL_FRONTEND="headless", MIRTEL_SCRIPT="-")
    try:
        run = subprocess.run([os.path.join(BIN, program)], cwd=folder, env=env,
                             input=script.encode(), capture_output=True, timeout=LIMIT_S * 2)
    finally:
        if folder_made:
            shutil.rmtree(folder, ignore_errors=True)
    out = run.stdout.decode("utf-8", "replace")
    screens = screens_of(out)
    if len(screens) != len(keys) + 1:
        raise AssertionError("the key script printed %d screens, not %d:\n%s\n%s" %
                             (len(screens), len(keys) + 1, out, run.stderr.decode()))
    return screens


def open_page(driver, program):
    driver.get(program.url)
    wait_for(driver, lambda: driver.execute_script(
        "return !!window.mirtel && window.mirtel.connected()"), "the page to connect")


def wait_idle(driver):
    if not driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; mirtel.idle().then(done);"):
        raise AssertionError("the terminal did not come to wait for a key")


def wait_screen(test, driver, expected, what):
    """Waits until the canvas shows the expected dots; fails with both
    pictures."""
    seen = [None]

    def same():
        seen[0] = canvas_dots(driver)
        return seen[0] == expected

    try:
        WebDriverWait(driver, LIMIT_S, poll_frequency=0.05).until(lambda d: same())
    except TimeoutException:
        test.fail("%s: the canvas\n%s\nis not the headless picture\n%s" %
                  (what, picture_text(seen[0]), picture_text(expected)))
