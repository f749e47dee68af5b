"""Makes the README's picture of the page: Korvant's main menu in headless
Chromium.   MIRTEL_BIN=build/bin /usr/bin/python3 tests/web/browser/screenshot.py OUT.png"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def main(out):
    program = harness.Program()
    driver = harness.chromium()
    try:
        driver.set_window_size(1240, 900)
        harness.open_page(driver, program)
        harness.wait_idle(driver)
        driver.save_screenshot(out)
    finally:
        harness.quit_browser(driver)
        program.stop()


if __name__ == "__main__":
    main(sys.argv[1])
