#!/usr/bin/env python3
"""Sends one e-mail for Skyloom.

Arguments (exactly ten):
  1 sender  2 recipient  3 subject  4 body  5 SMTP server  6 user name
  7 unused (always empty: the password never travels on the command line)
  8 port  9 authentication ("1" or "0")  10 attachment path ("" for none)

With authentication on, the password is read from the first line of standard
input. Prints nothing and exits with 0 when the mail was handed to the server;
otherwise prints one error line and exits with 1. Every error about the
connection or the server carries its reason in parentheses.
"""

import mimetypes
import os
import smtplib
import socket
import ssl
import sys
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

TIMEOUT_SECONDS = 60


def fail(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()
    sys.exit(1)


def has_line_break(text):
    return "\r" in text or "\n" in text


def build_message(sender, recipient, subject, body, attachment):
    msg = EmailMessage()
    msg["From"] = sender
    msg["To"] = recipient
    msg["Subject"] = subject
    msg["Date"] = formatdate(localtime=True)
    msg["Message-ID"] = make_msgid()
    msg.set_content(body)
    if attachment:
        with open(attachment, "rb") as f:
            data = f.read()
        ctype, encoding = mimetypes.guess_type(attachment)
        if ctype is None or encoding is not None:
            ctype = "application/octet-stream"
        maintype, subtype = ctype.split("/", 1)
        msg.add_attachment(data, maintype=maintype, subtype=subtype,
                           filename=os.path.basename(attachment))
    return msg


def send(sender, recipient, msg, server, port, user, password, auth):
    context = ssl.create_default_context()
    if port == 465:
        smtp = smtplib.SMTP_SSL(server, port, timeout=TIMEOUT_SECONDS, context=context)
    else:
        smtp = smtplib.SMTP(server, port, timeout=TIMEOUT_SECONDS)
    try:
        smtp.ehlo()
        if auth:
            if port != 465:
                # Never send a password over a connection in clear.
                smtp.starttls(context=context)
                smtp.ehlo()
            smtp.login(user, password)
        smtp.send_message(msg, from_addr=sender, to_addrs=[recipient])
    finally:
        try:
            smtp.quit()
        except Exception:
            pass


def describe(error):
    """One line for the program's classification of errors."""
    if isinstance(error, socket.gaierror):
        return "[Errno 8] %s (mail server not found)" % (error.strerror or error)
    if isinstance(error, (socket.timeout, TimeoutError)):
        return "[Errno 60] %s (server did not respond, timeout)" % (error or "timed out")
    if isinstance(error, smtplib.SMTPNotSupportedError):
        return "%s (%s)" % (error, "STARTTLS extension not supported by server")
    text = str(error).replace("\r", " ").replace("\n", " ").strip()
    if "(" in text:
        return "%s: %s" % (type(error).__name__, text)
    return "%s (%s)" % (type(error).__name__, text or "no reason given")


def main(argv):
    if len(argv) != 11:
        fail("Badly formatted arguments: ten are needed.")
    sender, recipient, subject, body, server, user, _unused, port_text, auth_text, attachment = argv[1:]
    if has_line_break(sender) or has_line_break(recipient) or has_line_break(subject):
        fail("Refused: a line break in an address or the subject.")
    if not sender or not recipient or not server:
        fail("Badly formatted arguments: sender, recipient and server are needed.")
    try:
        port = int(port_text)
    except ValueError:
        fail("Badly formatted arguments: the port is not a number.")
    if port <= 0 or port > 65535:
        fail("Badly formatted arguments: the port is out of range.")
    auth = auth_text == "1"
    password = ""
    if auth:
        password = sys.stdin.readline().rstrip("\r\n")

    try:
        msg = build_message(sender, recipient, subject, body, attachment)
        send(sender, recipient, msg, server, port, user, password, auth)
    except Exception as error:  # every failure becomes one line of output
        fail(describe(error))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
