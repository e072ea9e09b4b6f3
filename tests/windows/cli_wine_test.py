#!/usr/bin/env python3
"""zet-cli.exe under Wine against the Linux terminal simulator, whose line the prefix
maps to a COM port (serial-harness.sh start-simulator): one case a run.

usage: cli_wine_test.py CASE ZET_CLI_EXE COM_NUMBER STATE_DIR

  ports          `zet-cli.exe ports` lists the mapped COM port
  status-json    `zet-cli.exe status COMn --json` prints one valid image as one JSON
                 object: the simulator's version, its clock, its 32 cells as it sets them up
  bad-argument   a wrong option and a missing port number exit with 2, one line on
                 standard error and nothing on standard output
  missing-port   a COM number that leads nowhere exits with 3
  gateway-modbus `zet-cli.exe gateway COMn --modbus 127.0.0.1:PORT` serves the
                 simulator's images to a Linux Modbus client (Debian's mbpoll): the
                 map's version, the link state, the cells' CAN ids; a write is refused

The cases that read the simulator exit with 77 (skipped) when it is not running (no
Linux build).
"""
import json
import os
import re
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_ENV = os.path.join(HERE, "..", "..", "scripts", "windows", "wine-env.sh")
SKIPPED = 77


def run(program, *arguments, timeout=60):
    done = subprocess.run([WINE_ENV, "wine", program, *arguments], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def expect(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)


def one_error_line(code, out, err, expected_code, what):
    expect(code == expected_code, "%s: exit status %d, not %d (stderr: %r)" % (what, code, expected_code, err))
    expect(out == "", "%s: standard output is not empty: %r" % (what, out))
    lines = [line for line in err.splitlines() if line.strip()]
    expect(len(lines) == 1, "%s: standard error holds %d lines, not one: %r" % (what, len(lines), err))
    print("%s: exit %d, %s" % (what, code, lines[0]))


def case_ports(program, com, _state):
    code, out, err = run(program, "ports")
    expect(code == 0, "ports: exit status %d (stderr: %r)" % (code, err))
    listed = re.findall(r"^\s*(COM\d+)\b", out, re.MULTILINE)
    expect("COM%d" % com in listed, "ports does not list COM%d: %r" % (com, out))
    print("ports lists %s" % ", ".join(listed))


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def case_status_json(program, com, _state):
    code, out, err = run(program, "status", "COM%d" % com, "--json")
    expect(code == 0, "status --json: exit status %d (stderr: %r)" % (code, err))
    try:
        image = json.loads(out)
    except ValueError as error:
        expect(False, "status --json: not one JSON object (%s): %r" % (error, out))
    expect(isinstance(image, dict), "status --json: not an object")
    expect(image.get("version") == "ZET-SIM 1.0", "version %r, not the simulator's" % image.get("version"))
    clock = image.get("clock")
    expect(isinstance(clock, str) and re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", clock),
           "clock %r is not an ISO 8601 time" % clock)
    platforms = image.get("platforms")
    expect(isinstance(platforms, list) and len(platforms) == 32, "not 32 platforms: %r" % platforms)
    # What a platform without a link cannot tell is null: its mass, deviation,
    # temperature and whether its mass deviates.
    numbers = ("currentMass", "controlMass", "allowedDeviation", "currentDeviation", "temperature")
    flags = ("link", "onDuty", "massDeviation", "zeroCalibrated", "spanCalibrated")
    live = ("currentMass", "currentDeviation", "temperature", "massDeviation")
    for number, platform in enumerate(platforms, start=1):
        expect(platform.get("cell") == number, "platform %d: cell %r" % (number, platform.get("cell")))
        expect(is_number(platform.get("canId")), "cell %d: canId %r" % (number, platform.get("canId")))
        expect(isinstance(platform.get("link"), bool), "cell %d: link %r is not a boolean" % (number, platform.get("link")))
        for name in numbers + flags:
            value = platform.get(name, "missing")
            if name in live and not platform["link"]:
                expect(value is None, "cell %d has no link, but %s is %r, not null" % (number, name, value))
            elif name in flags:
                expect(isinstance(value, bool), "cell %d: %s %r is not a boolean" % (number, name, value))
            else:
                expect(is_number(value), "cell %d: %s %r is not a number" % (number, name, value))
    # The simulator's table: cells 1 to 8 hold CAN ids 0x101... with control masses of
    # 1, 2, ... 8 times the first and one allowed deviation, on duty every other cell from
    # the first, linked, cell 3 loaded outside its tolerance; the other cells are empty.
    first = platforms[0]
    for number, platform in enumerate(platforms[:8], start=1):
        expect(platform["canId"] == 0x100 + number, "cell %d: canId %r, not %d" % (number, platform["canId"], 0x100 + number))
        expect(platform["link"], "cell %d: no link" % number)
        expect(platform["onDuty"] == (number % 2 == 1), "cell %d: onDuty %r" % (number, platform["onDuty"]))
        expect(platform["massDeviation"] == (number == 3), "cell %d: massDeviation %r" % (number, platform["massDeviation"]))
        expect(abs(platform["controlMass"] - number * first["controlMass"]) < 1e-6 * number * abs(first["controlMass"]) + 1e-9,
               "cell %d: controlMass %r, not %d times cell 1's %r" % (number, platform["controlMass"], number, first["controlMass"]))
        expect(platform["allowedDeviation"] == first["allowedDeviation"], "cell %d: allowedDeviation %r" % (number, platform["allowedDeviation"]))
    for number, platform in enumerate(platforms[8:], start=9):
        expect(platform["canId"] == 0 and not platform["link"], "cell %d: not empty: %r" % (number, platform))
    print("status --json: version %s, clock %s, cells 1-8 as the simulator set them, 9-32 empty" % (image["version"], clock))


def case_bad_argument(program, com, _state):
    code, out, err = run(program, "status", "COM%d" % com, "--no-such-option")
    one_error_line(code, out, err, 2, "status with an unknown option")
    code, out, err = run(program, "status")
    one_error_line(code, out, err, 2, "status without a port")


def case_missing_port(program, com, _state):
    code, out, err = run(program, "status", "COM%d" % (com + 100))
    one_error_line(code, out, err, 3, "status of COM%d, which leads nowhere" % (com + 100))


def free_tcp_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def mbpoll(port, options, written=()):
    """mbpoll's one poll of unit 1 on 127.0.0.1 over Modbus TCP (or its write of the values
    written): (exit status, {reference: value}, error text)."""
    done = subprocess.run(["mbpoll", "-m", "tcp", "-a", "1", "-1", "-p", str(port), *options, "127.0.0.1", *written],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    out = done.stdout.decode("utf-8", "replace")
    values = {int(reference): int(value) for reference, value in re.findall(r"^\[(\d+)\]:\s+(-?\d+)", out, re.MULTILINE)}
    return done.returncode, values, done.stderr.decode("utf-8", "replace")


def case_gateway_modbus(program, com, state):
    port = free_tcp_port()
    # Its lines go to a file: a pipe nobody reads while it runs could fill and stop it.
    log = open(os.path.join(state, "gateway.log"), "w+b")
    gateway = subprocess.Popen([WINE_ENV, "wine", program, "gateway", "COM%d" % com, "--modbus", "127.0.0.1:%d" % port],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        # mbpoll's references count from 1: reference 1 is address 0. The terminal's block:
        # the map's version (1), the link state (2: images are coming).
        terminal = {}
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and gateway.poll() is None:
            code, terminal, _ = mbpoll(port, ["-t", "3", "-r", "1", "-c", "2"])
            if code == 0 and terminal.get(2) == 2:
                break
            time.sleep(0.5)
        if gateway.poll() is not None:
            log.seek(0)
            expect(False, "the gateway ended (status %r): %r" % (gateway.returncode, log.read()))
        expect(terminal == {1: 1, 2: 2}, "the terminal's block: %r, not map version 1 and link state 2" % terminal)
        # Cell N's block starts at address 100 + (N - 1) * 16 with its CAN id, high word first.
        code, cells, err = mbpoll(port, ["-t", "3", "-r", "101", "-c", "18"])
        expect(code == 0, "reading the cells: mbpoll exit %d: %s" % (code, err))
        ids = [(cells.get(101, -1) << 16) | cells.get(102, -1), (cells.get(117, -1) << 16) | cells.get(118, -1)]
        expect(ids == [0x101, 0x102], "the CAN ids of cells 1 and 2: %r, not 257 and 258" % ids)
        code, _, err = mbpoll(port, ["-t", "4", "-r", "1"], ["7"])
        expect(code != 0 and "Illegal function" in err, "a write was not refused: mbpoll exit %d: %r" % (code, err))
        print("gateway on 127.0.0.1:%d: map version 1, link state 2, CAN ids 257 and 258, a write refused (%s)"
              % (port, err.strip()))
    finally:
        # Wine gives the program no console event for SIGTERM: it just ends it. A clean
        # stop on Ctrl+C is for real Windows to show.
        gateway.terminate()
        try:
            gateway.wait(timeout=15)
        except subprocess.TimeoutExpired:
            gateway.kill()
            gateway.wait()
        log.close()


CASES = {"ports": case_ports, "status-json": case_status_json, "bad-argument": case_bad_argument,
         "missing-port": case_missing_port, "gateway-modbus": case_gateway_modbus}


def main():
    case, program, com, state = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    if case in ("ports", "status-json", "gateway-modbus") and not os.path.exists(os.path.join(state, "peer.pid")):
        print("no simulator on COM%d (no Linux build): skipped" % com)
        sys.exit(SKIPPED)
    CASES[case](program, com, state)


if __name__ == "__main__":
    main()
