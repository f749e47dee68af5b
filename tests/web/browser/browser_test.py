"""The web front-end in a real browser: headless Chromium on the page the
program serves, against the real program and, for the reference pictures,
the same program's headless front-end."""
import glob
import http.client
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import websocket
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import LIMIT_S, Program, chromium, quit_browser, wait_for  # noqa: E402

SOURCE = os.environ.get("MIRTEL_SOURCE", "")

# Key-script names as PC keys for the keyboard of the page.
PC_KEYS = {
    "Enter": Keys.ENTER, "Esc": Keys.ESCAPE, "Backspace": Keys.BACKSPACE, "Up": Keys.ARROW_UP,
    "Down": Keys.ARROW_DOWN, "F1": Keys.F1, "F4": Keys.F4, "Period": ".",
    "NumMul": Keys.MULTIPLY, "Shift": Keys.SHIFT,
}
for _d in "0123456789":
    PC_KEYS[_d] = _d

SCRIPT_WORDS_WITH_ARGUMENT = {"png", "expect", "sleep"}


def script_keys(path):
    """The keys of an operator's guide key script, in order."""
    keys = []
    for line in open(path, encoding="utf-8"):
        # "type TEXT" (the rest of the line) types its characters one by one.
        text = line.rstrip("\r\n").lstrip()
        if text[:5].lower() == "type ":
            keys.extend("type " + c for c in text[5:])
            continue
        words = line.split("#", 1)[0].split()
        while words:
            word = words.pop(0)
            if word.lower() == "expect":
                break  # its text is the rest of the line
            if word.lower() in SCRIPT_WORDS_WITH_ARGUMENT:
                words = words[1:]
            elif word.lower() not in ("wait", "screen", "close"):
                keys.append(word)
    return keys


def ws_connect(program, token=None, origin=None, path="/ws"):
    token = program.token if token is None else token
    url = "ws://%s%s" % (program.host, path)
    if token:
        url += "?token=" + token
    return websocket.create_connection(
        url, origin=origin if origin is not None else "http://" + program.host,
        timeout=LIMIT_S)


