// The page in a headless browser (tests/web/page.mjs: Chromium or Firefox, one launch for every
// check), served on 127.0.0.1 twice: cross-origin isolated (the COOP and COEP headers), where the
// page runs its threaded program, and without the headers, where it runs the single-thread one.
// On each:
//
// - the still page (index.html?tick=T): the canvas equals the native orvane-render frame of
//   tick T pixel for pixel, and the title carries the same xcount, for several ticks;
// - the benchmark (index.html?bench=60): the frames_hash and pixels_total of the native
//   orvane-render --bench --frames 60, on the threads the page should have;
// - the running page: the title and the caption line reach the caption with FPS and xcount, and
//   the lines on the page give the threads it renders with: the browser's cores (at most 8)
//   where isolated, one otherwise; the loop goes on, and the browser draws between its batches;
// - a missing and a broken texture: the desktop's error text on the page, and nothing drawn.
//
// Prints one "ok   - NAME" or "FAIL - NAME: WHY" line a check; exits 1 when any failed.
// usage: node browser_test.mjs --browser chromium|firefox --site DIR --native ORVANE_RENDER
//                              --assets DIR
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {parseArgs} from 'node:util';
import {launchBrowser, open, runBench, serve, waitForState} from './page.mjs';

const WIDTH = 800, HEIGHT = 600;
const TICKS = [0, 5000, 15708, 47124, -123456];
const BENCH_FRAMES = 60;
const START_CAPTION = 'orvane Engine v0.2 Software rendering 100 polygons.';
const RUNNING_CAPTION =
    /^orvane Engine v0\.2 Software rendering 100 polygons\. FPS=(\d+) xcount=(\d+) 0$/;
const PROGRAM_FILES = ['index.html', 'orvane.js', 'orvane.wasm', 'orvane-threads.js',
                       'orvane-threads.wasm', 'orvane-threads.worker.js'];
const MAX_RENDER_THREADS = 8;  // threads/bands.h

let failures = 0;
function check(name, passed, why = '') {
  if (passed) {
    console.log(`ok   - ${name}`);
  } else {
    failures++;
    console.log(`FAIL - ${name}: ${why}`);
  }
}

const show = value => JSON.stringify(value);

// ---- what the native tool gives -----------------------------------------------------------------

// The native tool's frame of TICK as canvas bytes (R, G, B, A, top row first) and its xcount line.
function nativeFrame(options, tick, work) {
  const raw = path.join(work, `native-${tick}.raw`);
  const out = execFileSync(options.native, ['--dir', options.assets, '--tick', String(tick),
                                            '--raw', raw], {encoding: 'utf8'}).trim();
  // Words B, G, R, X with the bottom row first.
  const plane = fs.readFileSync(raw);
  const rgba = Buffer.alloc(plane.length);
  const row = WIDTH * 4;
  for (let y = 0; y < HEIGHT; y++) {
    const from = (HEIGHT - 1 - y) * row, to = y * row;
    for (let x = 0; x < row; x += 4) {
      rgba[to + x] = plane[from + x + 2];
      rgba[to + x + 1] = plane[from + x + 1];
      rgba[to + x + 2] = plane[from + x];
      rgba[to + x + 3] = 0xff;
    }
  }
  return {rgba, xcountLine: out};
}

// The native tool's frames_hash and pixels_total of the benchmark of FRAMES frames.
function nativeBench(options, frames) {
  const out = execFileSync(options.native, ['--dir', options.assets, '--bench', '--frames',
                                            String(frames)], {encoding: 'utf8'});
  const figure = name => (out.match(new RegExp(`^${name}=(\\S+)$`, 'm')) || [])[1];
  return {hash: figure('frames_hash'), pixels: figure('pixels_total')};
}

// ---- what the page shows ------------------------------------------------------------------------

async function canvasBytes(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(encoded, 'base64');
}

function distinctColours(bytes) {
  const colours = new Set();
  for (let i = 0; i < bytes.length; i += 4) colours.add(bytes.readUInt32LE(i));
  return colours.size;
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4)
    if (a.readUInt32LE(i) !== b.readUInt32LE(i)) count++;
  return count;
}

// The threads line of a page on a browser reporting CORES cores.
function expectedThreads(cores, isolated) {
  const count = isolated ? Math.min(cores, MAX_RENDER_THREADS) : 1;
  return `${count} thread` + (count === 1 ? '' : 's');
}

