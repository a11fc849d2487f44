#!/usr/bin/env python3
"""An SMTP sink on 127.0.0.1 for the mail tests.

Usage: smtp_sink.py <folder> [--hold <file>]
Listens on a free port, prints "PORT <n>" on standard output, and stores every
message it receives as <folder>/NNN.eml (written whole, then renamed), with the
envelope sender and recipients as the first two header lines. Ends when its
standard input closes.

With --hold, a message is neither stored nor answered until <file> exists: a
server that has stopped answering, for as long as the test wants.
"""
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Saver:
    def __init__(self, folder, hold=None):
        self.folder = folder
        self.hold = hold
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        while self.hold and not os.path.exists(self.hold):
            await asyncio.sleep(0.05)
        self.count += 1
        tmp = os.path.join(self.folder, ".%03d.tmp" % self.count)
        with open(tmp, "wb") as f:
            f.write(("X-Envelope-From: %s\r\nX-Envelope-To: %s\r\n"
                     % (envelope.mail_from, ",".join(envelope.rcpt_tos))).encode())
            f.write(envelope.original_content or envelope.content)
        os.rename(tmp, os.path.join(self.folder, "%03d.eml" % self.count))
        return "250 OK"


async def main(folder, hold):
    loop = asyncio.get_running_loop()
    saver = Saver(folder, hold)
    server = await loop.create_server(lambda: SMTP(saver, hostname="sink.localhost"),
                                      "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


if __name__ == "__main__":
    hold = sys.argv[3] if len(sys.argv) == 4 and sys.argv[2] == "--hold" else None
    asyncio.run(main(sys.argv[1], hold))
