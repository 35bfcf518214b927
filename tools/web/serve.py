"""Serves a folder on 127.0.0.1 only, for the page of tools/build-web.sh.

usage: serve.py FOLDER [--port N] [--single-thread]
  --port N          the port (default 8024; 0 takes a free one)
  --single-thread   without the headers that make the page cross-origin isolated

Every answer carries the COOP and COEP headers (Cross-Origin-Opener-Policy: same-origin,
Cross-Origin-Embedder-Policy: require-corp) unless --single-thread is given: they make the page
cross-origin isolated, where the browser gives it the shared memory its threaded program needs.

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

    isolated = True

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
    parser.add_argument('--single-thread', action='store_true',
                        help='serve without the COOP and COEP headers')
    options = parser.parse_args()
    Handler.isolated = not options.single_thread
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
