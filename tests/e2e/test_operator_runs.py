"""The built ziron7-flasher, run as an operator runs it, against the
simulated instrument on a virtual display: a normal update, the refusal to
replace later firmware, a verification that fails once, updates cut short by
a lost line or by "Выход", a line that stalls, the exit from the port dialog, an instrument left
in its bootloader, and whole updates over lines with real timing: late,
doubled and chunked replies and a lost switch back, and with `--fast` on a
clean and a chunked line. After the runs that reach the instrument, the
session log the program left is read back.

Environment: ZIRON7_BUILD_DIR (the build with ziron7-flasher and ziron7-sim),
ZIRON7_E2E_FIRMWARE (the image the program carries), ZIRON7_E2E_OUT (where
screenshots and logs go), ZIRON7_E2E_DOCS (optional: keep the screenshots of
the update dialog there)."""

import os
import re
import shutil
import sys
import time
import unittest
from pathlib import Path

from operator_desktop import (Flasher, Operator, SimulatedInstrument, VirtualDisplay,
                              copy_if_asked, reddish_pixels, wait_until)
from session_log import FALLBACK_MARK, VERIFIED_OUTCOME, SessionLog

BUILD = Path(os.environ.get("ZIRON7_BUILD_DIR", "build/default")).resolve()
FLASHER = BUILD / "app" / "ziron7-flasher"
SIM = BUILD / "sim" / "ziron7-sim"
FIRMWARE = Path(os.environ.get("ZIRON7_E2E_FIRMWARE",
                               "res/firmware/standin-firmware.bin")).resolve()
OUT = Path(os.environ.get("ZIRON7_E2E_OUT", BUILD / "e2e")).resolve()

FLASH_SIZE = 0x10000  # bytes of flash in the simulator's flash file, before its record
PAGE_END_BITS = 0xFF  # the last page written is filled up to E = size | 0xFF
SEARCH_TIMEOUT_S = 30.0  # five passes over the six rates take under 5 s
FULL_UPDATE_TIMEOUT_S = 120.0  # the full image takes about 37 s
WATCHDOG_TIMEOUT_S = 30.0  # the link watchdog gives up after about 5 s
EXIT_TIMEOUT_S = 10.0
# The line goes dead after this many frames: past the start of the write pass.
HANGUP_AFTER_FRAMES = 150
MOST_BOXES_AT_THE_END = 3  # an outcome or a lost link, the warning, and one spare
ENTER_HELD_S = 1.5  # longer than the keyboard's repeat delay (660 ms on the virtual display)
BOOTLOADER_RATE = "38400"  # baud; the rate at which a bootloader-resident instrument answers
# The simulator's instrument unless told otherwise.
SIM_SERIAL = "12345"
SIM_MADE = "7/2011"  # month/year
KEPT_FRAMES = 200  # the session log keeps the last frames on the wire
STUCK_ADDRESS = "0x0100"  # a flash byte that reads back wrong in the first verification
NOT_COMPLETED_WARNING = ("ВНИМАНИЕ!\nОбновление программы не было завершено\n"
                         "Для работы прибора необходимо повторить операцию")
SUCCEEDED = "Обновление микропрограммы прошло УСПЕШНО"
NO_LINK = "Нет связи с Зирон-7!"
# Where a click lands in the update dialog's log list, as fractions of the
# dialog's width and height (the list covers 7..334 x 49..178 of 400 x 186).
LOG_LIST_AT = (0.4, 0.6)
# Ten statuses of 500 ms of unanswered information each, and the watchdog's
# 5 s: the bound within which information that never comes ends the run.
INFO_NEVER_VALID_BOUND_S = 12.0
REFUSED = "Версия программы в приборе позже чем обновление\nОбновление не целесообразно"
# The least time between two frames at the default pace, in seconds.
# The default pace never starts a frame closer than 40 ms after the one
# before; this many bootloader requests closer than 35 ms show the fast pace.
FASTER_THAN_DEFAULT_S = 0.035
FAST_PROOF_FRAMES = 50


def access_code():
    """The access code the program was built with (12 hex digits)."""
    cache = (BUILD / "CMakeCache.txt").read_text()
    return re.search(r"^ZIRON7_ACCESS_CODE:STRING=(\w+)$", cache, re.M).group(1)


