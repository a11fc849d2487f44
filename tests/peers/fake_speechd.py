#!/usr/bin/env python3
"""A small speech-dispatcher stand-in on 127.0.0.1 for the speech tests.

Usage: fake_speechd.py [speaking seconds [refused]]
Listens on a free port and prints "PORT <n>" on standard output. It answers
the SSIP text protocol that a speech-dispatcher client library speaks (one
output module "fake" with one voice, en-US), and for every SPEAK it prints
one JSON line {"text": ...} on standard output, then sends the BEGIN event
and, after the speaking time (default 0.3 s), the END event. A CANCEL or STOP
while a message is being spoken prints {"cancel": true} and ends it with the
CANCELED event. With `refused` n, the n-th SPEAK of all clients is answered
with an error, as a daemon that cannot take the text does. Ends when its
standard input closes.
"""
import json
import socket
import sys
import threading

SPEAKING = float(sys.argv[1]) if len(sys.argv) > 1 else 0.3
REFUSED = int(sys.argv[2]) if len(sys.argv) > 2 else 0
record_lock = threading.Lock()


def record(entry):
    with record_lock:
        sys.stdout.write(json.dumps(entry) + "\n")
        sys.stdout.flush()


class Client(threading.Thread):
    next_message = 1
    next_client = 1
    speaks = 0
    ids_lock = threading.Lock()

    def __init__(self, sock):
        super().__init__(daemon=True)
        self.sock = sock
        self.send_lock = threading.Lock()
        with Client.ids_lock:
            self.client_id = Client.next_client
            Client.next_client += 1
        self.speaking = None          # (message id, threading.Event cancelled)

    def send(self, text):
        with self.send_lock:
            try:
                self.sock.sendall(text.encode("utf-8"))
            except OSError:
                pass

    def reply(self, code, lines, last):
        out = "".join("%d-%s\r\n" % (code, l) for l in lines)
        self.send(out + "%d %s\r\n" % (code, last))

    def event(self, code, name, message):
        self.send("%d-%d\r\n%d-%d\r\n%d %s\r\n" % (code, message, code, self.client_id, code, name))

    def speak(self, message, cancelled):
        self.event(701, "BEGIN", message)
        if cancelled.wait(SPEAKING):
            self.event(703, "CANCELED", message)
        else:
            self.event(702, "END", message)
        if self.speaking and self.speaking[0] == message:
            self.speaking = None

    def cancel(self):
        current = self.speaking
        if current:
            record({"cancel": True})
            current[1].set()

    def run(self):
        buf = b""
        data_lines = None
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                buf += chunk
                while b"\r\n" in buf:
                    raw, buf = buf.split(b"\r\n", 1)
                    line = raw.decode("utf-8", "replace")
                    if data_lines is not None:
                        if line == ".":
                            self.queue("\n".join(data_lines))
                            data_lines = None
                        else:
                            data_lines.append(line[1:] if line.startswith("..") else line)
                        continue
                    words = line.split()
                    cmd = [w.upper() for w in words[:3]]
                    if not cmd:
                        self.reply(300, [], "ERR EMPTY")
                    elif cmd[0] == "SPEAK":
                        with Client.ids_lock:
                            Client.speaks += 1
                            refused = Client.speaks == REFUSED
                        if refused:
                            self.reply(401, [], "ERR COULD NOT SPEAK")
                        else:
                            data_lines = []
                            self.reply(230, [], "OK RECEIVING DATA")
                    elif cmd[0] == "QUIT":
                        self.reply(231, [], "HAPPY HACKING")
                        break
                    elif cmd[0] in ("CANCEL", "STOP"):
                        self.cancel()
                        self.reply(210 if cmd[0] == "CANCEL" else 211, [], "OK " + cmd[0])
                    elif cmd[:2] == ["LIST", "OUTPUT_MODULES"]:
                        self.reply(250, ["fake"], "OK MODULE LIST SENT")
                    elif cmd[:2] == ["LIST", "SYNTHESIS_VOICES"]:
                        self.reply(249, ["fake-us\ten-US\tnone"], "OK VOICE LIST SENT")
                    elif cmd[:2] == ["LIST", "VOICES"]:
                        self.reply(249, ["MALE1"], "OK VOICE LIST SENT")
                    elif cmd[0] == "GET":
                        value = {"OUTPUT_MODULE": "fake", "VOICE_TYPE": "MALE1", "LANGUAGE": "en-US"}
                        self.reply(251, [value.get(cmd[1] if len(cmd) > 1 else "", "0")], "OK GET RETURNED")
                    elif cmd[:3] == ["HISTORY", "GET", "CLIENT_ID"]:
                        self.reply(245, [str(self.client_id)], "OK CLIENT ID SENT")
                    else:
                        self.reply(200, [], "OK")
        finally:
            self.cancel()
            self.sock.close()

    def queue(self, text):
        with Client.ids_lock:
            message = Client.next_message
            Client.next_message += 1
        record({"text": text})
        self.reply(225, [str(message)], "OK MESSAGE QUEUED")
        cancelled = threading.Event()
        self.speaking = (message, cancelled)
        threading.Thread(target=self.speak, args=(message, cancelled), daemon=True).start()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("PORT %d" % server.getsockname()[1], flush=True)

    def accept():
        while True:
            try:
                sock, _ = server.accept()
            except OSError:
                return
            Client(sock).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()
    server.close()


if __name__ == "__main__":
    main()
