"""The page in headless Chromium, served on 127.0.0.1 by tools/web/serve.py twice: cross-origin
isolated (the COOP and COEP headers), where the page runs its threaded program, and without the
headers, where it runs the single-thread one. On each:

- the still page (index.html?tick=T): the canvas equals the native orvane-render frame of tick T
  pixel for pixel, and the title carries the same xcount, for several ticks;
- the running page: the title and the caption line reach the caption with FPS and xcount, and
  the line under the canvas gives the threads it renders with: the browser's cores (at most 8)
  where isolated, one otherwise; the loop goes on, and the browser draws between its batches;
- a missing and a broken texture: the desktop's error text on the page, and nothing drawn.

With --fps SECONDS it measures instead: the running page's FPS (the caption's figure, sampled
for SECONDS after the first ten) and prints fps_median=, the browser's version, the page's
threads and the samples; --single-thread measures the page served without the headers,
--threads N the page told index.html?threads=N. With SECONDS of 63 or more, the samples cover a
whole orbit of the camera, whose views cost very different times, and it also prints
fps_orbit=: their harmonic mean, the frames over the time per frame averaged over the orbit's
ticks, which is how orvane-render --bench counts its fps.

Prints one "ok - NAME" or "FAIL - NAME: WHY" line a check; exits 1 when any failed.
usage: browser_test.py --site DIR --native ORVANE_RENDER --assets DIR
                       [--fps SECONDS [--single-thread] [--threads N]]
"""
import argparse
import base64
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, '..', '..', 'tools', 'web', 'serve.py')
WIDTH, HEIGHT = 800, 600
TICKS = [0, 5000, 15708, 47124, -123456]
START_CAPTION = 'orvane Engine v0.2 Software rendering 100 polygons.'
RUNNING_CAPTION = re.compile(
    r'^orvane Engine v0\.2 Software rendering 100 polygons\. FPS=(\d+) xcount=(\d+) 0$')
PROGRAM_FILES = ['index.html', 'orvane.js', 'orvane.wasm', 'orvane-threads.js',
                 'orvane-threads.wasm', 'orvane-threads.worker.js']
MAX_RENDER_THREADS = 8  # threads/bands.h

failures = 0


def check(name, passed, why=''):
    global failures
    if passed:
        print(f'ok   - {name}', flush=True)
    else:
        failures += 1
        print(f'FAIL - {name}: {why}', flush=True)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
                     '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync',
                     f'--user-data-dir={profile}', f'--window-size={WIDTH + 100},{HEIGHT + 200}']:
        options.add_argument(argument)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def start_server(folder, isolated):
    server = subprocess.Popen([sys.executable, SERVE, folder, '--port', '0'] +
                              ([] if isolated else ['--single-thread']),
                              stdout=subprocess.PIPE, text=True)
    address = server.stdout.readline().strip()
    if not address.startswith('http://127.0.0.1:'):
        server.kill()
        raise RuntimeError(f'the server did not start: {address!r}')
    return server, address


def site_variant(root, site, name, textures):
    """A copy of the page in ROOT/NAME whose textures are TEXTURES (name: bytes)."""
    folder = os.path.join(root, name)
    os.makedirs(folder)
    for file in PROGRAM_FILES:
        os.symlink(os.path.join(site, file), os.path.join(folder, file))
    for file, data in textures.items():
        with open(os.path.join(folder, file), 'wb') as out:
            out.write(data)


def wait_for(seconds, condition):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def page_state(driver):
    return driver.execute_script('''
        const error = document.getElementById('error');
        const threads = document.getElementById('threads');
        return {title: document.title,
                caption: document.getElementById('caption').textContent,
                error: error.hidden ? null : error.textContent,
                canvasShown: !document.getElementById('canvas').hidden,
                threads: threads.hidden ? null : threads.textContent,
                isolated: self.crossOriginIsolated,
                cores: navigator.hardwareConcurrency};''')


def canvas_bytes(driver):
    """The canvas's pixels as bytes R, G, B, A, top row first."""
    encoded = driver.execute_script('''
        const canvas = document.getElementById('canvas');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000)
          text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        return btoa(text);''')
    return base64.b64decode(encoded)


