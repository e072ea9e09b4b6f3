"""A Modbus TCP client of its own (Debian's python3-pymodbus) for the gateway's tests.

    modbus_client.py HOST PORT UNIT REQUEST...

REQUEST is FUNCTION:ADDRESS[:COUNT], e.g. 4:0:23 (read 23 input registers from
address 0) or 16:0 (write one register). Prints one line a request: "ok" and
the registers read, or "exception" and its code, or "failed" and why.
"""
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.pdu import ExceptionResponse
from pymodbus.register_read_message import ReadWriteMultipleRegistersRequest
from pymodbus.register_write_message import MaskWriteRegisterRequest


def request(client, unit, function, address, count):
    if function == 1:
        return client.read_coils(address, count, unit)
    if function == 3:
        return client.read_holding_registers(address, count, unit)
    if function == 4:
        return client.read_input_registers(address, count, unit)
    if function == 5:
        return client.write_coil(address, True, unit)
    if function == 6:
        return client.write_register(address, 1, unit)
    if function == 15:
        return client.write_coils(address, [True] * count, unit)
    if function == 16:
        return client.write_registers(address, [1] * count, unit)
    if function == 22:
        return client.execute(MaskWriteRegisterRequest(address, 0xFFFF, 0x0001, unit=unit))
    if function == 23:
        return client.execute(ReadWriteMultipleRegistersRequest(
            read_address=address, read_count=count, write_address=address,
            write_registers=[1] * count, unit=unit))
    raise ValueError("function %d" % function)


def main():
    host, port, unit = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    client = ModbusTcpClient(host, port=port, timeout=5, retries=0)
    if not client.connect():
        print("failed connect")
        return 1
    for text in sys.argv[4:]:
        parts = [int(p) for p in text.split(":")]
        function, address = parts[0], parts[1]
        count = parts[2] if len(parts) > 2 else 1
        try:
            answer = request(client, unit, function, address, count)
        except Exception as error:  # the test reads the line
            print("failed", type(error).__name__)
            continue
        if isinstance(answer, ExceptionResponse):
            print("exception", answer.exception_code)
        elif answer.isError():
            print("failed", answer)
        else:
            print("ok", *getattr(answer, "registers", []))
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
