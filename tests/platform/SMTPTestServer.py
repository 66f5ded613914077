#!/usr/bin/python3
# An SMTP server on 127.0.0.1 for the SMTP client's tests (aiosmtpd).
#
#   SMTPTestServer.py <folder> [--tls cert key] [--require-tls] [--auth user password]
#                     [--reject-rcpt address] [--silent] [--hang-at VERB]
#                     [--speak text] [--greeting-delay seconds] [--reply-delay seconds]
#
# Prints "PORT <n>" once it listens, then serves until its standard input
# closes. Every event of a session goes as one line to <folder>/events.log
# ("CONNECT", "EHLO <name> tls=<0|1>", "AUTH <mechanism> ok|bad tls=<0|1>",
# "MAIL <from> tls=<0|1>", "RCPT <to>", "DATA <n>"); each accepted message is
# written to <folder>/message-<n>.eml. Passwords are compared, never written.
# --silent accepts connections and never answers (for cancelling).
# --hang-at EHLO, MAIL, RCPT or DATA answers up to that command and then
# never again (DATA: once the message has arrived); the event is still logged.
# --speak writes one line of another protocol on each connection and closes
# it (a port that is not a mail server's).
# --greeting-delay waits that long before the greeting, --reply-delay before
# each later reply (a server that is slow to answer, yet answers every
# command).

import asyncio
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

args = sys.argv[1:]
folder = args.pop(0)
tls = None
require_tls = False
auth = None
reject = None
silent = False
hang_at = None
speak = None
greeting_delay = 0.0
reply_delay = 0.0
while args:
    a = args.pop(0)
    if a == "--tls":
        tls = (args.pop(0), args.pop(0))
    elif a == "--require-tls":
        require_tls = True
    elif a == "--auth":
        auth = (args.pop(0).encode(), args.pop(0).encode())
    elif a == "--reject-rcpt":
        reject = args.pop(0)
    elif a == "--silent":
        silent = True
    elif a == "--hang-at":
        hang_at = args.pop(0)
    elif a == "--speak":
        speak = args.pop(0)
    elif a == "--greeting-delay":
        greeting_delay = float(args.pop(0))
    elif a == "--reply-delay":
        reply_delay = float(args.pop(0))

log_lock = threading.Lock()
count = 0


def log(line):
    with log_lock:
        with open(os.path.join(folder, "events.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")


def secure(session):
    return 1 if session.ssl is not None else 0


async def maybe_hang(verb):
    if hang_at == verb:
        await asyncio.Event().wait()


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        log("EHLO %s tls=%d" % (hostname, secure(session)))
        await maybe_hang("EHLO")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        log("MAIL %s tls=%d" % (address, secure(session)))
        await maybe_hang("MAIL")
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        log("RCPT %s" % address)
        await maybe_hang("RCPT")
        if reject is not None and address == reject:
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        with open(os.path.join(folder, "message-%d.eml" % count), "wb") as f:
            f.write(envelope.original_content)
        log("DATA %d" % count)
        await maybe_hang("DATA")
        return "250 Message accepted for delivery"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth is not None
          and auth_data.login == auth[0] and auth_data.password == auth[1])
    log("AUTH %s %s tls=%d" % (mechanism, "ok" if ok else "bad", secure(session)))
    # Not handled here: aiosmtpd then answers 535 to a refused login itself
    # (handled, it would leave the client waiting for a reply).
    return AuthResult(success=ok, handled=False)


class LoggingSMTP(SMTP):
    def connection_made(self, transport):
        log("CONNECT")
        super().connection_made(transport)

    async def push(self, status):
        # The pause comes before a reply, not between the lines of one.
        text = status.decode() if isinstance(status, bytes) else status
        if getattr(self, "reply_done", True):
            first = not getattr(self, "greeted", False)
            self.greeted = True
            pause = greeting_delay if first else reply_delay
            if pause > 0:
                await asyncio.sleep(pause)
        self.reply_done = text[3:4] != "-"
        await super().push(status)


def factory():
    context = None
    if tls is not None:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(tls[0], tls[1])
    return LoggingSMTP(Handler(), tls_context=context, require_starttls=require_tls,
                       authenticator=authenticator if auth is not None else None,
                       auth_require_tls=require_tls, hostname="smtp.test")


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        self.transport = transport
        log("CONNECT")
        if speak is not None:
            transport.write(speak.encode() + b"\r\n")
            transport.close()


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(Silent if silent or speak is not None else factory, "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    done = asyncio.Event()

    def wait_for_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(done.set)

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    await done.wait()
    server.close()


asyncio.run(main())