// ---- the checks ---------------------------------------------------------------------------------

async function stillPages(page, name, address, options, work, ticks = TICKS, query = '') {
  let last = null;
  for (const tick of ticks) {
    await open(page, `${address}site/index.html?tick=${tick}${query}`);
    const title = new RegExp(`^tick=${tick} xcount=(\\d+)$`);
    const {state, met} = await waitForState(page, 60, s => title.test(s.title) || s.error);
    last = state;
    if (!met || !title.test(state.title)) {
      check(`${name}, still page, tick ${tick}: the title names the tick and xcount`, false,
            `page: ${show(state)}`);
      continue;
    }
    const expected = nativeFrame(options, tick, work);
    const count = state.title.match(title)[1];
    check(`${name}, still page, tick ${tick}: xcount as the native tool's`,
          expected.xcountLine === `xcount=${count}`,
          `page ${state.title}, native ${expected.xcountLine}`);
    const shown = await canvasBytes(page);
    const differing = shown.length === expected.rgba.length ? differingPixels(shown, expected.rgba)
                                                            : -1;
    check(`${name}, still page, tick ${tick}: the canvas is the native frame pixel for pixel`,
          differing === 0, `${differing} pixels differ (${shown.length} bytes read)`);
  }
  return last;
}

async function benchPage(page, name, address, isolated, native) {
  try {
    const {match, state} = await runBench(page, `${address}site/`, BENCH_FRAMES, 0, 300);
    check(`${name}, ?bench=${BENCH_FRAMES}: the native frames_hash and pixels_total`,
          match[2] === native.hash && match[3] === native.pixels,
          `page ${state.title}, native frames_hash=${native.hash} pixels_total=${native.pixels}`);
    const threads = expectedThreads(state.cores, isolated);
    check(`${name}, ?bench=${BENCH_FRAMES}: the figures under the canvas, on ${threads}`,
          state.figures === state.title && state.threads === threads,
          `figures line ${show(state.figures)}, threads line ${show(state.threads)}`);
    console.log(`browser test: ${name}: ${state.title} (${state.threads})`);
  } catch (error) {
    check(`${name}, ?bench=${BENCH_FRAMES}: the benchmark's figures`, false, error.message);
  }
}

async function runningPage(page, name, address, isolated) {
  await open(page, `${address}site/index.html`);
  const {state, met} = await waitForState(page, 90, s => RUNNING_CAPTION.test(s.title) || s.error);
  const running = met && RUNNING_CAPTION.test(state.title);
  if (running) {
    // More than one thread where the browser reports more than one core.
    const threads = expectedThreads(state.cores, isolated);
    const about = threads === '1 thread' ? 'one thread' : threads;
    check(`${name}, running page: ` + (isolated ? 'isolated, renders with the cores (at most 8)'
                                                : 'not isolated, renders with one thread'),
          state.isolated === isolated && state.threads === threads &&
              state.about.includes(`by WebAssembly, on ${about}.`),
          `isolated ${state.isolated}, the line under the canvas ${show(state.threads)}, ` +
              `the line under the caption ${show(state.about)}, expected ${show(threads)} ` +
              `(${state.cores} cores)`);
  }
  check(`${name}, running page: the title reaches the caption with FPS and xcount`, running,
        `page: ${show(state)}`);
  if (!running) return;
  check(`${name}, running page: the caption line on the page reads as the title`,
        state.caption === state.title && state.canvasShown,
        `caption ${show(state.caption)}, title ${show(state.title)}`);
  console.log(`browser test: ${name}: caption: ${state.title}`);
  // The loop gave the browser control after the batch and took it back: more batches.
  const later = await waitForState(page, 30, s => s.title !== state.title &&
                                                  RUNNING_CAPTION.test(s.title));
  check(`${name}, running page: the frame loop goes on after giving the browser control`,
        later.met, `the caption stayed ${show(state.title)}`);
  // The frames reach the canvas, not only the caption: a textured scene, not the background.
  const colours = distinctColours(await canvasBytes(page));
  check(`${name}, running page: the canvas shows the scene`, colours > 1000,
        `${colours} colours on the canvas`);
  // A yield that resumed the loop before the browser's own work (a microtask, say) would keep the
  // caption moving but never let the browser draw the canvas.
  const frames = await page.evaluate(seconds => new Promise(done => {
    const end = performance.now() + seconds * 1000;
    let count = 0;
    const next = () => performance.now() < end ? (++count, requestAnimationFrame(next))
                                               : done(count);
    requestAnimationFrame(next);
  }), 2);
  check(`${name}, running page: the browser draws while the frame loop runs`, frames >= 2,
        `${frames} animation frames in 2 s`);
}

