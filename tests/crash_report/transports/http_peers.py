"""HTTP peers on 127.0.0.1: a sink with scripted statuses (plain and, with a certificate, TLS) and
a proxy that answers 407 until it gets Proxy-Authorization, then serves GETs itself and hands
POSTs to the sink's upload handling. Uploads are recorded in <dir>: upload-<field>.bin per part,
upload-auth.txt (decoded Basic credentials), proxy-auth.txt, and proxy-challenges.txt (a line per
407: method and target). Usage: http_peers.py <dir> <port file> <cert.pem>"""
import base64, email.parser, email.policy, http.server, os, ssl, sys, threading, urllib.parse

out_dir, port_file, cert = sys.argv[1], sys.argv[2], sys.argv[3]
PAGE = b'<html><form><input type="hidden" name="token" value="t0k"></form>page</html>'
ROUTES = {  # path: (status, headers, body)
    "/page.html": (200, {}, PAGE),
    "/bugs/page.html": (200, {}, PAGE),
    "/redirect": (302, {"Location": "/bugs/page.html"}, b"moved"),
    "/see-other": (303, {"Location": "page.html"}, b"moved"),
    "/loop": (302, {"Location": "/loop"}, b"again"),
    "/refresh": (200, {"Refresh": "0; url=/page.html"}, b"wait"),
    "/other-host": (302, {"Location": "http://elsewhere.test/x"}, b"away"),
}
UPLOAD_STATUS = {"/upload": 200, "/upload201": 201, "/upload500": 500}


def write(name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


class Sink(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, headers, body):
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        status, headers, body = ROUTES.get(self.path.split("?")[0], (404, {}, b"not found"))
        self.answer(status, headers, body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        path = self.path.split("?")[0]
        if path == "/form":
            return self.answer(200, {}, body)
        auth = self.headers.get("Authorization", "")
        if auth.startswith("Basic "):
            write("upload-auth.txt", base64.b64decode(auth[6:]))
        head = ("Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type")).encode()
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        for part in msg.iter_parts():
            name = part.get_param("name", header="content-disposition")
            write("upload-%s.bin" % name, part.get_payload(decode=True) or b"")
            if part.get_filename() is not None:
                write("upload-%s.name" % name, part.get_filename().encode())
        status = UPLOAD_STATUS.get(path, 404)
        self.answer(status, {}, b"stored" if status < 300 else b"failed")


class Proxy(Sink):
    def logged_in(self):
        auth = self.headers.get("Proxy-Authorization", "")
        if auth.startswith("Basic "):
            write("proxy-auth.txt", base64.b64decode(auth[6:]))
            return True
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(os.path.join(out_dir, "proxy-challenges.txt"), "a") as f:
            f.write("%s %s\n" % (self.command, self.path))
        self.answer(407, {"Proxy-Authenticate": 'Basic realm="proxy"'}, b"proxy login")
        return False

    def do_GET(self):
        if self.logged_in():
            self.answer(200, {}, b"proxied " + self.path.encode())

    def do_POST(self):
        if self.logged_in():
            self.path = urllib.parse.urlsplit(self.path).path
            Sink.do_POST(self)


servers = [http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sink),
           http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sink),
           http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert)
servers[1].socket = context.wrap_socket(servers[1].socket, server_side=True)
for s in servers:
    s.daemon_threads = True
    threading.Thread(target=s.serve_forever, daemon=True).start()
with open(port_file + ".tmp", "w") as f:
    f.write(" ".join(str(s.server_address[1]) for s in servers))
os.rename(port_file + ".tmp", port_file)
threading.Event().wait()
