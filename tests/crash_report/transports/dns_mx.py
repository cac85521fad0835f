"""DNS responder for MX queries on 127.0.0.1. "nomx.test" gets an answer without records; any
other domain a CNAME record and then an MX whose exchange is 127.0.0.1, its owner written as a
compression pointer to the question. Every query's domain is appended to <dir>/dns.log.
Usage: dns_mx.py <dir> <port file> [port]"""
import os, socket, struct, sys

out_dir, port_file = sys.argv[1], sys.argv[2]
port = int(sys.argv[3]) if len(sys.argv) > 3 else 0


def name(dotted):
    return b"".join(bytes([len(p)]) + p.encode() for p in dotted.split(".")) + b"\0"


def read_name(msg, at):
    labels = []
    while msg[at]:
        labels.append(msg[at + 1:at + 1 + msg[at]].decode("latin-1"))
        at += 1 + msg[at]
    return ".".join(labels), at + 1


sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", port))
with open(port_file + ".tmp", "w") as f:
    f.write(str(sock.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
while True:
    query, peer = sock.recvfrom(4096)
    try:
        domain, end = read_name(query, 12)
        qtype = struct.unpack(">H", query[end:end + 2])[0]
    except (IndexError, struct.error):
        continue
    with open(os.path.join(out_dir, "dns.log"), "a") as f:
        f.write("%s %d %s\n" % (domain, qtype, peer[0]))
    question = query[12:end + 4]
    answers = []
    if domain != "nomx.test" and qtype == 15:
        owner = b"\xc0\x0c"
        cname = name("alias." + domain)
        answers.append(owner + struct.pack(">HHIH", 5, 1, 60, len(cname)) + cname)
        exchange = struct.pack(">H", 10) + name("127.0.0.1")
        answers.append(owner + struct.pack(">HHIH", 15, 1, 60, len(exchange)) + exchange)
    header = query[:2] + struct.pack(">HHHHH", 0x8180, 1, len(answers), 0, 0)
    sock.sendto(header + question + b"".join(answers), peer)
