#!/usr/bin/env python3
"""The far end of a COM port for the Windows serial tests running under Wine.

Listens on a TCP port of 127.0.0.1. Each connection gets a new pseudo-terminal whose
slave the symbolic link LINK then names (the Wine prefix maps COM<n> to LINK), and is
the master side of it until the connection ends: ending the connection hangs the line
up. The peer greets each connection with "ready COM_NUMBER" (the COM number the harness
mapped to LINK) once LINK names its line. Requests are
lines, answered by one line each:

  write HEX             send the bytes to the port                     -> ok
  read COUNT MS         receive up to COUNT bytes within MS            -> data HEX
  quiet QUIET_MS MS     receive until QUIET_MS pass without a byte     -> data HEX
                        (at most MS in all)
  flags                 the line settings the port applied             -> flags RATE TWO_STOP ODD CTS
                        (the rate in baud, the rest 0 or 1; a pseudo-terminal keeps no data
                        bits and no parity enable, but these flags it keeps as set)
  hangup                close the master: the port sees a hang-up      -> ok

usage: serial_peer.py TCP_PORT LINK COM_NUMBER
"""
import os
import select
import socket
import sys
import termios
import time
import tty


RATES = {getattr(termios, name): int(name[1:]) for name in dir(termios)
         if name.startswith("B") and name[1:].isdigit()}


def receive(master, count, quiet_ms, total_ms):
    """Bytes from the master until `count` arrived, the line was quiet for quiet_ms
    (when given) or total_ms passed."""
    data = b""
    deadline = time.monotonic() + total_ms / 1000
    while len(data) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        wait = left if quiet_ms is None or not data else min(left, quiet_ms / 1000)
        ready, _, _ = select.select([master], [], [], wait)
        if not ready:
            if data and quiet_ms is not None:
                break
            continue
        try:
            chunk = os.read(master, count - len(data))
        except OSError:
            # No process has the slave open (EIO): nothing to receive yet.
            time.sleep(0.005)
            continue
        data += chunk
    return data


def new_line(link):
    master, slave = os.openpty()
    tty.setraw(master)
    name = os.ttyname(slave)
    os.close(slave)
    temporary = link + ".new"
    if os.path.lexists(temporary):
        os.unlink(temporary)
    os.symlink(name, temporary)
    os.replace(temporary, link)
    return master


def serve(connection, link, com_number):
    master = new_line(link)
    reader = connection.makefile("r")
    writer = connection.makefile("w")
    writer.write("ready %d\n" % com_number)
    writer.flush()
    try:
        for request in reader:
            words = request.split()
            if not words:
                continue
            command, arguments = words[0], words[1:]
            if command == "write":
                payload = bytes.fromhex(arguments[0]) if arguments else b""
                while payload:
                    payload = payload[os.write(master, payload):]
                answer = "ok"
            elif command == "read":
                answer = "data " + receive(master, int(arguments[0]), None, int(arguments[1])).hex()
            elif command == "quiet":
                answer = "data " + receive(master, 1 << 30, int(arguments[0]), int(arguments[1])).hex()
            elif command == "flags":
                # On a pseudo-terminal the master reads the slave's settings.
                _, _, cflag, _, _, ospeed, _ = termios.tcgetattr(master)
                answer = "flags %d %d %d %d" % (RATES.get(ospeed, 0), bool(cflag & termios.CSTOPB),
                                                bool(cflag & termios.PARODD), bool(cflag & termios.CRTSCTS))
            elif command == "hangup":
                os.close(master)
                master = None
                answer = "ok"
            else:
                answer = "error unknown request " + command
            writer.write(answer + "\n")
            writer.flush()
    finally:
        if master is not None:
            os.close(master)


def main():
    port, link, com_number = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    # A line exists from the start, so that the port can be mapped and listed at once.
    idle = new_line(link)
    while True:
        connection, _ = server.accept()
        os.close(idle)
        with connection:
            serve(connection, link, com_number)
        idle = new_line(link)


if __name__ == "__main__":
    main()