class Browser(unittest.TestCase):
    def setUp(self):
        self.programs = []
        self.driver = chromium()
        self.addCleanup(quit_browser, self.driver)

    def tearDown(self):
        for p in self.programs:
            p.stop()

    def start(self, *args, **kwargs):
        p = Program(*args, **kwargs)
        self.programs.append(p)
        return p

    def press(self, key, by_click):
        """A key as a click on its button, or as the PC key; "type C" types
        the character C on the PC keyboard."""
        if key.startswith("type "):
            ActionChains(self.driver).send_keys(key[5:]).perform()
        elif by_click:
            self.driver.find_element(By.CSS_SELECTOR, '#keypad [data-key="%s"]' % key).click()
        else:
            ActionChains(self.driver).send_keys(PC_KEYS[key]).perform()

    def follow(self, keys, screens, what):
        harness.wait_screen(self, self.driver, screens[0], what + ", at the start")
        for i, key in enumerate(keys):
            self.press(key, by_click=i % 2 == 0)
            harness.wait_idle(self.driver)
            harness.wait_screen(self, self.driver, screens[i + 1],
                                "%s, after key %d (%s)" % (what, i + 1, key))

    def test_the_operators_guide_followed_in_the_page_shows_the_headless_screens(self):
        # Each script goes on from the settings the one before saved, and its
        # last key switches the terminal off.
        scripts = sorted(glob.glob(os.path.join(SOURCE, "docs", "scripts", "*.keys")))
        self.assertGreaterEqual(len(scripts), 2)
        reference = tempfile.mkdtemp(prefix="web-ref-")
        folder = tempfile.mkdtemp(prefix="web-guide-")
        self.addCleanup(shutil.rmtree, reference, True)
        self.addCleanup(shutil.rmtree, folder, True)
        for script in scripts:
            keys = script_keys(script)
            name = os.path.basename(script)
            screens = harness.headless_screens(keys[:-1], folder=reference)
            program = Program(folder=folder)
            try:
                harness.open_page(self.driver, program)
                self.follow(keys[:-1], screens, name)
                self.press(keys[-1], by_click=True)
                self.assertEqual(program.wait(), 0, name)
            finally:
                if program.running():
                    program.stop()

    def test_a_reload_and_a_second_page_show_the_same_screen_and_take_keys(self):
        keys = ["1", "Enter", "Down"]
        screens = harness.headless_screens(keys + ["Up"])
        program = self.start()
        harness.open_page(self.driver, program)
        for key in keys:
            self.press(key, by_click=True)
        harness.wait_idle(self.driver)
        harness.wait_screen(self, self.driver, screens[3], "before the reload")
        self.driver.refresh()
        harness.open_page(self.driver, program)
        harness.wait_screen(self, self.driver, screens[3], "after the reload")
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        harness.open_page(self.driver, program)
        harness.wait_screen(self, self.driver, screens[3], "on a second page")
        self.press("Up", by_click=True)
        harness.wait_idle(self.driver)
        harness.wait_screen(self, self.driver, screens[4], "a key from the second page")
        self.driver.switch_to.window(first)
        harness.wait_screen(self, self.driver, screens[4], "the first page after that key")
        self.assertTrue(program.running())

    def test_characters_typed_on_the_pc_keyboard_reach_a_text_entry(self):
        # The new connection's name entry, then letters typed into it.
        keys = ["1", "Enter", "Enter", "7", "Enter", "Backspace", "type K", "type W"]
        screens = harness.headless_screens(keys)
        program = self.start()
        harness.open_page(self.driver, program)
        self.follow(keys, screens, "typing")

    def test_without_the_token_or_from_another_origin_nothing_opens_and_nothing_changes(self):
        screens = harness.headless_screens([])
        program = self.start()
        wrong = "f" * 32

        def status(path, cookie=None):
            conn = http.client.HTTPConnection("127.0.0.1", program.port, timeout=LIMIT_S)
            conn.request("GET", path, headers={"Cookie": cookie} if cookie else {})
            r = conn.getresponse()
            r.read()
            conn.close()
            return r.status, r.getheader("Content-Security-Policy", "")

        cookie = "mirtel-token-%d=" % program.port
        for what, path, jar, code in [
                ("no token", "/", None, 403),
                ("a wrong token", "/?token=" + wrong, None, 403),
                ("a wrong cookie", "/", cookie + wrong, 403),
                ("a page file without the token", "/page.js", None, 403),
                ("a file from the disk", "/../../etc/passwd?token=" + program.token, None, 404),
                ("the page with the token", "/page.js?token=" + program.token, None, 200),
                ("the page with the cookie", "/", cookie + program.token, 200)]:
            got, csp = status(path, jar)
            self.assertEqual(got, code, what)
            self.assertIn("default-src 'none'", csp, what)
        for what, token, origin in [("no token", "", None), ("a wrong token", wrong, None),
                                    ("a foreign origin", None, "http://example.com"),
                                    ("no origin", None, "")]:
            with self.assertRaises(websocket.WebSocketException, msg=what):
                ws_connect(program, token=token, origin=origin)
        # A browser without the token is refused, with no canvas.
        self.driver.get(program.base)
        self.assertIn("Forbidden", self.driver.page_source)
        self.assertEqual(self.driver.find_elements(By.ID, "display"), [])
        # The screen is still the one it started with.
        harness.open_page(self.driver, program)
        harness.wait_idle(self.driver)
        harness.wait_screen(self, self.driver, screens[0], "after the refusals")

    def test_garbage_and_oversized_messages_close_only_their_connection(self):
        screens = harness.headless_screens(["Down", "Down"])
        program = self.start()
        harness.open_page(self.driver, program)
        for what, send in [
                ("text", lambda ws: ws.send("hello")),
                ("unknown type", lambda ws: ws.send_binary(b"\x7f\x01")),
                ("key too short", lambda ws: ws.send_binary(b"\x81\x0d\x00")),
                ("key too long", lambda ws: ws.send_binary(b"\x81\x0d" + b"\x00" * 6)),
                ("empty", lambda ws: ws.send_binary(b"")),
                ("oversized", lambda ws: ws.send_binary(b"\x84" + b"\x00" * (1 << 20))),
                ("fragment", lambda ws: ws.send_frame(websocket.ABNF.create_frame(
                    b"\x81\x0d\x00\x00", websocket.ABNF.OPCODE_BINARY, fin=0)))]:
            ws = ws_connect(program)
            send(ws)
            with self.assertRaises((websocket.WebSocketConnectionClosedException,
                                    ConnectionError), msg=what):
                while True:
                    frame = ws.recv_frame()  # the greeting, then the close
                    if frame.opcode == websocket.ABNF.OPCODE_CLOSE:
                        raise websocket.WebSocketConnectionClosedException()
            ws.close()
            self.assertTrue(program.running(), what)
        for i, key in enumerate(["Down", "Down"]):
            self.press(key, by_click=True)
            harness.wait_idle(self.driver)
            harness.wait_screen(self, self.driver, screens[i + 1], "the page goes on")

    def test_the_switch_off_button_ends_the_program_through_its_exit_path(self):
        program = self.start("web_device_host")
        harness.open_page(self.driver, program)
        harness.wait_idle(self.driver)
        self.driver.find_element(By.ID, "switch-off").click()
        self.assertEqual(program.wait(), 0)
        # The exit path wrote the saved data area: 2 descriptors, then the
        # run counter.
        with open(os.path.join(program.folder, "Terminal.sgd"), "rb") as f:
            saved = f.read()
        self.assertEqual(saved[0], 2)
        self.assertEqual(saved[25], 1)


