"""FTP server on 127.0.0.1 (Debian's pyftpdlib): user "up" with password "pw", home <dir>/ftp with
a folder "in". A file whose name holds "refuse" is received, but the transfer's final reply is
452 (storage full). Usage: ftp_server.py <dir> <port file>"""
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

out_dir, port_file = sys.argv[1], sys.argv[2]
home = os.path.join(out_dir, "ftp")
os.makedirs(os.path.join(home, "in"), exist_ok=True)
logging.basicConfig(level=logging.ERROR)


class Handler(FTPHandler):
    storing = ""

    def ftp_STOR(self, file, mode="w"):
        self.storing = file
        return super().ftp_STOR(file, mode)

    def respond(self, resp, logfun=logging.debug):
        if resp.startswith("226") and "refuse" in self.storing:
            resp = "452 Insufficient storage space."
        return super().respond(resp, logfun)


authorizer = DummyAuthorizer()
authorizer.add_user("up", "pw", home, perm="elradfmw")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