def as_logged(box_text):
    """A message box's text as the session log writes it: one line."""
    return box_text.replace("\n", "\\n")


class OperatorRuns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in (FLASHER, SIM):
            if not program.exists():
                raise unittest.SkipTest(f"{program} is not built")
        cls.display = VirtualDisplay()
        cls.image = FIRMWARE.read_bytes()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.workdir = OUT / self.id().rsplit(".", 1)[1]
        shutil.rmtree(self.workdir, ignore_errors=True)
        self.workdir.mkdir(parents=True)
        self.instrument = None
        self.flasher = None

    def tearDown(self):
        if self.flasher is not None:
            self.flasher.stop()
        if self.instrument is not None:
            self.instrument.stop()

    def start(self, *sim_options, arguments=()):
        self.instrument = SimulatedInstrument(SIM, self.workdir, *sim_options)
        self.flasher = Flasher(FLASHER, self.display.name, self.instrument.device_dir,
                               self.workdir, arguments=arguments)
        return Operator(self.display, self.instrument, self.flasher)

    def expected_flash(self):
        end_value = len(self.image) | PAGE_END_BITS
        return self.image + b"\xff" * (end_value + 1 - len(self.image))

    def assert_ends_without_warning(self, operator):
        self.assertEqual(self.flasher.wait_exit(EXIT_TIMEOUT_S), 0)
        self.assertIsNone(operator.message_box(), "no warning after the outcome")

    def what_the_run_said(self):
        """The lines of the dialog's log and the boxes from every session log
        of the run: what a failure of a whole run needs to be understood
        without its folders."""
        said = []
        for path in self.flasher.session_logs():
            said += [line for line in path.read_text(errors="replace").splitlines()
                     if "] log: " in line or "] box: " in line or "ended with" in line]
        return "\n".join(said) or "(no session log)"

    def session_log(self, rate, boxes):
        """The one session log of the run, with what every run that found
        the instrument records: the program, the instrument and its
        firmware, every box (`boxes`, in order), the figures, and frames
        without the access code."""
        logs = self.flasher.session_logs()
        self.assertEqual(len(logs), 1, "one log per run")
        log = SessionLog.read(logs[0])
        self.assertRegex(log.name, rf"^\d{{8}}-\d{{6}}-\d{{3}}-SN{SIM_SERIAL}\.log$")
        self.assertRegex(log.text.splitlines()[1], r"^program: version \d+\.\d+, built .+")
        self.assertEqual(log.field("port"), r"\\.\COM1")
        self.assertEqual(log.field("rate found"), f"{rate} baud")
        self.assertEqual(log.field("serial number"), SIM_SERIAL)
        self.assertEqual(log.field("date of manufacture"), SIM_MADE)
        self.assertEqual(log.field("device type"), "3")
        self.assertRegex(log.field("firmware build time"),
                         r"^[A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d$")
        self.assertRegex(log.field("firmware version"), r"^\d+$")
        self.assertRegex(log.field("reprogrammings"), r"^\d+$")
        self.assertEqual(log.events_of("box"), [as_logged(box) for box in boxes])
        self.assertRegex(log.field("wall time"), r"^\d+ ms$")
        self.assertRegex(log.field("update time"), r"^\d+ ms$")
        for count in ("repeated requests", "verification failures", "verification passes"):
            self.assertRegex(log.field(count), r"^\d+$", count)
        self.assertRegex(log.field("failed checksums"),
                         r"^\d+ during the update, \d+ during the search$")
        times = [ms for ms, _ in log.events]
        self.assertEqual(times, sorted(times), "events in the order they happened")
        self.assertEqual(log.access_code_leaks(access_code()), [])
        return log

    def assert_update_lines(self, log, expected_prefixes):
        """The update dialog's lines as the log has them, each starting as
        expected, in order."""
        lines = log.events_of("log")
        self.assertEqual(len(lines), len(expected_prefixes), lines)
        for line, prefix in zip(lines, expected_prefixes):
            self.assertTrue(line.startswith(prefix), f"{line!r} should start with {prefix!r}")

    def test_normal_update_writes_the_image_and_reports_success(self):
        operator = self.start("--baud", "57600", "--firmware-date", "older")
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        pressed_ok_at = time.monotonic()

        wait_until(lambda: self.instrument.received(r"program page at 0x4[0-9A-F]00"),
                   FULL_UPDATE_TIMEOUT_S, "writing half-way")
        writing = self.display.screenshot(self.workdir / "update-writing.png",
                                          operator.update_dialog())
        copy_if_asked(writing, "update-writing.png")

        dialog = operator.update_dialog()
        wait_until(operator.message_box, FULL_UPDATE_TIMEOUT_S, "outcome box")
        # Figures for the record, not judged: the time from OK to the outcome
        # and what the program spent of the processor meanwhile.
        print(f"\n  whole update of {len(self.image)} bytes: "
              f"{time.monotonic() - pressed_ok_at:.1f} s from OK to the outcome box, "
              f"program CPU {self.flasher.cpu_seconds():.2f} s", file=sys.stderr)
        _, done = operator.acknowledge_box(FULL_UPDATE_TIMEOUT_S,
                                           self.workdir / "update-done.png", dialog)
        copy_if_asked(done, "update-done.png")
        self.assertEqual(reddish_pixels(done), 0, "success shows no stop icon")
        self.assert_ends_without_warning(operator)

        flash = self.instrument.flash_bytes()[:FLASH_SIZE]
        expected = self.expected_flash()
        self.assertTrue(flash[:len(expected)] == expected, "the flash holds the image")
        self.assertEqual(len(self.instrument.received("loader request: switch program")), 2,
                         "into the bootloader and back")
        self.assertEqual(self.instrument.sent("^status")[-1]["meaning"], "status: main program",
                         "the instrument runs its main program again")

        log = self.session_log("57600", [SUCCEEDED])
        self.assert_update_lines(log, [
            "Зирон-7 найден. Скорость 57600", f"Серийный номер {SIM_SERIAL}. Дата выпуска 7/2011",
            "Версия программы в приборе №", "Тип 3 Число перепрошивок ", "Переход в загрузчик...",
            "В загрузчике", "Завершена запись FLASH", SUCCEEDED,
            "Переход в основную программу...", "Переход завершён"])
        self.assertEqual(log.field("outcome"), VERIFIED_OUTCOME)
        self.assertEqual(log.field("verification passes"), "1")
        self.assertEqual(log.field("verification failures"), "0")
        self.assertEqual(len(log.frames), KEPT_FRAMES)
        self.assertTrue(any(pairs[1] == "6D" for _, _, pairs in log.frames),
                        "bootloader frames among the last ones")

    def test_later_firmware_in_the_instrument_is_not_replaced(self):
        operator = self.start("--baud", "9600", "--firmware-date", "later")
        flash_before = self.instrument.flash_bytes()
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)

        _, refusal = operator.acknowledge_box(SEARCH_TIMEOUT_S,
                                              self.workdir / "refusal.png")
        self.assertEqual(reddish_pixels(refusal), 0, "the refusal informs, it does not stop")
        self.assert_ends_without_warning(operator)

        asked = {f["meaning"].split(",")[0] for f in self.instrument.received(".")}
        self.assertLessEqual(asked, {"identify request", "information request"})
        # Each of the three steps asked, and no other request. A step may be
        # asked twice: on a loaded machine the simulator, starved of the
        # processor, once read a request and its repeat 75 ms later at once.
        steps = {f["meaning"] for f in self.instrument.received("^information request")}
        self.assertEqual(steps, {f"information request, step {step}" for step in range(3)})
        self.assertTrue(self.instrument.flash_bytes() == flash_before, "the flash is untouched")

        log = self.session_log("9600", [REFUSED])
        self.assert_update_lines(log, [
            "Зирон-7 найден. Скорость 9600", f"Серийный номер {SIM_SERIAL}. Дата выпуска 7/2011",
            "Версия программы в приборе №", "Тип 3 Число перепрошивок ",
            "Версия программы в приборе позже чем обновление", "Обновление не целесообразно"])
        self.assertEqual(log.field("outcome"), "completed without writing")
        self.assertEqual(log.field("verification passes"), "0")
        self.assertFalse([pairs for _, _, pairs in log.frames if pairs[1] in ("6D", "ED")],
                         "nothing for the bootloader")

    def test_failed_verification_is_written_again_and_logged(self):
        operator = self.start("--baud", "115200", "--firmware-date", "older",
                              "--stuck", STUCK_ADDRESS, "--stuck-passes", "1")
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        operator.acknowledge_box(2 * FULL_UPDATE_TIMEOUT_S)
        self.assert_ends_without_warning(operator)

        log = self.session_log("115200", [SUCCEEDED])
        lines = log.events_of("log")
        self.assertIn("Проверка микропрограммы НЕУСПЕШНА - ошибка проверки данных", lines)
        self.assertIn("Попытка перепрограммирования №2", lines)
        self.assertEqual(lines.count("Завершена запись FLASH"), 2, "written twice")
        self.assertEqual(log.field("verification failures"), "1")
        self.assertEqual(log.field("verification passes"), "1")
        self.assertEqual(log.field("outcome"), VERIFIED_OUTCOME)

    def test_update_cut_short_ends_with_the_warning(self):
        operator = self.start("--baud", "19200", "--hangup-after", str(HANGUP_AFTER_FRAMES))
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)

        _, lost = operator.acknowledge_box(WATCHDOG_TIMEOUT_S, self.workdir / "link-lost.png")
        self.assertGreater(reddish_pixels(lost), 0, "losing the link shows the stop icon")

        # The warning comes once the update dialog has closed.
        wait_until(operator.message_box, EXIT_TIMEOUT_S, "warning")
        self.assertIsNone(operator.update_dialog(), "the update dialog has closed")
        _, warning = operator.acknowledge_box(EXIT_TIMEOUT_S,
                                              self.workdir / "update-cut-short.png")
        copy_if_asked(warning, "update-cut-short.png")
        self.assertGreater(reddish_pixels(warning), 0, "the warning carries the stop icon")
        self.assertEqual(self.flasher.wait_exit(EXIT_TIMEOUT_S), 0)
        self.assertIsNone(operator.message_box(), "exactly one warning")

        self.assertTrue(self.instrument.received("load half"), "writing had begun")
        hangups = [f for f in self.instrument.frames() if f.get("outcome") == "hangs up"]
        self.assertEqual(len(hangups), 1)
        self.assertFalse(self.instrument.sent("^write finished"), "the write never finished")

        log = self.session_log("19200", ["Нет связи с Зирон-7!", NOT_COMPLETED_WARNING])
        self.assertEqual(log.field("outcome"),
                         "not completed (end code 5): the update must be repeated")
        self.assertEqual(log.events_of("log")[-1], "В загрузчике", "cut short while writing")
        self.assertEqual(log.field("verification passes"), "0")
        self.assertEqual(len(log.frames), KEPT_FRAMES)
        _, direction, pairs = log.frames[-1]
        self.assertEqual((direction, pairs[1]), ("TX", "6D"), "an unanswered write ends it")

    def test_exit_in_the_port_dialog_ends_without_a_word(self):
        operator = self.start("--baud", "4800")
        wait_until(lambda: self.instrument.sent("^identify:"), SEARCH_TIMEOUT_S,
                   "instrument found")
        port_dialog = wait_until(operator.port_dialog, SEARCH_TIMEOUT_S, "port dialog")
        self.display.press(port_dialog, "Escape")  # Esc is "Выход"
        self.assert_ends_without_warning(operator)
        self.assertFalse(self.instrument.received("^information request"), "no update began")

    def test_exit_during_writing_warns_once_after_the_update_dialog_closed(self):
        operator = self.start("--baud", "38400")
        dialog = operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        wait_until(lambda: self.instrument.received("program page"), FULL_UPDATE_TIMEOUT_S,
                   "writing")
        self.display.press(dialog, "Escape")  # Esc is "Выход"

        wait_until(operator.message_box, EXIT_TIMEOUT_S, "warning")
        self.assertIsNone(operator.update_dialog(), "the update dialog has closed")
        _, warning = operator.acknowledge_box(EXIT_TIMEOUT_S, self.workdir / "warning.png")
        self.assertGreater(reddish_pixels(warning), 0, "the warning carries the stop icon")
        self.assertEqual(self.flasher.wait_exit(EXIT_TIMEOUT_S), 0)
        self.assertIsNone(operator.message_box(), "exactly one warning")
        self.assertFalse(self.instrument.sent("^write finished"), "the write never finished")

    def test_stalled_line_ends_the_update_with_the_warning(self):
        # The instrument stops reading and the line fills (flow control held
        # off, a hung adapter driver): the program's writes cannot finish.
        # The window keeps working, "Выход" is pressed, and the run ends with
        # the warning last.
        operator = self.start("--baud", "38400", "--stall-after", str(HANGUP_AFTER_FRAMES))
        dialog = operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        wait_until(lambda: any(f.get("outcome", "").startswith("stops reading")
                               for f in self.instrument.frames()),
                   FULL_UPDATE_TIMEOUT_S, "the line to stall")
        if operator.update_dialog() is not None and operator.message_box() is None:
            self.display.press(dialog, "Escape")  # Esc is "Выход"

        for _ in range(MOST_BOXES_AT_THE_END):
            wait_until(lambda: operator.message_box() or self.flasher.process.poll() is not None,
                       WATCHDOG_TIMEOUT_S, "a box or the end")
            if operator.message_box() is None:
                break
            operator.acknowledge_box(EXIT_TIMEOUT_S)
        self.assertEqual(self.flasher.wait_exit(EXIT_TIMEOUT_S), 0)
        logs = self.flasher.session_logs()
        self.assertEqual(len(logs), 1, "one log per run")
        shown = SessionLog.read(logs[0]).events_of("box")
        self.assertTrue(shown, "the run ended with boxes")
        self.assertEqual(shown[-1], as_logged(NOT_COMPLETED_WARNING), "the warning comes last")
        self.assertFalse(self.instrument.sent("^write finished"), "the write never finished")

    def test_enter_held_down_on_ok_does_not_cancel_the_update(self):
        # Held for longer than the keyboard's repeat delay, the Enter that
        # pressed OK repeats into the update dialog (whose only button is
        # "Выход") and into any box that follows.
        operator = self.start("--baud", "115200")
        wait_until(lambda: self.instrument.sent("^identify:"), SEARCH_TIMEOUT_S,
                   "instrument found")
        port_dialog = wait_until(operator.port_dialog, SEARCH_TIMEOUT_S, "port dialog")
        time.sleep(0.5)  # OK is enabled a tick after the reply
        self.display.press(port_dialog, "Return", hold_s=ENTER_HELD_S)

        frames_before = len(self.instrument.received("program page"))
        wait_until(lambda: len(self.instrument.received("program page")) > frames_before + 2,
                   WATCHDOG_TIMEOUT_S, "writing to go on")
        self.assertIsNotNone(operator.update_dialog(), "the update goes on")
        self.assertIsNone(operator.message_box(), "no warning")
        self.assertIsNone(self.flasher.process.poll(), "the program still runs")

    def test_instrument_left_in_its_bootloader_is_left_alone_when_the_operator_says_no(self):
        # The bootloader answers the search at its own rate, but not the
        # requests for the firmware's identity; asked whether to write the
        # update into it, the operator says No: the box says that the
        # instrument stays in its bootloader, and the warning follows.
        operator = self.start("--start-in-bootloader")
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)

        _, question = operator.acknowledge_box(WATCHDOG_TIMEOUT_S, self.workdir / "question.png",
                                               key="Escape")
        self.assertEqual(reddish_pixels(question), 0, "a question, not a stop")
        _, stays = operator.acknowledge_box(WATCHDOG_TIMEOUT_S, self.workdir / "stays.png")
        self.assertEqual(reddish_pixels(stays), 0, "as the other bootloader boxes: no icon")
        _, warning = operator.acknowledge_box(EXIT_TIMEOUT_S, self.workdir / "warning.png")
        self.assertGreater(reddish_pixels(warning), 0, "the warning carries the stop icon")
        self.assertEqual(self.flasher.wait_exit(EXIT_TIMEOUT_S), 0)

        self.assertEqual({f["rate"] for f in self.instrument.sent("^identify:")},
                         {int(BOOTLOADER_RATE)})
        self.assertTrue(self.instrument.received("^information request"))
        self.assertFalse(self.instrument.sent("^build date"), "no identity from the bootloader")
        self.assertFalse(self.instrument.received("^loader request"), "nothing written")

    def test_information_that_never_passes_its_checksum_ends_without_a_link_in_bounded_time(
            self):
        # The main program answers identify and status, but every information
        # reply fails its checksum.
        operator = self.start("--baud", "19200", "--info-bad-checksum")
        flash_before = self.instrument.flash_bytes()
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        pressed_ok_at = time.monotonic()

        wait_until(operator.message_box, WATCHDOG_TIMEOUT_S + INFO_NEVER_VALID_BOUND_S,
                   "the outcome box")
        ended_s = time.monotonic() - pressed_ok_at
        _, lost = operator.acknowledge_box(EXIT_TIMEOUT_S, self.workdir / "no-link.png")
        self.assertGreater(reddish_pixels(lost), 0, "no link: stop icon")
        _, warning = operator.acknowledge_box(EXIT_TIMEOUT_S, self.workdir / "warning.png")
        self.assertGreater(reddish_pixels(warning), 0, "the warning carries the stop icon")
        self.assertEqual(self.flasher.wait_exit(EXIT_TIMEOUT_S), 0)
        self.assertIsNone(operator.message_box(), "exactly one warning")
        print(f"\n  information never valid: {ended_s:.1f} s from OK to the outcome box",
              file=sys.stderr)
        self.assertLess(ended_s, INFO_NEVER_VALID_BOUND_S)

        self.assertTrue(self.instrument.flash_bytes() == flash_before, "the flash is untouched")
        self.assertFalse(self.instrument.received("^loader request"), "nothing for the bootloader")
        # Ten rounds of status asked between. A status may go out more than
        # once in a round: on a loaded machine the simulator, starved of the
        # processor for 170 ms, once read a request and two repeats at once,
        # and answered them at the same instant, and once answered a repeat
        # apart (11 answers); the time bound above holds the rounds.
        self.assertGreaterEqual(len({f["t"] for f in self.instrument.sent("^status")}), 10,
                                "ten statuses asked between")
        # The firmware's identity never came: the log has the boxes and the end.
        logs = self.flasher.session_logs()
        self.assertEqual(len(logs), 1, "one log per run")
        log = SessionLog.read(logs[0])
        self.assertEqual(log.events_of("box"), [as_logged(NO_LINK),
                                                as_logged(NOT_COMPLETED_WARNING)])
        self.assertEqual(log.field("outcome"),
                         "not completed (end code 5): the update must be repeated")

    def test_enter_in_the_update_dialog_mid_write_does_not_end_the_update(self):
        # After a click in the log, Enter reaches the dialog itself.
        operator = self.start("--baud", "38400")
        dialog = operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        wait_until(lambda: self.instrument.received("program page"), FULL_UPDATE_TIMEOUT_S,
                   "writing")
        self.display.click(dialog, *LOG_LIST_AT)
        for key in ("Return", "KP_Enter"):
            self.display.press(dialog, key)
        frames_before = len(self.instrument.received("program page"))
        wait_until(lambda: len(self.instrument.received("program page")) > frames_before + 2,
                   WATCHDOG_TIMEOUT_S, "writing to go on")
        self.assertIsNotNone(operator.update_dialog(), "the update goes on")
        self.assertIsNone(operator.message_box(), "no box, no warning")

        _, done = operator.acknowledge_box(FULL_UPDATE_TIMEOUT_S, self.workdir / "done.png",
                                           dialog)
        self.assertEqual(reddish_pixels(done), 0, "success shows no stop icon")
        self.assert_ends_without_warning(operator)
        flash = self.instrument.flash_bytes()[:FLASH_SIZE]
        self.assertTrue(flash[:len(self.expected_flash())] == self.expected_flash())

    # --- Whole updates over lines with real timing (all paced at wire speed). ---

    def update_to_success(self, *sim_options, resident=False, arguments=()):
        """Runs a whole update of the embedded image (the program started
        with `arguments`) and checks its end: the success box (no stop icon),
        the flash equal to the image, the instrument in its main program, no
        warning. Prints the wall time and the requests repeated."""
        operator = self.start("--pace", *sim_options, arguments=arguments)
        operator.press_ok_once_found(SEARCH_TIMEOUT_S)
        pressed_ok_at = time.monotonic()
        if resident:
            _, question = operator.acknowledge_box(WATCHDOG_TIMEOUT_S,
                                                   self.workdir / "question.png")
            self.assertEqual(reddish_pixels(question), 0, "a question, not a stop")
        dialog = operator.update_dialog()
        wait_until(operator.message_box, FULL_UPDATE_TIMEOUT_S, "outcome box")
        wall_s = time.monotonic() - pressed_ok_at
        _, done = operator.acknowledge_box(FULL_UPDATE_TIMEOUT_S,
                                           self.workdir / "update-done.png", dialog)
        self.assertEqual(reddish_pixels(done), 0, "success shows no stop icon; the run said:\n"
                         + self.what_the_run_said())
        self.assert_ends_without_warning(operator)

        flash = self.instrument.flash_bytes()[:FLASH_SIZE]
        expected = self.expected_flash()
        self.assertTrue(flash[:len(expected)] == expected, "the flash holds the image")
        self.assertEqual(self.instrument.sent("^status")[-1]["meaning"], "status: main program",
                         "the instrument runs its main program again")
        requests = [f["hex"] for f in self.instrument.received(".")
                    if not f["meaning"].startswith("identify")]
        repeated = sum(1 for before, now in zip(requests, requests[1:]) if before == now)
        print(f"\n  {' '.join(sim_options) or 'clean'}: {wall_s:.1f} s from OK to the outcome "
              f"box, {repeated} requests repeated", file=sys.stderr)

    def test_instrument_resident_in_its_bootloader_updates_to_success_when_the_operator_says_yes(
            self):
        self.update_to_success("--baud", "9600", "--start-in-bootloader", resident=True)

    def test_replies_in_16_ms_chunks_update_to_success(self):
        self.update_to_success("--baud", "9600", "--chunk", "16")

    def test_an_echoing_line_updates_to_success(self):
        # A two-wire adapter returns every byte we send: our own frames are
        # passed over, the instrument's answers taken.
        self.update_to_success("--baud", "9600", "--echo")

    def test_information_replies_700_ms_late_update_to_success(self):
        # Later than the 500 ms after which the status is asked instead.
        self.update_to_success("--baud", "9600", "--info-delay", "700")

    def test_a_main_program_slow_to_start_after_the_switch_back_updates_to_success(self):
        # It hears nothing for 3 s after the switch back, within the watchdog.
        self.update_to_success("--baud", "9600", "--main-start", "3000")

    def test_stale_bytes_in_the_input_at_open_update_to_success(self):
        # An adapter kept what came while no one listened: the start of an
        # old identify reply and noise wait when the program opens the port.
        self.update_to_success("--baud", "9600", "--stale-input", "48", "--seed", "7")

    def fast_update_to_success(self, *sim_options):
        """A whole update with `--fast`, checked as update_to_success does.
        Prints the median gap between the read-back requests as the
        instrument received them, and returns how many of the bootloader
        requests followed the one before closer than the default pace ever
        lets frames go, and the session log. (Read-back requests are all of
        one length, so the gap between their ends is the gap between their
        starts.)"""
        self.update_to_success("--baud", "9600", *sim_options, arguments=["--fast"])
        reads = [f["t"] for f in self.instrument.received(r"^loader request: read back")]
        gaps = sorted(later - earlier for earlier, later in zip(reads, reads[1:]))
        print(f"  median gap between read-back requests: {1000 * gaps[len(gaps) // 2]:.1f} ms",
              file=sys.stderr)
        requests = [f["t"] for f in self.instrument.received(r"^loader request")]
        closer = sum(1 for earlier, later in zip(requests, requests[1:])
                     if later - earlier < FASTER_THAN_DEFAULT_S)
        return closer, self.session_log("9600", [SUCCEEDED])

    def test_fast_update_on_a_clean_line_writes_the_image_at_the_bootloaders_pace(self):
        closer, log = self.fast_update_to_success()
        # Not a measure of speed: whether the option took effect at all, in
        # the program as it runs here. Whether a clean line ever repeats a
        # request or falls back to the default pace is the simulated runs'
        # to hold: beside the other stages a reply can be late for a loaded
        # machine's reasons alone, and the first repeat ends the fast pace.
        self.assertGreaterEqual(closer, FAST_PROOF_FRAMES,
                                "the fast pace sends as soon as the bootloader answers")
        fell_back = [line for line in log.events_of("log") if FALLBACK_MARK in line]
        print(f"  {log.field('repeated requests')} requests repeated, "
              f"{'fell back' if fell_back else 'no fallback'}", file=sys.stderr)
        self.assertEqual(log.field("outcome"), VERIFIED_OUTCOME)


if __name__ == "__main__":
    unittest.main(verbosity=2)
