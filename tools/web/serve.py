"""Serves a folder on 127.0.0.1 only, for the page of tools/build-web.sh.

usage: serve.py FOLDER [--port N] [--isolated]
  --port N     the port (default 8024; 0 takes a free one)
  --isolated   send the cross-origin isolation headers (COOP and COEP) with every answer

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
    isolated = False

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        if self.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: the address line is what a user looks for


def main():
    parser = argparse.ArgumentParser(description='Serves a folder on 127.0.0.1.')
    parser.add_argument('folder')
    parser.add_argument('--port', type=int, default=8024)
    parser.add_argument('--isolated', action='store_true')
    options = parser.parse_args()
    Handler.isolated = options.isolated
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