class Device(unittest.TestCase):
    """What the page shows besides the display, with a host program that
    opens a box, prints and beeps from its menu."""

    SPY_AUDIO = """
    window.tones = [];
    const create = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
        const osc = create.call(this);
        const start = osc.start.bind(osc), stop = osc.stop.bind(osc);
        let begun = 0;
        osc.start = t => { begun = t; start(t); };
        osc.stop = t => { window.tones.push([osc.frequency.value, t - begun]); stop(t); };
        return osc;
    };
    """

    def setUp(self):
        self.program = Program("web_device_host")
        self.addCleanup(self.program.stop)
        self.driver = chromium()
        self.addCleanup(quit_browser, self.driver)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": self.SPY_AUDIO})
        harness.open_page(self.driver, self.program)
        # The menu with its first item marked, then the screen after it.
        self.screens = harness.headless_screens(["1", "Enter"], program="web_device_host")

    def click(self, key):
        harness.wait_idle(self.driver)
        self.driver.find_element(By.CSS_SELECTOR, '#keypad [data-key="%s"]' % key).click()

    def choose(self, item):
        self.click(item)
        self.click("Enter")

    def test_a_message_box_is_a_dialog_and_the_terminal_waits_for_its_ok(self):
        self.choose("1")
        box = self.driver.find_element(By.ID, "box")
        wait_for(self.driver, box.is_displayed, "the box")
        self.assertEqual(self.driver.find_element(By.ID, "box-caption").text, "COM-port error")
        self.assertIn("Port not found.", self.driver.find_element(By.ID, "box-text").text)
        # The terminal thread waits in the box: the menu is still shown.
        harness.wait_screen(self, self.driver, self.screens[1], "while the box is open")
        self.driver.find_element(By.ID, "box-ok").click()
        wait_for(self.driver, lambda: not box.is_displayed(), "the box to close")
        harness.wait_idle(self.driver)
        harness.wait_screen(self, self.driver, self.screens[2], "after OK")

    def test_a_box_shown_with_no_page_open_waits_for_a_page(self):
        self.driver.get("about:blank")
        ws = ws_connect(self.program)
        for key in (b"\x31", b"\x0d"):  # the menu's item 1, Enter
            ws.send_binary(b"\x85")
            while ws.recv()[0] != 0x08:
                pass
            ws.send_binary(b"\x81" + key + b"\x00\x00\x00\x00\x00")
        ws.close()
        harness.open_page(self.driver, self.program)
        box = self.driver.find_element(By.ID, "box")
        wait_for(self.driver, box.is_displayed, "the box on the page opened later")
        self.driver.find_element(By.ID, "box-ok").click()
        harness.wait_idle(self.driver)
        harness.wait_screen(self, self.driver, self.screens[2], "after OK")

    def test_a_printed_line_appears_on_the_paper_roll(self):
        self.choose("2")
        paper = self.driver.find_element(By.ID, "paper")
        wait_for(self.driver, lambda: paper.find_elements(By.CSS_SELECTOR, "div"),
                 "a line on the paper")
        lines = [e.text for e in paper.find_elements(By.CSS_SELECTOR, "div")]
        self.assertEqual(lines, ["\u0427\u0415\u041a 42"])
        with open(os.path.join(self.program.folder, "Check.txt"), "rb") as f:
            self.assertEqual(f.read(), b"\x97\x85\x8a 42\r\n")
        # A page that connects later gets the roll as printed so far.
        self.driver.refresh()
        harness.open_page(self.driver, self.program)
        wait_for(self.driver, lambda: [e.text for e in self.driver.find_elements(
            By.CSS_SELECTOR, "#paper div")] == lines, "the roll after a reload")

    def test_a_beep_is_a_tone_of_web_audio(self):
        self.choose("3")
        wait_for(self.driver, lambda: self.driver.execute_script("return window.tones.length"),
                 "a tone")
        frequency, seconds = self.driver.execute_script("return window.tones[0]")
        self.assertEqual(frequency, 1170)
        self.assertAlmostEqual(seconds, 0.2, places=3)


