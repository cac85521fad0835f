"""SMTP sink with scripted replies. Every session is written, when it ends, to <dir>/NNN.session
(one received command a line; AUTH credentials decoded as "user:" and "password:" lines; "data:N"
for the message) and the message, dot-stuffing undone, to <dir>/NNN.eml.
Replies: RCPT to "refused@..." 550, to "forward@..." 251; MAIL FROM "refuse@..." 550; AUTH accepts
user "reporter" with password "pa55". A MAIL FROM whose local part names an entry of SCRIPTED gets
that reply instead: its pieces are written with a pause between them (a multi-line reply that
pauses, a reply split inside its code, malformed codes) or the connection is closed.
Usage: smtp_sink.py <dir> <port file>"""
import base64, os, socket, socketserver, sys, threading, time

PAUSE = 2.0
SCRIPTED = {  # sender's local part: reply pieces (None: close the connection)
    "slow": [b"250-first line\r\n250-second line\r\n", b"250 last line\r\n"],
    "split": [b"25", b"0 sender ok\r\n"],
    "bare": [b"250\r\n"],
    "lf": [b"250 sender ok\n"],
    "code2500": [b"2500 sender ok\r\n"],
    "code25": [b"25 sender ok\r\n"],
    "nosep": [b"250sender ok\r\n"],
    "mixed": [b"250-first\r\n251 second\r\n"],
    "letters": [b"2x0 sender ok\r\n"],
    "close": None,
}

out_dir, port_file = sys.argv[1], sys.argv[2]
counter = [0]
lock = threading.Lock()


class Session(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write(text.encode() + b"\r\n")

    def line(self):
        raw = self.rfile.readline()
        return None if not raw else raw.rstrip(b"\r\n").decode("latin-1")

    def handle(self):
        log, message = [], None
        try:
            self.reply("220 sink ready")
            while True:
                cmd = self.line()
                if cmd is None:
                    break
                log.append(cmd)
                verb = cmd.upper()
                if verb.startswith("EHLO"):
                    self.wfile.write(b"250-sink greets you\r\n250 AUTH LOGIN\r\n")
                elif verb.startswith("HELO") or verb == "RSET":
                    self.reply("250 ok")
                elif verb == "AUTH LOGIN":
                    self.reply("334 VXNlcm5hbWU6")
                    user = self.line()
                    if user is None:
                        break
                    log.append("user:" + base64.b64decode(user).decode("latin-1"))
                    self.reply("334 UGFzc3dvcmQ6")
                    password = self.line()
                    if password is None:
                        break
                    log.append("password:" + base64.b64decode(password).decode("latin-1"))
                    ok = log[-2] == "user:reporter" and log[-1] == "password:pa55"
                    self.reply("235 welcome" if ok else "535 authentication failed")
                elif verb.startswith("MAIL FROM:"):
                    local = cmd[cmd.find("<") + 1:cmd.find("@")] if "<" in cmd and "@" in cmd else ""
                    if local in SCRIPTED:
                        if SCRIPTED[local] is None:
                            break
                        for i, piece in enumerate(SCRIPTED[local]):
                            if i:
                                self.wfile.flush()
                                time.sleep(PAUSE if local == "slow" else 0.3)
                            self.wfile.write(piece)
                        self.wfile.flush()
                    else:
                        self.reply("550 sender refused" if "<refuse@" in cmd else "250 sender ok")
                elif verb.startswith("RCPT TO:"):
                    if "<refused@" in cmd:
                        self.reply("550 no such user")
                    elif "<forward@" in cmd:
                        self.reply("251 user not local; will forward")
                    else:
                        self.reply("250 recipient ok")
                elif verb == "DATA":
                    self.reply("354 end with <CRLF>.<CRLF>")
                    lines = []
                    while True:
                        raw = self.rfile.readline()
                        if not raw or raw == b".\r\n":
                            break
                        lines.append(raw[1:] if raw.startswith(b".") else raw)
                    message = b"".join(lines)
                    log.append("data:%d" % len(message))
                    self.reply("250 queued")
                elif verb == "QUIT":
                    self.reply("221 bye")
                    break
                else:
                    self.reply("500 unknown command")
        except (ConnectionError, OSError):
            pass
        finally:
            with lock:
                counter[0] += 1
                name = os.path.join(out_dir, "%03d" % counter[0])
                if message is not None:
                    with open(name + ".eml", "wb") as f:
                        f.write(message)
                with open(name + ".tmp", "w", encoding="latin-1") as f:
                    f.write("\n".join(log) + "\n")
                os.rename(name + ".tmp", name + ".session")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Session)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
