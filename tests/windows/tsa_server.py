#!/usr/bin/env python3
"""A time-stamping authority on 127.0.0.1 for the release's test: it answers each RFC 3161 query
POSTed to it with openssl's reply, signed by the key and certificate in FOLDER (tsa.key, tsa.pem),
where it keeps its own files too. It listens on a free port, and prints its URL once it does. With
--garbage it answers every query with bytes that are no reply at all, as a broken authority may.

Usage: tsa_server.py FOLDER [--garbage]"""
import http.server
import os
import subprocess
import sys

QUERY = "application/timestamp-query"
REPLY = "application/timestamp-reply"


def configuration(folder):
    """openssl ts reads what it signs with from a configuration file; the serial numbers count up
    in a file beside it."""
    with open(os.path.join(folder, "serial"), "w") as serial:
        serial.write("01\n")
    path = os.path.join(folder, "tsa.cnf")
    with open(path, "w") as settings:
        settings.write(f"""[tsa]
default_tsa = throwaway
[throwaway]
serial = {folder}/serial
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
""")
    return path


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--garbage"]):
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    garbage = sys.argv[2:] == ["--garbage"]
    settings = configuration(folder)

    class Authority(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            if self.headers.get("Content-Type") != QUERY:
                self.send_error(415, f"a query is {QUERY}")
                return
            if garbage:
                reply = b"no time-stamp reply " * 10
            else:
                query_file = os.path.join(folder, "query")
                with open(query_file, "wb") as out:
                    out.write(query)
                signed = subprocess.run(["openssl", "ts", "-reply", "-config", settings, "-queryfile", query_file],
                                        capture_output=True)
                if signed.returncode != 0:
                    self.send_error(500, signed.stderr.decode(errors="replace").strip())
                    return
                reply = signed.stdout
            self.send_response(200)
            self.send_header("Content-Type", REPLY)
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *arguments):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
    print(f"http://127.0.0.1:{server.server_port}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