def native_frame(native, assets, tick, folder):
    """The native tool's frame of TICK as canvas bytes, and its xcount line."""
    raw = os.path.join(folder, f'native-{tick}.raw')
    out = subprocess.run([native, '--dir', assets, '--tick', str(tick), '--raw', raw],
                         capture_output=True, text=True, check=True).stdout.strip()
    plane = open(raw, 'rb').read()
    # Words B, G, R, X with the bottom row first; the canvas holds R, G, B, A from the top.
    rgba = bytearray(len(plane))
    rgba[0::4], rgba[1::4], rgba[2::4] = plane[2::4], plane[1::4], plane[0::4]
    rgba[3::4] = b'\xff' * (len(plane) // 4)
    row = WIDTH * 4
    top_down = b''.join(bytes(rgba[(HEIGHT - 1 - y) * row:(HEIGHT - y) * row])
                        for y in range(HEIGHT))
    return top_down, out


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])


def still_pages(driver, page, address, native, assets, work, ticks=TICKS, query=''):
    """The still page of each tick, its address ending in QUERY; returns the last page state."""
    state = None
    for tick in ticks:
        driver.get(f'{address}site/index.html?tick={tick}{query}')
        expected_title = re.compile(rf'^tick={tick} xcount=(\d+)$')
        state = wait_for(60, lambda: (s := page_state(driver)) and
                         (expected_title.match(s['title']) or s['error']) and s)
        if not state or not expected_title.match(state['title']):
            check(f'{page}, still page, tick {tick}: the title names the tick and xcount', False,
                  f'page: {state or page_state(driver)}')
            continue
        expected, xcount_line = native_frame(native, assets, tick, work)
        title_count = expected_title.match(state['title']).group(1)
        check(f'{page}, still page, tick {tick}: xcount as the native tool\'s',
              xcount_line == f'xcount={title_count}',
              f'page {state["title"]}, native {xcount_line}')
        shown = canvas_bytes(driver)
        differing = differing_pixels(shown, expected) if len(shown) == len(expected) else -1
        check(f'{page}, still page, tick {tick}: the canvas is the native frame pixel for pixel',
              differing == 0, f'{differing} pixels differ ({len(shown)} bytes read)')
    return state


def expected_threads(state, isolated):
    """The line under the canvas for a page whose browser reports state's cores."""
    count = min(state['cores'], MAX_RENDER_THREADS) if isolated else 1
    return f'{count} thread' + ('' if count == 1 else 's')


def running_page(driver, page, address, isolated):
    driver.get(f'{address}site/index.html')
    state = wait_for(90, lambda: (s := page_state(driver)) and
                     (RUNNING_CAPTION.match(s['title']) or s['error']) and s)
    if state:
        # More than one thread where the browser reports more than one core (on a machine of one
        # core the threaded page renders with one thread too).
        threads = expected_threads(state, isolated)
        check(f'{page}, running page: ' + ('isolated, renders with the cores (at most 8)'
                                           if isolated else 'not isolated, renders with one thread'),
              state['isolated'] == isolated and state['threads'] == threads,
              f'isolated {state["isolated"]}, the line under the canvas {state["threads"]!r}, '
              f'expected {threads!r} ({state["cores"]} cores)')
    check(f'{page}, running page: the title reaches the caption with FPS and xcount',
          bool(state) and bool(RUNNING_CAPTION.match(state['title'])),
          f'page: {state or page_state(driver)}')
    if state:
        check(f'{page}, running page: the caption line on the page reads as the title',
              state['caption'] == state['title'] and state['canvasShown'],
              f'caption {state["caption"]!r}, title {state["title"]!r}')
        print(f'browser test: {page}: caption: {state["title"]}', flush=True)
        # The loop gave the browser control after the batch and took it back: more batches.
        first = state['title']
        later = wait_for(30, lambda: (t := driver.title) != first and RUNNING_CAPTION.match(t)
                         and t)
        check(f'{page}, running page: the frame loop goes on after giving the browser control',
              bool(later), f'the caption stayed {first!r}')
        if later:
            print(f'browser test: {page}: caption later: {later}', flush=True)
        # A yield that resumed the loop before the browser's own work (a microtask, say) would
        # keep the caption moving but never let the browser draw the canvas.
        frames = animation_frames(driver, 2)
        check(f'{page}, running page: the browser draws while the frame loop runs',
              frames >= 2, f'{frames} animation frames in 2 s')