// The page at PAGE_PATH (below address) stops at start-up: WHAT names it.
async function startUpError(page, name, address, pagePath, what, expected) {
  await open(page, `${address}${pagePath}`);
  const {state, met} = await waitForState(page, 60, s => s.error);
  check(`${name}, ${what}: the error text on the page`,
        met && state.error === expected,
        `page shows ${show(state && state.error)}, expected ${show(expected)}`);
  if (met)
    check(`${name}, ${what}: nothing drawn, the caption as at start`,
          !state.canvasShown && state.threads === null && state.title === START_CAPTION,
          `page: ${show(state)}`);
}

// ---- the run ------------------------------------------------------------------------------------

// A copy of the page in ROOT/NAME whose textures are TEXTURES (name: bytes).
function siteVariant(root, site, name, textures) {
  const folder = path.join(root, name);
  fs.mkdirSync(folder);
  for (const file of PROGRAM_FILES) fs.symlinkSync(path.join(site, file), path.join(folder, file));
  for (const [file, bytes] of Object.entries(textures))
    fs.writeFileSync(path.join(folder, file), bytes);
}

async function main() {
  const {values: options} = parseArgs({options: {
    browser: {type: 'string', default: 'chromium'}, site: {type: 'string'},
    native: {type: 'string'}, assets: {type: 'string'}}});
  for (const name of ['site', 'native', 'assets'])
    if (!options[name]) throw new Error(`--${name} is needed`);
  const site = fs.realpathSync(options.site);
  options.assets = fs.realpathSync(options.assets);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-browser.'));
  const servers = [];
  let browser = null;
  try {
    const root = path.join(work, 'root');
    fs.mkdirSync(root);
    fs.symlinkSync(site, path.join(root, 'site'));
    const height = fs.readFileSync(path.join(options.assets, 'height.jpg'));
    siteVariant(root, site, 'missing', {'height.jpg': height});
    siteVariant(root, site, 'broken', {'wall.jpg': 'not a picture\n', 'height.jpg': height});
    const native = nativeBench(options, BENCH_FRAMES);
    browser = await launchBrowser(options.browser);
    console.log(`browser test: ${options.browser}: ${await browser.version()}`);
    for (const [name, isolated] of [['threaded', true], ['single-thread', false]]) {
      const server = await serve(root, isolated);
      servers.push(server);
      // A tab of its own for each origin: the isolated one lives in a process group of its own.
      const page = await browser.newPage();
      const label = `${options.browser}, ${name}`;
      await stillPages(page, label, server.address, options, work);
      if (isolated) {
        // The threaded program told to render with one thread: the same frame.
        const state = await stillPages(page, `${label} told ?threads=1`, server.address, options,
                                       work, [47124], '&threads=1');
        check(`${label} told ?threads=1: renders with one thread`,
              state && state.threads === '1 thread', `page: ${show(state)}`);
      }
      await benchPage(page, label, server.address, isolated, native);
      await runningPage(page, label, server.address, isolated);
      // The texture is read from the program's current directory, the root of its file system.
      await startUpError(page, label, server.address, 'missing/index.html', 'missing texture',
                         'Cannot open file "/wall.jpg". No such file or directory');
      // libjpeg-turbo's code for a file that does not start as a JPEG: the desktop's text.
      await startUpError(page, label, server.address, 'broken/index.html', 'broken texture',
                         'JPEG error #53');
      await startUpError(page, label, server.address, 'site/index.html?bench=0',
                         'a benchmark of no frames',
                         'bench takes a whole number from 1 to 10000000, not "0"');
      await page.close();
    }
  } finally {
    if (browser) await browser.close();
    for (const server of servers) await server.stop();
    fs.rmSync(work, {recursive: true, force: true});
  }
  return failures ? 1 : 0;
}

main().then(status => process.exit(status), error => {
  console.log(`FAIL - ${process.argv.includes('firefox') ? 'firefox' : 'chromium'} browser ` +
              `test: ${error.stack || error}`);
  process.exit(1);
});