class Start(unittest.TestCase):
    """Starting with an address that cannot serve: exit code 2 and the reason."""

    def test_an_address_that_cannot_be_had_stops_the_program_with_code_2(self):
        taken = Program()
        self.addCleanup(taken.stop)
        for what, env, reason in [
                ("a port in use", {"MIRTEL_WEB": taken.host}, "cannot listen on"),
                ("not an address", {"MIRTEL_WEB": "somewhere"}, "not HOST:PORT"),
                ("not a port", {"MIRTEL_WEB": "127.0.0.1:99999"}, "not a port number"),
                ("a short token", {"MIRTEL_WEB_TOKEN": "abc"}, "MIRTEL_WEB_TOKEN")]:
            p = Program(env=env, wait_address=False)
            try:
                self.assertEqual(p.wait(), 2, what)
                err = "\n".join(p.err_lines)
                self.assertIn(reason, err, what)
                self.assertNotIn("token=", err, what)
            finally:
                p.stop()

    def test_only_the_web_front_end_loads_the_http_server(self):
        # libmirtel.so does not need civetweb; a headless run never maps it,
        # a web run does.
        needed = subprocess.run(["readelf", "-d", os.path.join(harness.BIN, "libmirtel.so")],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("NEEDED", needed)
        self.assertNotIn("civetweb", needed)

        def maps(pid):
            with open("/proc/%d/maps" % pid) as f:
                return f.read()

        web = Program()
        try:
            self.assertIn("libmirtel_web.so", maps(web.proc.pid))
            self.assertIn("libcivetweb", maps(web.proc.pid))
        finally:
            web.stop()
        folder = tempfile.mkdtemp(prefix="web-headless-")
        self.addCleanup(shutil.rmtree, folder, True)
        env = dict(os.environ, MIRTEL_FRONTEND="headless", MIRTEL_SCRIPT="-")
        headless = subprocess.Popen([os.path.join(harness.BIN, "korvant")], cwd=folder, env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
        try:
            # The first screen printed: the program is up and waits for keys.
            headless.stdin.write(b"screen\nsleep 60000\n")
            headless.stdin.close()
            self.assertTrue(headless.stdout.readline())
            mapped = maps(headless.pid)
            self.assertIn("libmirtel.so", mapped)
            self.assertNotIn("libmirtel_web.so", mapped)
            self.assertNotIn("libcivetweb", mapped)
        finally:
            headless.kill()
            headless.wait()
            headless.stdout.close()

    def test_the_printed_address_holds_a_fresh_random_token(self):
        tokens = set()
        for _ in range(2):
            p = Program(env={"MIRTEL_WEB_TOKEN": ""})
            tokens.add(p.token)
            p.stop()
        self.assertEqual(len(tokens), 2)
        for t in tokens:
            self.assertRegex(t, r"^[0-9a-f]{32}$")


if __name__ == "__main__":
    unittest.main()
