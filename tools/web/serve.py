"""Serves a folder on 127.0.0.1 only, for the page of tools/build-web.sh.

usage: serve.py FOLDER [--port N]
  --port N     the port (default 8024; 0 takes a free one)

Prints the address to open, then serves until interrupted. Nothing is cached by the browser, so
a rebuilt page is seen at the next reload.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # WebAssembly is compiled while it streams in only when served as application/wasm.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: the address line is what a user looks for


def main():
    parser = argparse.ArgumentParser(description='Serves a folder on 127.0.0.1.')
    parser.add_argument('folder')
    parser.add_argument('--port', type=int, default=8024)
    options = parser.parse_args()
    handler = functools.partial(Handler, directory=options.folder)
    with http.server.ThreadingHTTPServer(('127.0.0.1', options.port), handler) as server:
        print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
