// The page's benchmark in a headless browser: the site served cross-origin isolated on 127.0.0.1,
// index.html?bench=FRAMES (with &threads=THREADS unless THREADS is 0: the page's default), and its
// figures one a line: fps=, frames_hash=, pixels_total=. The page's own line on the browser's
// console (its time and the time the browser took between batches) goes to stderr.
//
// usage: node page_bench.mjs SITE_DIR chromium|firefox THREADS FRAMES
//   ORVANE_BROWSER_ARGS: more arguments for the browser's command line, split at spaces
//   ORVANE_PAGE_ISOLATED=0: served without the COOP and COEP headers, where the page runs its
//     single-thread program (THREADS then changes nothing)
import fs from 'node:fs';
import {launchBrowser, runBench, serve} from '../tests/web/page.mjs';

async function main() {
  const [site, browserName, threads, frames] = process.argv.slice(2);
  if (!frames || !/^[0-9]+$/.test(threads) || !/^[1-9][0-9]*$/.test(frames)) {
    console.error('usage: node page_bench.mjs SITE_DIR chromium|firefox THREADS FRAMES');
    return 2;
  }
  if (!fs.existsSync(`${site}/index.html`)) {
    console.error(`page_bench: ${site}/index.html not found: run bash tools/build-web.sh first`);
    return 1;
  }
  const extra = (process.env.ORVANE_BROWSER_ARGS || '').split(' ').filter(Boolean);
  const server = await serve(fs.realpathSync(site), process.env.ORVANE_PAGE_ISOLATED !== '0');
  const browser = await launchBrowser(browserName, extra);
  try {
    const page = await browser.newPage();
    page.on('console', message => {
      if (message.text().startsWith('bench ')) console.error(`page_bench: ${message.text()}`);
    });
    const {match} = await runBench(page, server.address, +frames, +threads);
    console.log(`fps=${match[1]}\nframes_hash=${match[2]}\npixels_total=${match[3]}`);
    return 0;
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().then(status => process.exit(status), error => {
  console.error(`page_bench: ${error.message || error}`);
  process.exit(1);
});
