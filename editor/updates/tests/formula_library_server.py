# A small HTTPS server for the formula library update tests.
#   formula_library_server.py <root> <certificate> <key> <request log>
# Serves the files below root on 127.0.0.1 at a free port, which it prints on its first line. Special paths:
# /status/<code>[/...] answers with that status, /redirect/<percent-encoded URL> redirects there, /slow/<n>[/...] sends
# n bytes a few at a time, /slowly/<seconds>/<path> sends the file at path in small pieces spread over that many
# seconds. Each request's path and user agent go to the request log,, and so does the path of a slow answer that the
# client aborted.
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

root, certificate, key, request_log = sys.argv[1:5]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, format, *args):
        pass

    def empty_answer(self, code, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        with open(request_log, "a") as log:
            log.write("%s %s\n" % (self.path, self.headers.get("User-Agent", "")))
        parts = self.path.split("/", 2)
        if parts[1] == "status":
            self.empty_answer(int(parts[2].split("/")[0]))
        elif parts[1] == "redirect":
            self.empty_answer(302, [("Location", urllib.parse.unquote(parts[2]))])
        elif parts[1] == "slow":
            count = int(parts[2].split("/")[0])
            self.send_response(200)
            self.send_header("Content-Length", str(count))
            self.end_headers()
            try:
                for _ in range(0, count, 16):
                    self.wfile.write(b"x" * 16)
                    self.wfile.flush()
                    time.sleep(0.02)
            except OSError:
                with open(request_log, "a") as log:
                    log.write("%s aborted by the client\n" % self.path)
        elif parts[1] == "slowly":
            seconds, path = parts[2].split("/", 1)
            self.send_slowly(os.path.join(root, urllib.parse.unquote(path)), float(seconds))
        else:
            super().do_GET()

    def send_slowly(self, path, seconds):
        with open(path, "rb") as file:
            data = file.read()
        pieces = 40
        size = max(1, -(-len(data) // pieces))
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for start in range(0, len(data), size):
                self.wfile.write(data[start:start + size])
                self.wfile.flush()
                time.sleep(seconds / pieces)
        except OSError:
            pass


def end_with_the_test():
    # A test that died cannot stop its server: the server stops once it has no parent any more.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


threading.Thread(target=end_with_the_test, daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
