// The page in a headless browser, for the browser tests and the page's benchmark: Debian's
// Chromium (over the DevTools protocol) or Firefox ESR (over WebDriver BiDi), both launched by
// puppeteer-core, which downloads no browser of its own; the site served on 127.0.0.1 by
// tools/web/serve.py, cross-origin isolated or not.
import {spawn} from 'node:child_process';
import {createInterface} from 'node:readline';
import {fileURLToPath} from 'node:url';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const serveScript = path.join(here, '..', '..', 'tools', 'web', 'serve.py');

export const browsers = {
  chromium: {
    executablePath: '/usr/bin/chromium',
    browser: 'chrome',
    // Root runs here without a sandbox; no GPU; nothing fetched from the network by the browser.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--window-size=900,800'],
  },
  firefox: {
    executablePath: '/usr/bin/firefox-esr',
    browser: 'firefox',
    args: ['--width=900', '--height=800'],
    extraPrefsFirefox: {
      // The browser's own calls home: updates, telemetry, the captive portal and remote settings.
      'app.update.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false,
      'services.settings.server': 'data:,',
    },
  },
};

// Launches NAME (a key of browsers) headless; extraArgs go to its command line.
export async function launchBrowser(name, extraArgs = []) {
  const engine = browsers[name];
  if (!engine) throw new Error(`unknown browser ${name}: one of ${Object.keys(browsers).join(', ')}`);
  const {args, ...rest} = engine;
  return puppeteer.launch({...rest, headless: true, args: [...args, ...extraArgs],
                           protocolTimeout: 180000});
}

// Serves FOLDER on 127.0.0.1 (a free port), with the COOP and COEP headers when isolated.
// Returns {address, stop}.
export async function serve(folder, isolated) {
  const server = spawn('/usr/bin/python3',
                       [serveScript, folder, '--port', '0', ...(isolated ? [] : ['--single-thread'])],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  const lines = createInterface({input: server.stdout});
  const address = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    server.once('exit', status => reject(new Error(`the server ended (status ${status})`)));
  });
  if (!address.startsWith('http://127.0.0.1:')) {
    server.kill();
    throw new Error(`the server did not start: ${JSON.stringify(address)}`);
  }
  return {address, stop: () => new Promise(done => {
    server.once('exit', done);
    server.kill();
  })};
}

// What the page shows: its title, caption, error line, threads and figures lines.
export function pageState(page) {
  return page.evaluate(() => {
    const shown = id => {
      const element = document.getElementById(id);
      return element && !element.hidden ? element.textContent : null;
    };
    return {title: document.title, caption: shown('caption'), error: shown('error'),
            canvasShown: !document.getElementById('canvas').hidden, threads: shown('threads'),
            figures: shown('figures'), about: shown('about'),
            isolated: self.crossOriginIsolated, cores: navigator.hardwareConcurrency};
  });
}

const sleep = ms => new Promise(done => setTimeout(done, ms));

// Polls CONDITION (async, given the page's state) every 100 ms for SECONDS; returns its first
// truthy value, or the last state seen when none came.
export async function waitForState(page, seconds, condition) {
  const deadline = Date.now() + seconds * 1000;
  let state = null;
  for (;;) {
    try {
      state = await pageState(page);
      if (condition(state)) return {state, met: true};
    } catch (error) {
      // A navigation in progress destroys the context the state is read in: try again.
      state = {readError: String(error)};
    }
    if (Date.now() > deadline) return {state, met: false};
    await sleep(100);
  }
}

// Opens URL in PAGE, not waiting for the program, which runs long after the load.
export function open(page, url) {
  return page.goto(url, {waitUntil: 'domcontentloaded', timeout: 60000});
}

// The page's benchmark figures from the title "bench fps=F frames_hash=H pixels_total=P".
export const benchTitle = /^bench fps=([0-9.]+) frames_hash=([0-9a-f]{16}) pixels_total=([0-9]+)$/;

// Runs index.html?bench=FRAMES (with &threads=THREADS when THREADS > 0) in PAGE and returns the
// title's match, or throws with what the page shows.
export async function runBench(page, address, frames, threads, seconds = 600) {
  const query = `?bench=${frames}` + (threads > 0 ? `&threads=${threads}` : '');
  await open(page, `${address}index.html${query}`);
  const {state, met} = await waitForState(page, seconds,
                                          s => benchTitle.test(s.title) || s.error);
  if (!met || !benchTitle.test(state.title))
    throw new Error(`index.html${query} gave no figures: ${JSON.stringify(state)}`);
  return {match: state.title.match(benchTitle), state};
}
