// SPDX-License-Identifier: GPL-2.0-or-later
// Measures the page in the system's chromium, as tests/web/run.sh sets it up
// (the site built, vt_build and playwright-core at hand):
//   node tests/web/measure.mjs
// - the page ready after navigation (the median of 10 loads),
// - a 2048 x 2048 picture from chosen to shown,
// - the page's conversion work on it (picture to track bytes, timed inside
//   the page) against the whole native vt_build process (medians of 10),
// - the wasm heap over 20 conversions, and the page's files gzipped.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.VT_SITE || path.join(root, 'build-web/site');
const vtBuild = process.env.VT_BUILD || path.join(root, 'build/vt_build');
const { chromium } = await import(path.join(root, 'web/node_modules/playwright-core/index.mjs'));
const work = mkdtempSync(path.join(tmpdir(), 'vt-web-measure-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Waits until the function, run in the page, gives true: by page.evaluate,
// since the page's Content-Security-Policy lets no string be evaluated
// (which playwright's waitForFunction does).
async function until(page, work, arg) {
  while (!(await page.evaluate(work, arg))) {
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
}
const runs = 10;

// A 2048 x 2048 two-colour track drawing, a 1-bit PNG.
const size = 2048;
const pixels = Buffer.alloc(size * size, 0xff);
for (let y = 0; y < size; y += 1) {
  for (let x = 0; x < size; x += 1) {
    const r = Math.hypot(x - size / 2, y - size / 2) / (size * 0.42);
    // A ring, and a line down one column that keeps the ground's runs short.
    if ((r > 0.75 && r < 1.0) || x === 1) pixels[y * size + x] = 0;
  }
}
const pgm = path.join(work, 'large.pgm');
writeFileSync(pgm, Buffer.concat([Buffer.from(`P5\n${size} ${size}\n255\n`), pixels]));
const picture = path.join(work, 'large.png');
execFileSync('/bin/sh', ['-c', `pamthreshold -simple -threshold 0.5 ${pgm} | pnmtopng > ${picture}`]);
const positions = [200, 1000, 400, 1000, 1000, 200, 1000, 400, 1800, 1000, 1600, 1000, 1000, 1800, 1000, 1600, 300, 700];
const args = ['--segments', [0, 4, 8, 12].map((i) => positions.slice(i, i + 4).join(',')).join('/'),
  '--start', `${positions[16]},${positions[17]}`, '--name', 'large', '--quiet'];

const nativeTimes = [];
for (let i = 0; i < runs; i += 1) {
  const started = process.hrtime.bigint();
  const run = spawnSync(vtBuild, [picture, ...args, '-o', path.join(work, 'native.89s')]);
  nativeTimes.push(Number(process.hrtime.bigint() - started) / 1e6);
  if (run.status !== 0) throw new Error(`vt_build: ${run.stderr}`);
}

const browser = await chromium.launch({
  executablePath: execFileSync('/bin/sh', ['-c', 'command -v chromium']).toString().trim(),
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const url = pathToFileURL(path.join(site, 'index.html')).href;
const ready = [];
for (let i = 0; i < runs; i += 1) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  ready.push(await page.evaluate(() => globalThis.vtPage.timings.ready));
  await page.close();
}

const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
const page = await context.newPage();
await page.goto(url);
await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
// The placement and answers come from vt_build's track, as --like takes them.
await page.setInputFiles('#like', path.join(work, 'native.89s'));
await until(page, () => globalThis.vtPage.timings.likes > 0);
const shown = [];
const load = [];
const make = [];
let same = true;
const memory = [];
// Twice the runs, the memory taken after each: a file chosen twice in a row
// is not chosen again, so a copy takes every other turn.
const copy = path.join(work, 'large-copy.png');
writeFileSync(copy, readFileSync(picture));
for (let i = 0; i < 2 * runs; i += 1) {
  const loads = await page.evaluate(() => globalThis.vtPage.timings.loads);
  await page.setInputFiles('#picture', i % 2 === 0 ? picture : copy);
  await until(page, (n) => globalThis.vtPage.timings.loads > n && globalThis.vtPage.timings.shown > 0, loads);
  await page.waitForTimeout(50); // the frame that shows it
  const t = await page.evaluate(() => ({ ...globalThis.vtPage.timings }));
  shown.push(t.shown);
  load.push(t.load);
  const makes = await page.evaluate(() => globalThis.vtPage.timings.makes);
  await page.click('#make');
  await until(page, (n) => globalThis.vtPage.timings.makes > n, makes);
  make.push(await page.evaluate(() => globalThis.vtPage.timings.make));
  // The track as the download gives it: the page's policy lets it fetch nothing.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const saved = path.join(work, 'downloaded.89s');
  await download.saveAs(saved);
  same = same && readFileSync(saved).equals(readFileSync(path.join(work, 'native.89s')));
  memory.push(await page.evaluate(() => globalThis.vtPage.memory()));
}
await browser.close();

let gzipped = 0;
for (const name of readdirSync(site)) {
  gzipped += gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
}
const ms = (v) => `${v.toFixed(1)} ms`;
console.log(`page ready after navigation (file://, median of ${runs}): ${ms(median(ready))}`);
console.log(`${size} x ${size} 1-bit PNG from chosen to shown (median of ${2 * runs}): ${ms(median(shown))}`);
console.log(`  of which reading it onto the surface in the core: ${ms(median(load))}`);
console.log(`the page's conversion, picture to track bytes (median of ${2 * runs}): ${ms(median(make))}`);
console.log(`the whole native vt_build process (median of ${runs}): ${ms(median(nativeTimes))}`);
console.log(`ratio page / native: ${(median(make) / median(nativeTimes)).toFixed(2)} (same bytes: ${same})`);
console.log(`wasm heap after conversion 1, 2 and ${2 * runs}: ${memory[0].heap}, ${memory[1].heap}, ${memory.at(-1).heap} bytes; ` +
  `in use ${memory[0].inUse}, ${memory[1].inUse}, ${memory.at(-1).inUse}`);
console.log(`the page's files gzipped: ${gzipped} bytes (${(gzipped / 1024).toFixed(1)} KiB)`);
rmSync(work, { recursive: true, force: true });
