#!/usr/bin/env python3
"""A small hotel system (PMS) for Tolvane's key interface: Python 3, standard library only.

It connects to the interface (tolvane-key serve, or the desk program with sys.ini [interface]
enabled=1), starts the link, sends one request and prints every record the interface sends back.

    pms_client.py [--host H] [--port P] [TLS] new ROOM DEPARTURE [--time HHMM] [--name N] [--keys K]
    pms_client.py ... duplicate ROOM
    pms_client.py ... read
    pms_client.py ... modify-stay DEPARTURE [--time HHMM]
    pms_client.py ... delete [ROOM]        (with ROOM: every card of the room, without the cards)

TLS is --tls [--ca CA.crt] [--certificate CLIENT.crt --key CLIENT.key]: the link over TLS, the
interface's certificate checked against CA.crt (the system's certificate authorities without it),
the client certificate presented for an interface that pins its clients' fingerprints.

DEPARTURE is YYMMDD (the link's date form). With --keys 2 or more, lay the next blank card on the
encoder after each answer.
"""

import argparse
import socket
import ssl
import sys
import time

STX, ETX, SEP = b"\x02", b"\x03", b"|"


def record(record_id, **fields):
    """A framed record: STX ID | FIELDvalue | ... ETX. Field IDs are two characters."""
    body = record_id.encode("ascii") + SEP
    for field_id, value in fields.items():
        body += field_id.replace("_", "#").encode("ascii") + str(value).encode("utf-8") + SEP
    return STX + body + ETX


def parse(body):
    """The record ID and a dict of its fields, from the bytes between STX and ETX."""
    parts = body.split(SEP)
    fields = {}
    for part in parts[1:]:
        if len(part) >= 2:
            fields[part[:2].decode("ascii")] = part[2:].decode("utf-8")
    return parts[0].decode("ascii"), fields


class Link:
    def __init__(self, host, port, tls=None):
        self.sock = socket.create_connection((host, port), timeout=120)
        if tls is not None:
            self.sock = tls.wrap_socket(self.sock, server_hostname=host)
        self.buffer = b""

    def send(self, data):
        print(">", data.strip(STX + ETX).decode("utf-8"))
        self.sock.sendall(data)

    def receive(self):
        """The next record from the interface, or None when the link closed."""
        while True:
            start = self.buffer.find(STX)
            end = self.buffer.find(ETX, start + 1) if start >= 0 else -1
            if start >= 0 and end > start:
                body, self.buffer = self.buffer[start + 1:end], self.buffer[end + 1:]
                print("<", body.decode("utf-8"))
                return parse(body)
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            self.buffer += chunk

    def receive_until(self, wanted):
        while True:
            got = self.receive()
            if got is None or got[0] == wanted:
                return got


def main():
    parser = argparse.ArgumentParser(description="Plays a hotel system on Tolvane's key interface.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=5010)
    parser.add_argument("--encoder", default="1", help="encoder number (KC)")
    parser.add_argument("--time", default=None, help="departure time HHMM (DT)")
    parser.add_argument("--name", default=None, help="guest name (GN)")
    parser.add_argument("--keys", type=int, default=1, help="number of keys (K#)")
    parser.add_argument("--tls", action="store_true", help="speak TLS")
    parser.add_argument("--ca", default=None, help="the certificate (PEM) the interface's is checked against")
    parser.add_argument("--certificate", default=None, help="this client's certificate (PEM)")
    parser.add_argument("--key", default=None, help="this client's private key (PEM)")
    parser.add_argument("command", choices=["new", "duplicate", "read", "modify-stay", "delete"])
    parser.add_argument("args", nargs="*")
    opts = parser.parse_args()

    tls = None
    if opts.tls:
        tls = ssl.create_default_context(ssl.Purpose.SERVER_AUTH, cafile=opts.ca)
        tls.minimum_version = ssl.TLSVersion.TLSv1_2
        if opts.certificate:
            tls.load_cert_chain(opts.certificate, opts.key)
    elif opts.ca or opts.certificate or opts.key:
        parser.error("--ca, --certificate and --key go with --tls")
    link = Link(opts.host, opts.port, tls)
    now = time.localtime()
    link.send(record("LS", DA=time.strftime("%y%m%d", now), TI=time.strftime("%H%M%S", now)))
    link.receive_until("LA")

    fields = {"KC": opts.encoder, "WS": "PMS1"}
    answers = 1
    if opts.command in ("new", "modify-stay"):
        if opts.command == "new":
            fields.update(KT="N", RN=opts.args[0], GD=opts.args[1], K_=opts.keys)
            answers = opts.keys
        else:
            fields.update(KT="M", GD=opts.args[0])
        if opts.time:
            fields["DT"] = opts.time
        if opts.name:
            fields["GN"] = opts.name
        request = record("KR", **fields)
    elif opts.command == "duplicate":
        fields.update(KT="D", RN=opts.args[0])
        request = record("KR", **fields)
    elif opts.command == "read":
        fields.update(KT="R")
        request = record("KR", **fields)
    else:
        if opts.args:
            fields["RN"] = opts.args[0]
        request = record("KD", **fields)
    link.send(request)

    status = 0
    for n in range(answers):
        answer = link.receive_until("KA")
        if answer is None:
            print("the link closed", file=sys.stderr)
            return 1
        if answer[1].get("AS") != "OK":
            status = 1
            break
        if n + 1 < answers:
            print("-- lay the next blank card on the encoder --")
    link.send(record("LE"))
    link.receive_until("LE")
    return status


if __name__ == "__main__":
    sys.exit(main())