def animation_frames(driver, seconds):
    """How many times the browser ran the page's animation frame callbacks in SECONDS."""
    driver.set_script_timeout(seconds + 30)
    return driver.execute_async_script('''
        const done = arguments[arguments.length - 1];
        const end = performance.now() + arguments[0] * 1000;
        let frames = 0;
        const count = () => performance.now() < end ? (++frames, requestAnimationFrame(count))
                                                  : done(frames);
        requestAnimationFrame(count);''', seconds)


def start_up_error(driver, page, address, variant, expected):
    driver.get(f'{address}{variant}/index.html')
    state = wait_for(60, lambda: (s := page_state(driver)) and s['error'] and s)
    check(f'{page}, {variant} texture: the desktop\'s error text on the page',
          bool(state) and state['error'] == expected,
          f'page shows {state and state["error"]!r}, expected {expected!r}')
    if state:
        check(f'{page}, {variant} texture: nothing drawn, the caption as at start',
              not state['canvasShown'] and state['threads'] is None and
              state['title'] == START_CAPTION,
              f'page: {state}')


ORBIT_SECONDS = 62.832  # the camera's orbit, in the page's clock


def measure_fps(driver, address, seconds, query):
    driver.get(f'{address}site/index.html{query}')
    wait_for(90, lambda: RUNNING_CAPTION.match(driver.title))
    time.sleep(10)  # the rate settles once the page is up
    samples = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        match = RUNNING_CAPTION.match(driver.title)
        if match:
            samples.append(int(match.group(1)))
        time.sleep(0.5)
    print(f'browser={driver.capabilities.get("browserVersion")}')
    print(f'threads={page_state(driver)["threads"]}')
    print(f'fps_median={statistics.median(samples) if samples else 0}')
    # The page's clock drives the camera: samples taken evenly in time are taken evenly over the
    # orbit's ticks.
    if seconds >= ORBIT_SECONDS and samples and min(samples) > 0:
        print(f'fps_orbit={statistics.harmonic_mean(samples):.1f}')
    print(f'fps_samples={" ".join(map(str, samples))}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--native')
    parser.add_argument('--assets', required=True)
    parser.add_argument('--fps', type=float)
    parser.add_argument('--single-thread', action='store_true')
    parser.add_argument('--threads', type=int, help='with --fps: the page told ?threads=N')
    options = parser.parse_args()
    site = os.path.realpath(options.site)
    assets = os.path.realpath(options.assets)
    work = tempfile.mkdtemp(prefix='orvane-browser.')
    servers = []
    driver = None
    try:
        root = os.path.join(work, 'root')
        os.makedirs(root)
        os.symlink(site, os.path.join(root, 'site'))
        height = open(os.path.join(assets, 'height.jpg'), 'rb').read()
        site_variant(root, site, 'missing', {'height.jpg': height})
        site_variant(root, site, 'broken', {'wall.jpg': b'not a picture\n', 'height.jpg': height})
        driver = start_browser(os.path.join(work, 'profile'))
        driver.set_page_load_timeout(60)
        if options.fps:
            servers.append(start_server(root, not options.single_thread))
            measure_fps(driver, servers[0][1], options.fps,
                        f'?threads={options.threads}' if options.threads else '')
            return 0
        print(f'browser test: {driver.capabilities.get("browserName")} '
              f'{driver.capabilities.get("browserVersion")}', flush=True)
        for page, isolated in [('threaded', True), ('single-thread', False)]:
            servers.append(start_server(root, isolated))
            address = servers[-1][1]
            still_pages(driver, page, address, options.native, assets, work)
            if isolated:
                # The threaded program told to render with one thread: the same frame.
                state = still_pages(driver, f'{page} told ?threads=1', address, options.native,
                                    assets, work, [47124], '&threads=1')
                check(f'{page} told ?threads=1: renders with one thread',
                      state and state['threads'] == '1 thread', f'page: {state}')
            running_page(driver, page, address, isolated)
            # The texture is read from the program's current directory, the root of its file
            # system.
            start_up_error(driver, page, address, 'missing',
                           'Cannot open file "/wall.jpg". No such file or directory')
            # libjpeg-turbo's code for a file that does not start as a JPEG: the desktop's text.
            start_up_error(driver, page, address, 'broken', 'JPEG error #53')
    finally:
        if driver:
            driver.quit()
        for server, _ in servers:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
