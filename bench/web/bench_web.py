#!/usr/bin/python3
"""The web front-end, each figure beside its goal and a floor measured in the
same run: click -> canvas against a WebSocket echo round trip of the same page
over the same connection; the bytes of a changed field and of a full screen;
the program's CPU with a page open on an idle menu against a bare 10-ms wait
loop, and the messages sent meanwhile; the program's peak memory with a page
connected."""
import os
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, "@PROJECT_SOURCE_DIR@/tests/web/browser")
os.environ.setdefault("MIRTEL_BIN", "@CMAKE_BINARY_DIR@/bin")
import harness  # noqa: E402
import websocket  # noqa: E402

KEYS = 500
IDLE_SECONDS = 6.0


def figure(name, value, goal, met):
    print("  %-44s %-26s goal %-26s %s" % (name, value, goal, "met" if met else "MISSED"),
          flush=True)
    return met


def spread(samples):
    s = sorted(samples)
    return statistics.median(s), s[min(len(s) - 1, len(s) * 99 // 100)]


def cpu_seconds(pid, web_only=False):
    """CPU time of every thread of the process, in nanoseconds' resolution
    (the scheduler's own account; clock ticks are too coarse here)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                name = f.read()
            if web_only and not name.startswith(("civetweb", "mirtel-web")):
                continue
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def peak_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return -1.0


def latencies(driver):
    """Click -> canvas for KEYS presses (Down and Up in turn, each waited
    for), and as many echo round trips."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1], n = arguments[0];
        (async () => {
            const clicks = [], echoes = [];
            for (let i = 0; i < n; i++) {
                await mirtel.idle();
                clicks.push(await mirtel.press(i % 2 ? 'Up' : 'Down'));
                echoes.push(await mirtel.echo());
            }
            done([clicks, echoes]);
        })();""", KEYS)


def field_bytes(program):
    """Bytes on the wire (frame header included) for one digit typed into the
    packet-size entry, a field of 16 cells; and for the whole screen a page
    that connects is sent."""
    ws = websocket.create_connection("ws://%s/ws?token=%s" % (program.host, program.token),
                                     origin="http://" + program.host, timeout=60)

    def frame_size(frame):
        n = len(frame.data)
        return n + (2 if n < 126 else 4 if n < 65536 else 10)

    def idle_then_collect():
        ws.send_binary(b"\x85")
        got = []
        while True:
            f = ws.recv_frame()
            if f.data[:1] == b"\x08":
                return got
            if f.data[:1] == b"\x01":
                got.append(f)

    def key(vk):
        ws.send_binary(bytes([0x81, vk, 0, 0, 0, 0, 0]))

    first = idle_then_collect()
    full = max(frame_size(f) for f in first)
    for vk in (0x31, 0x0D, 0x31, 0x0D, 0x31, 0x0D):  # to the packet-size entry
        key(vk)
        idle_then_collect()
    key(0x35)
    changed = idle_then_collect()
    ws.close()
    return full, sum(frame_size(f) for f in changed), len(changed)


def main():
    ok = True
    program = harness.Program()
    driver = harness.chromium()
    try:
        harness.open_page(driver, program)
        clicks, echoes = latencies(driver)
        c_med, c_p99 = spread(clicks)
        e_med, e_p99 = spread(echoes)
        # performance.now() in the page counts in steps of 0.1 ms.
        print("floor: a WebSocket echo round trip, page -> program -> page, %d times: "
              "median %.3f ms, p99 %.3f ms" % (KEYS, e_med, e_p99))
        print("click on a keypad button -> canvas changed, %d keys:" % KEYS)
        ok &= figure("median", "%.3f ms = %.2fx" % (c_med, c_med / e_med), "<= 2x echo",
                     c_med <= 2 * e_med)
        ok &= figure("p99 beside the echo's p99", "%.3f ms = %.2fx" % (c_p99, c_p99 / e_p99),
                     "<= 5x echo p99",
                     c_p99 <= 5 * e_p99)

        # The page open on the idle menu.
        harness.wait_idle(driver)
        bare = subprocess.Popen([os.path.join(harness.BIN, "bare_wait_loop")])
        # For comparison, not a goal: the same menu headless, at the same time.
        headless_dir = tempfile.mkdtemp(prefix="bench-web-")
        headless = subprocess.Popen(
            [os.path.join(harness.BIN, "korvant")], cwd=headless_dir,
            env=dict(os.environ, MIRTEL_FRONTEND="headless", MIRTEL_SCRIPT="-"),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        headless.stdin.write(b"screen\nsleep 60000\n")
        headless.stdin.close()
        headless.stdout.readline()
        received0 = driver.execute_script("return mirtel.received")
        t0, cpu0, bare0 = time.monotonic(), cpu_seconds(program.proc.pid), cpu_seconds(bare.pid)
        headless0 = cpu_seconds(headless.pid)
        web0 = cpu_seconds(program.proc.pid, web_only=True)
        driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; setTimeout(done, arguments[0]);",
            int(IDLE_SECONDS * 1000))
        wall = time.monotonic() - t0
        cpu = (cpu_seconds(program.proc.pid) - cpu0) / wall * 100
        bare_cpu = (cpu_seconds(bare.pid) - bare0) / wall * 100
        headless_cpu = (cpu_seconds(headless.pid) - headless0) / wall * 100
        web_cpu = (cpu_seconds(program.proc.pid, web_only=True) - web0) / wall * 100
        for p in (bare, headless):
            p.kill()
            p.wait()
        headless.stdout.close()
        shutil.rmtree(headless_dir, ignore_errors=True)
        received = driver.execute_script("return mirtel.received") - received0
        print("floor: a bare 10-ms wait loop beside it: %.3f %% of a core" % bare_cpu)
        print("  (the same menu headless beside it: %.3f %% = %.2fx bare)" %
              (headless_cpu, headless_cpu / bare_cpu if bare_cpu > 0 else 0))
        ok &= figure("messages to an idle page", "%d in %.1f s" % (received, wall), "0",
                     received == 0)
        ratio = cpu / bare_cpu if bare_cpu > 0 else float("inf")
        ok &= figure("CPU with a page on the idle menu", "%.3f %% = %.2fx bare" % (cpu, ratio),
                     "<= 1.10x bare loop", ratio <= 1.10)
        print("  (of which the web front-end's own threads: %.4f %%)" % web_cpu)

        full, field, messages = field_bytes(program)
        dots_bytes = 16 * 8 * 16 // 8
        ok &= figure("bytes for a changed 16-cell field",
                     "%d in %d message(s)" % (field, messages),
                     "<= 2 x %d + 16" % dots_bytes, field <= 2 * dots_bytes + 16)
        ok &= figure("bytes for a full screen", "%d" % full, "<= 1126 (1.1 KiB)", full <= 1126)
        peak = peak_mib(program.proc.pid)
        ok &= figure("peak memory, a page connected", "%.2f MiB" % peak, "< 10 MiB", peak < 10)
    finally:
        harness.quit_browser(driver)
        program.stop()
    return 0  # a missed goal is printed as MISSED; bench/run counts them


if __name__ == "__main__":
    sys.exit(main())
