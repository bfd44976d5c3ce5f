#!/usr/bin/python3
"""A throw-away SMTP server on 127.0.0.1 for the mail tests.

Usage: smtp-server.py MODE STORE_DIR [USER PASSWORD [CERT KEY]]
MODE is "plain", "auth" (AUTH LOGIN required) or "starttls" (STARTTLS and
AUTH LOGIN required). Prints "PORT <n>" once it listens. Every message it
receives is read with Python's email package and written to STORE_DIR as
msg-<n>.json (envelope, headers, decoded subject, text, attachments) with
each attachment's bytes in msg-<n>-<i>.bin. Stops on stdin EOF.
"""
import json
import os
import socket
import ssl
import sys
from email import message_from_bytes, policy
from email.header import decode_header, make_header

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        msg = message_from_bytes(raw, policy=policy.compat32)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "authenticated": bool(getattr(session, "authenticated", False)),
            "tls": session.ssl is not None,
            "headers": [[k, str(v)] for k, v in msg.items()],
            "subject": str(make_header(decode_header(msg.get("Subject", "")))),
            "text": "",
            "attachments": [],
            "defects": [str(d) for d in msg.defects],
        }
        base = os.path.join(self.folder, "msg-%d" % self.count)
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            payload = part.get_payload(decode=True) or b""
            if name is None:
                record["text"] = payload.decode("utf-8", "replace")
                continue
            path = "%s-%d.bin" % (base, len(record["attachments"]))
            with open(path, "wb") as f:
                f.write(payload)
            record["attachments"].append({
                "filename": str(make_header(decode_header(name))),
                "content_type": part.get_content_type(),
                "file": path,
            })
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 Message accepted for delivery"


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    user = sys.argv[3].encode() if len(sys.argv) > 3 else b""
    password = sys.argv[4].encode() if len(sys.argv) > 4 else b""

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = mechanism == "LOGIN" and isinstance(auth_data, LoginPassword) \
            and auth_data.login == user and auth_data.password == password
        return AuthResult(success=ok, handled=False)

    kwargs = {}
    if mode in ("auth", "starttls"):
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=(mode == "starttls"))
    if mode == "starttls":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[5], sys.argv[6])
        kwargs.update(tls_context=context, require_starttls=True)
    port = free_port()
    controller = Controller(Store(folder), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
