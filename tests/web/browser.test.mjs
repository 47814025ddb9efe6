// SPDX-License-Identifier: GPL-2.0-or-later
// The track maker's page in a real browser (the system's chromium, driven by
// playwright-core), against the native vt_build: for pictures made here by
// real tools, the same positions and answers give the same bytes, and a
// picture vt_build refuses is refused in the page in the same words.
// Needs the site built (scripts/web.sh) and vt_build; tests/web/run.sh
// brings both. VT_SITE and VT_BUILD name others.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createServer, request as httpRequest } from 'node:http';
import { mkdtempSync, readFileSync, writeFileSync, readdirSync, rmSync, truncateSync } from 'node:fs';
import { deflateSync, gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { readPng } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.VT_SITE || path.join(root, 'build-web/site');
const vtBuild = process.env.VT_BUILD || path.join(root, 'build/vt_build');
const { chromium } = await import(path.join(root, 'web/node_modules/playwright-core/index.mjs'));
const work = mkdtempSync(path.join(tmpdir(), 'vt-web-'));
const python = '/usr/bin/python3'; // Debian's, which has PIL

let browser;
let server;
let origin;

// ---- pictures made by real tools ------------------------------------------

// A track drawing as a PPM: a thick dark ring on a light ground, with some
// colours besides when asked (for the "more than two colours" note).
function drawing(width, height, { extraColours = false, noise = false } = {}) {
  const pixels = Buffer.alloc(width * height * 3, 0xff);
  const cx = width / 2;
  const cy = height / 2;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const dx = (x - cx) / (width * 0.42);
      const dy = (y - cy) / (height * 0.42);
      const r = Math.sqrt(dx * dx + dy * dy);
      let dark = r > 0.75 && r < 1.0;
      if (noise) {
        // A hash of the position: noise that no compressor shrinks much.
        let h = Math.imul(x + 1, 0x9e3779b1) ^ Math.imul(y + 1, 0x85ebca6b);
        h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d);
        dark = ((h ^ (h >>> 12)) & 1) === 0;
      }
      const at = (y * width + x) * 3;
      if (dark) {
        pixels.fill(0, at, at + 3);
      } else if (extraColours && x % 17 < 3 && y % 11 < 2) {
        pixels[at] = 0xc0;
        pixels[at + 1] = 0x30;
        pixels[at + 2] = 0x30;
      }
    }
  }
  const file = path.join(work, `drawing-${width}x${height}${extraColours ? '-c' : ''}${noise ? '-n' : ''}.ppm`);
  writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), pixels]));
  return file;
}

function shell(command) {
  execFileSync('/bin/sh', ['-c', command], { stdio: ['ignore', 'ignore', 'pipe'] });
}

// Each picture: its name, and the command that makes it from a drawing.
const pictureTable = [
  ['bmp-1bit.bmp', 160, 100, {}, 'ppmtobmp -bpp 1 %in > %out'],
  ['bmp-4bit.bmp', 160, 100, {}, 'ppmtobmp -bpp 4 %in > %out'],
  ['bmp-8bit.bmp', 160, 100, {}, 'convert %in -type palette -compress none BMP3:%out'],
  ['bmp-24bit.bmp', 160, 100, { extraColours: true }, 'ppmtobmp -bpp 24 %in > %out'],
  ['bmp-rle8.bmp', 160, 100, {}, 'convert %in -type palette -compress RLE BMP3:%out'],
  ['bmp-16bit.bmp', 160, 100, {}, 'convert %in -define bmp:subtype=RGB565 BMP:%out'],
  // ImageMagick's 16-bit BMP3 puts the pixels over its colour masks: refused.
  ['bmp-16bit-masks-overlaid.bmp', 160, 100, {}, 'convert %in -define bmp:subtype=RGB565 BMP3:%out'],
  ['png-bilevel.png', 160, 100, {}, `${python} -c "from PIL import Image; Image.open('%in').convert('1').save('%out')"`],
  ['png-grey.png', 160, 100, {}, `${python} -c "from PIL import Image; Image.open('%in').convert('L').save('%out')"`],
  ['png-palette.png', 160, 100, { extraColours: true }, 'convert %in %out'],
  ['png-rgb.png', 160, 100, {}, 'convert %in PNG24:%out'],
  ['png-rgba.png', 160, 100, {}, 'convert %in -alpha on PNG32:%out'],
  ['png-48bit.png', 160, 100, {}, 'convert %in -depth 16 PNG48:%out'],
  ['png-interlaced.png', 160, 100, {}, 'convert %in -interlace PNG %out'],
  ['png-odd-width.png', 333, 217, {}, 'pnmtopng %in > %out'],
  // Refused: the words are vt_build's.
  ['too-many-runs.png', 1024, 1024, { noise: true }, 'pnmtopng %in > %out'],
  ['too-wide.png', 70000, 8, {}, 'pnmtopng %in > %out'],
  ['run-too-long.png', 2048, 96, {}, 'pnmtopng %in > %out'],
  ['photo.jpg', 160, 100, {}, 'convert %in %out'],
];

function makePicture([name, width, height, options, command]) {
  const out = path.join(work, name);
  shell(command.replaceAll('%in', drawing(width, height, options)).replaceAll('%out', out));
  return { name, file: out, width, height };
}

// A PNG damaged inside its pixel data (its first IDAT's data and checksum
// overwritten when small, the middle of the file when large).
function damagedPng(name = 'damaged.png', width = 160, height = 100, options = {}) {
  const good = makePicture([`source-${name}`, width, height, options, 'convert %in PNG24:%out']);
  const bad = Buffer.from(readFileSync(good.file));
  const at = bad.length > 4096 ? bad.length >> 1 : 60;
  bad.fill(0x55, at, at + 30);
  const file = path.join(work, name);
  writeFileSync(file, bad);
  return { name, file };
}

// Positions that lie on any picture of at least 64 x 40, in the track's order.
function positionsFor(width, height) {
  const w = width - 8;
  const h = height - 8;
  const at = (fx, fy) => [Math.round(w * fx), Math.round(h * fy)];
  return [
    ...at(0.1, 0.5), ...at(0.3, 0.5),
    ...at(0.5, 0.1), ...at(0.5, 0.3),
    ...at(0.9, 0.5), ...at(0.7, 0.5),
    ...at(0.5, 0.9), ...at(0.5, 0.7),
    ...at(0.12, 0.3),
  ];
}

// ---- the native program ---------------------------------------------------

// vt_build run in the pictures' folder on their bare names, so that its words
// name them as the page does (by the name the user chose).
function native(picture, args, out) {
  const run = spawnSync(vtBuild, [path.basename(picture), ...args, '-o', path.basename(out), '--quiet'], {
    cwd: work,
    env: { ...process.env, LC_ALL: 'C.UTF-8' },
    encoding: 'utf8',
  });
  const line = run.stderr.trim().split('\n').at(-1) || '';
  return {
    status: run.status,
    line: line.replace(/^vt_build: /, ''),
    bytes: run.status === 0 ? readFileSync(path.join(work, path.basename(out))) : null,
  };
}

// vt_build's line as the page says it: the page speaks of its own fields, not
// of options.
function pageWords(line) {
  return line
    .replace(' (see vt_build --help)', '')
    .replace('; give it anew with --start', '; place the start anew')
    .replace('; give them anew with --segments', '; place the segments anew')
    .replace(/; give (-o or )?--name/, '; give another name')
    .replace('; give --comment', '; give another comment')
    .replace(', or convert it with --threshold', '')
    .replace(/: try --width \d+/, '');
}

function nativeArgs(positions, answers) {
  const p = positions;
  const args = [];
  if (positions) {
    const segments = [0, 4, 8, 12].map((i) => p.slice(i, i + 4).join(',')).join('/');
    args.push('--segments', segments, '--start', `${p[16]},${p[17]}`);
  }
  for (const field of ['name', 'laps', 'angle', 'comment']) {
    if (answers[field] !== undefined) {
      args.push(`--${field}`, answers[field]);
    }
  }
  return args;
}

// ---- the page ---------------------------------------------------------------

function serveSite() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  return new Promise((resolve) => {
    const s = createServer((request, response) => {
      const name = path.basename(new URL(request.url, 'http://x').pathname) || 'index.html';
      try {
        const body = readFileSync(path.join(site, name));
        response.writeHead(200, { 'content-type': types[path.extname(name)] || 'application/octet-stream' });
        response.end(body);
      } catch {
        response.writeHead(404);
        response.end();
      }
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

// Waits until the function, run in the page, gives true: by page.evaluate,
// since the page's Content-Security-Policy lets no string be evaluated
// (which playwright's waitForFunction does).
async function until(page, work, arg, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(work, arg))) {
    if (Date.now() > end) {
      throw new Error(`the page did not come to ${work} within ${timeoutMs} ms`);
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// A page of its own, every request it makes kept, and every breach of its
// Content-Security-Policy (vtViolations, as the page saw them).
async function openPage(url = `${origin}/index.html`, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 }, ...options });
  await context.addInitScript(() => {
    globalThis.vtViolations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      globalThis.vtViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  context.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return { page, context, requests, errors };
}

// The page's Content-Security-Policy was never breached.
async function assertNoViolations(page) {
  assert.deepEqual(await page.evaluate(() => globalThis.vtViolations), []);
}

// Chooses a file and waits until the page has taken it (counted in vtPage.timings).
async function chooseFile(page, input, counter, file) {
  const before = await page.evaluate((c) => globalThis.vtPage.timings[c], counter);
  await page.setInputFiles(input, file);
  await until(page, ([c, n]) => globalThis.vtPage.timings[c] > n, [counter, before]);
}

const choosePicture = (page, file) => chooseFile(page, '#picture', 'loads', file);
const chooseLike = (page, file) => chooseFile(page, '#like', 'likes', file);

// Clicks a picture pixel by the page's contract for #view.
async function clickPixel(page, x, y, options = {}) {
  const box = await page.locator('#view').boundingBox();
  const width = Number(await page.getAttribute('#view', 'data-width'));
  const height = Number(await page.getAttribute('#view', 'data-height'));
  await page.mouse.click(box.x + ((x + 0.5) * box.width) / width, box.y + ((y + 0.5) * box.height) / height, options);
}

// Places a stored position: the square's top-left corner, 4 up and left of the pixel clicked.
async function placeAll(page, positions) {
  for (let i = 0; i < positions.length; i += 2) {
    await clickPixel(page, positions[i] + 4, positions[i + 1] + 4);
  }
}

async function fillAnswers(page, answers) {
  for (const field of ['name', 'laps', 'angle', 'comment']) {
    if (answers[field] !== undefined) {
      await page.fill(`#${field}`, answers[field]);
    }
  }
}

// Makes the track, and waits until the page has answered.
async function make(page) {
  const before = await page.evaluate(() => globalThis.vtPage.timings.makes);
  await page.click('#make');
  await until(page, (n) => globalThis.vtPage.timings.makes > n, before);
}

// Makes the track and downloads it: its name and bytes.
async function makeAndDownload(page) {
  await make(page);
  assert.ok(await page.isVisible('#download'), await page.textContent('#message'));
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const saved = path.join(work, `download-${Date.now()}-${Math.random()}.89s`);
  await download.saveAs(saved);
  return { fileName: download.suggestedFilename(), bytes: readFileSync(saved) };
}

const answers = { name: 'track', laps: '3', angle: '-90', comment: 'made in the page' };

before(async () => {
  const executablePath = execFileSync('/bin/sh', ['-c', 'command -v chromium']).toString().trim();
  browser = await chromium.launch({
    executablePath,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  server = await serveSite();
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

function assertOwnOrigin(requests, own) {
  for (const url of requests) {
    assert.ok(url.startsWith(own) || url.startsWith('data:') || url.startsWith('blob:'),
      `a request left the page's origin: ${url}`);
  }
}

test('each picture gives vt_build\'s bytes, or its refusal in its words', async (t) => {
  const pictures = pictureTable.map(makePicture);
  pictures.push(damagedPng());
  const { page, context, requests, errors } = await openPage();
  for (const picture of pictures) {
    await t.test(picture.name, async () => {
      const positions = positionsFor(picture.width || 160, picture.height || 100);
      const expected = native(picture.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
      await choosePicture(page, picture.file);
      if (expected.status !== 0) {
        assert.ok(expected.line.length > 0);
        assert.equal(await page.getAttribute('#view', 'data-width'), '0');
        assert.equal((await page.textContent('#message')).split('\n').at(-1), pageWords(expected.line));
        assert.ok(await page.isDisabled('#make'));
        return;
      }
      assert.equal(await page.textContent('#status'), 'Click 1 of 9: segment 1, first end');
      await placeAll(page, positions);
      await fillAnswers(page, answers);
      const made = await makeAndDownload(page);
      assert.equal(made.fileName, 'track.89s');
      assert.deepEqual(made.bytes, expected.bytes);
    });
  }
  assert.deepEqual(errors, []);
  await assertNoViolations(page);
  assertOwnOrigin(requests, origin);
  await context.close();
});

test('the notes are shown in the programs\' words, and the size is the track\'s', async () => {
  const odd = makePicture(['notes-odd.bmp', 333, 217, { extraColours: true }, 'ppmtobmp -bpp 24 %in > %out']);
  const { page, context } = await openPage();
  await choosePicture(page, odd.file);
  const message = await page.textContent('#message');
  assert.match(message, /"notes-odd\.bmp" uses more than two colours: .* -threshold 50% -type bilevel two-colour\.png/);
  assert.match(message, /"notes-odd\.bmp" is 333 pixels wide; .* the track is 336 wide, with 3 columns/);
  assert.equal(await page.getAttribute('#view', 'data-width'), '336');
  assert.equal(await page.getAttribute('#view', 'data-height'), '217');
  // The picture fills the canvas's box exactly: the box keeps the picture's proportions.
  const box = await page.locator('#view').boundingBox();
  assert.ok(Math.abs(box.width / box.height - 336 / 217) < 0.01);
  // The name comes from the file name, as vt_build's does, and the track keeps 8 characters.
  assert.equal(await page.inputValue('#name'), 'notes-odd');
  assert.equal(await page.textContent('#name-problem'), 'the track keeps "notes-od"');
  await context.close();
});

test('undo by the button, Backspace and a right click, and a refusal leaves the page working', async () => {
  const picture = makePicture(['undo.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(160, 100);
  const expected = native(picture.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
  const { page, context } = await openPage();
  await choosePicture(page, makePicture(['photo.jpg', 160, 100, {}, 'convert %in %out']).file);
  assert.match(await page.textContent('#message'), /photo\.jpg/);
  await choosePicture(page, picture.file);
  assert.equal(await page.textContent('#message'), '');
  await clickPixel(page, 10, 10);
  await clickPixel(page, 20, 20);
  await clickPixel(page, 30, 30);
  assert.equal(await page.textContent('#status'), 'Click 4 of 9: segment 2, second end');
  await page.click('#undo');
  assert.equal(await page.textContent('#status'), 'Click 3 of 9: segment 2, first end');
  await page.keyboard.press('Backspace');
  assert.equal(await page.textContent('#status'), 'Click 2 of 9: segment 1, second end');
  await clickPixel(page, 50, 50, { button: 'right' });
  assert.equal(await page.textContent('#status'), 'Click 1 of 9: segment 1, first end');
  assert.ok(await page.isDisabled('#undo'));
  await placeAll(page, positions);
  assert.equal(await page.textContent('#status'), 'All 9 placed: make the track, or undo to place again');
  await fillAnswers(page, answers);
  assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
  await context.close();
});

test('the keyboard alone: arrows move one picture pixel, Enter and Space place', async () => {
  const picture = makePicture(['keys.png', 96, 64, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(96, 64);
  const expected = native(picture.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
  const { page, context } = await openPage();
  await choosePicture(page, picture.file);
  await page.focus('#view');
  let cursor = { x: 48, y: 32 }; // the square starts at the picture's middle
  for (let i = 0; i < positions.length; i += 2) {
    const target = { x: positions[i] + 4, y: positions[i + 1] + 4 };
    for (; cursor.x < target.x; cursor.x += 1) await page.keyboard.press('ArrowRight');
    for (; cursor.x > target.x; cursor.x -= 1) await page.keyboard.press('ArrowLeft');
    for (; cursor.y < target.y; cursor.y += 1) await page.keyboard.press('ArrowDown');
    for (; cursor.y > target.y; cursor.y -= 1) await page.keyboard.press('ArrowUp');
    await page.keyboard.press(i % 4 === 0 ? 'Enter' : ' ');
  }
  assert.equal(await page.textContent('#status'), 'All 9 placed: make the track, or undo to place again');
  await fillAnswers(page, answers);
  assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
  await context.close();
});

test('answers are checked as typed, in the programs\' words, and the placement stays', async () => {
  const picture = makePicture(['answers.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(160, 100);
  const accented = { name: 'Élan', laps: '$A', angle: '45', comment: 'Noël à Zürich, ±5° β' };
  const { page, context } = await openPage();
  await choosePicture(page, picture.file);
  await placeAll(page, positions);

  // A character the calculator lacks: vt_build refuses the same text with the same problem.
  await page.fill('#name', 'Tokyo東京');
  const refused = native(picture.file, nativeArgs(positions, { name: 'Tokyo東京' }), path.join(work, 'n.89s'));
  assert.notEqual(refused.status, 0);
  const nameProblem = await page.textContent('#name-problem');
  assert.ok(nameProblem.length > 0 && refused.line.includes(nameProblem), `${nameProblem} / ${refused.line}`);
  assert.equal(await page.getAttribute('#name', 'aria-invalid'), 'true');
  assert.ok(await page.isDisabled('#make'));

  // A lone surrogate, which a page's string may hold and UTF-8 may not: refused, the page goes on.
  await page.evaluate(() => {
    const name = document.getElementById('name');
    name.value = 'a\uD800b';
    name.dispatchEvent(new Event('input'));
  });
  assert.ok((await page.textContent('#name-problem')).length > 0);
  assert.equal(await page.getAttribute('#name', 'aria-invalid'), 'true');

  await page.fill('#laps', 'three');
  assert.match(await page.textContent('#laps-problem'), /"three" is not a whole number such as 3, -90 or \$5A/);
  await page.fill('#comment', 'x'.repeat(127));
  assert.ok((await page.textContent('#comment-problem')).length > 0);
  assert.equal(await page.textContent('#status'), 'All 9 placed: make the track, or undo to place again');

  await fillAnswers(page, accented);
  for (const field of ['name', 'laps', 'angle', 'comment']) {
    assert.equal(await page.textContent(`#${field}-problem`), '', field);
  }
  const expected = native(picture.file, nativeArgs(positions, accented), path.join(work, 'native.89s'));
  assert.equal(expected.status, 0, expected.line);
  const made = await makeAndDownload(page);
  assert.equal(made.fileName, 'Élan.89s');
  assert.deepEqual(made.bytes, expected.bytes);
  await context.close();
});

test('an earlier track: its placement and answers, the guide, and another size as --like takes it', async () => {
  const picture = makePicture(['like.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const larger = makePicture(['larger.png', 200, 120, {}, 'pnmtopng %in > %out']);
  const smaller = makePicture(['smaller.png', 64, 40, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(160, 100);
  const earlier = path.join(work, 'earlier.89s');
  const likeAnswers = { name: 'Été', laps: '7', angle: '180', comment: 'the first one' };
  assert.equal(native(picture.file, nativeArgs(positions, likeAnswers), earlier).status, 0);

  const { page, context } = await openPage();
  await choosePicture(page, picture.file);
  await chooseLike(page, earlier);
  assert.equal(await page.inputValue('#laps'), '7');
  assert.equal(await page.inputValue('#angle'), '180');
  assert.equal(await page.inputValue('#comment'), 'the first one');
  assert.equal(await page.textContent('#status'), 'All 9 placed: make the track, or undo to place again');
  const same = native(picture.file, ['--like', 'earlier.89s'], path.join(work, 'native.89s'));
  assert.deepEqual((await makeAndDownload(page)).bytes, same.bytes);

  // The last point placed again, and one answer changed: the rest still come from the track.
  await page.click('#undo');
  await clickPixel(page, 30, 30);
  await page.fill('#laps', '2');
  const changed = native(picture.file, ['--like', 'earlier.89s', '--laps', '2', '--start', '26,26',
    '--segments', [0, 4, 8, 12].map((i) => positions.slice(i, i + 4).join(',')).join('/')], path.join(work, 'native.89s'));
  assert.deepEqual((await makeAndDownload(page)).bytes, changed.bytes);

  // Another size: kept with vt_build's note, or refused in its words.
  await page.fill('#laps', '7');
  for (const other of [larger, smaller]) {
    const expected = native(other.file, ['--like', 'earlier.89s'], path.join(work, 'native.89s'));
    await choosePicture(page, other.file);
    assert.ok(expected.line.length > 0);
    if (expected.status === 0) {
      assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
    } else {
      await make(page);
      assert.ok(await page.isHidden('#download'));
    }
    assert.ok((await page.textContent('#message')).includes(pageWords(expected.line)),
      `the page shows "${await page.textContent('#message')}", vt_build "${expected.line}"`);
  }

  // A damaged track is refused, and the page goes on.
  const damaged = path.join(work, 'damaged.89s');
  const bytes = readFileSync(earlier);
  bytes[bytes.length - 1] ^= 0xff;
  writeFileSync(damaged, bytes);
  await chooseLike(page, damaged);
  assert.match(await page.textContent('#message'), /"damaged\.89s" is not a sound track: at offset \d+/);
  await context.close();
});

test('touch places as a click does, and a picture dropped on the page is taken', async () => {
  const picture = makePicture(['touch.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(160, 100);
  const expected = native(picture.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
  const { page, context } = await openPage(undefined, { hasTouch: true });
  const loads = await page.evaluate(() => globalThis.vtPage.timings.loads);
  const bytes = [...readFileSync(picture.file)];
  await page.evaluate((content) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(content)], 'touch.png', { type: 'image/png' }));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await until(page, (n) => globalThis.vtPage.timings.loads > n, loads);
  assert.equal(await page.getAttribute('#view', 'data-width'), '160');
  const box = await page.locator('#view').boundingBox();
  for (let i = 0; i < positions.length; i += 2) {
    await page.touchscreen.tap(box.x + ((positions[i] + 4.5) * box.width) / 160, box.y + ((positions[i + 1] + 4.5) * box.height) / 100);
  }
  assert.equal(await page.textContent('#status'), 'All 9 placed: make the track, or undo to place again');
  await fillAnswers(page, answers);
  assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
  await context.close();
});

test('the magnifier shows on a picture shown below twice its size, and not above', async () => {
  const large = makePicture(['large.png', 512, 400, {}, 'pnmtopng %in > %out']);
  const small = makePicture(['small.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const { page, context } = await openPage();
  await choosePicture(page, large.file);
  assert.ok(await page.isVisible('#magnifier'));
  const box = await page.locator('#view').boundingBox();
  assert.ok(box.width < 2 * 512);
  await choosePicture(page, small.file);
  assert.ok(await page.isHidden('#magnifier'));
  assert.ok((await page.locator('#view').boundingBox()).width >= 2 * 160);
  await context.close();
});

test('scripts/web.sh serve serves the page on 127.0.0.1 alone', async () => {
  const port = 18000 + (process.pid % 1000);
  const served = spawn(path.join(root, 'scripts/web.sh'), ['serve', String(port)], { stdio: 'ignore', detached: true });
  try {
    let answer = null;
    for (let i = 0; i < 100 && !answer; i += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      answer = await fetch(`http://127.0.0.1:${port}/index.html`).catch(() => null);
    }
    assert.ok(answer && answer.ok);
    const body = await answer.text();
    assert.match(body, /<canvas id="view"/);
    // The page's own policy as a header, where framing is refused too; no sniffing.
    const policy = body.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
    assert.equal(answer.headers.get('content-security-policy'), `${policy}; frame-ancestors 'none'`);
    assert.equal(answer.headers.get('x-content-type-options'), 'nosniff');
    assert.equal(answer.headers.get('x-frame-options'), 'DENY');
    // Only a request for 127.0.0.1 or localhost at this port is answered.
    const statusFor = (host) => new Promise((resolve, reject) => {
      const asked = httpRequest({ host: '127.0.0.1', port, path: '/index.html', headers: { host } }, (response) => {
        response.resume();
        resolve(response.statusCode);
      });
      asked.on('error', reject);
      asked.end();
    });
    assert.equal(await statusFor(`localhost:${port}`), 200);
    assert.equal(await statusFor(`127.0.0.1:${port}`), 200);
    for (const other of ['evil.example', `evil.example:${port}`, `127.0.0.1.evil.example:${port}`, '127.0.0.1', 'localhost']) {
      assert.equal(await statusFor(other), 421, other);
    }
    // Each listening socket's local address is the loopback one.
    const listening = execFileSync('/bin/sh', ['-c', `ss -Hltn 'sport = :${port}'`]).toString().trim().split('\n');
    assert.ok(listening.length > 0);
    for (const line of listening) {
      assert.equal(line.split(/\s+/)[3], `127.0.0.1:${port}`);
    }
  } finally {
    process.kill(-served.pid);
  }
});

test('the page opened from the file system converts, and asks for nothing outside its folder', async () => {
  const picture = makePicture(['file-url.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(160, 100);
  const expected = native(picture.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
  const url = pathToFileURL(path.join(site, 'index.html')).href;
  const { page, context, requests, errors } = await openPage(url);
  await choosePicture(page, picture.file);
  await placeAll(page, positions);
  await fillAnswers(page, answers);
  assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
  assert.deepEqual(errors, []);
  await assertNoViolations(page);
  assertOwnOrigin(requests, pathToFileURL(site).href + '/');
  await context.close();
});

test('the wall the page shows for the fourth segment is the core\'s line, both ends included', async () => {
  const { page, context } = await openPage();
  const wall = (a, b) => page.evaluate(([a, b]) => globalThis.vtPage.wallCells(a, b), [a, b]);
  // Each end is given as its square's corner; the wall joins the squares' centres.
  assert.deepEqual(await wall({ x: 0, y: 0 }, { x: 3, y: 1 }), [4, 4, 5, 4, 6, 5, 7, 5]);
  assert.deepEqual(await wall({ x: 3, y: 1 }, { x: 0, y: 0 }), [7, 5, 6, 5, 5, 4, 4, 4]);
  assert.deepEqual(await wall({ x: 2, y: 2 }, { x: 2, y: 2 }), [6, 6]);
  assert.deepEqual(await wall({ x: 5, y: 0 }, { x: 5, y: 3 }), [9, 4, 9, 5, 9, 6, 9, 7]);
  assert.equal((await wall({ x: 0, y: 0 }, { x: 7, y: 9 })).length, 2 * 10);
  await context.close();
});

test('a screenshot at known steps shows the picture, the segments, the wall and the start', async () => {
  const picture = makePicture(['shot.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const { page, context } = await openPage();
  await choosePicture(page, picture.file);
  const positions = positionsFor(160, 100);
  await placeAll(page, positions);
  await page.mouse.move(0, 0);
  const box = await page.locator('#view').boundingBox();
  const shot = readPng(await page.locator('#view').screenshot());
  const k = shot.width / 160;
  assert.ok(Math.abs(shot.width / box.width - shot.height / box.height) < 0.02);
  const near = (rgb, expected, slack = 40) => rgb.every((v, i) => Math.abs(v - expected[i]) <= slack);
  const pixel = (x, y) => shot.at(Math.floor((x + 0.5) * k), Math.floor((y + 0.5) * k));
  // The bottom-left pixel's colour (the light ground) becomes the marked colour, the
  // ring the cleared one: shown as the window shows them.
  assert.ok(near(pixel(80, 50), [0x20, 0x20, 0x20], 8), `${pixel(80, 50)}`);
  assert.ok(near(pixel(121, 76), [0xfa, 0xfa, 0xf5], 8), `${pixel(121, 76)}`); // on the ring, off every segment
  // Segment 1 in blue at a third of its way from the first end to the second.
  const along = (i, f) => [positions[i] + 4 + f * (positions[i + 2] - positions[i]), positions[i + 1] + 4 + f * (positions[i + 3] - positions[i + 1])];
  assert.ok(near(pixel(...along(0, 0.3).map(Math.round)), [0x00, 0x72, 0xb2]), `${pixel(...along(0, 0.3).map(Math.round))}`);
  // Segment 3 in bluish green; segment 4 as the wall it makes, in the marked colour.
  assert.ok(near(pixel(...along(8, 0.3).map(Math.round)), [0x00, 0x9e, 0x73]));
  assert.ok(near(pixel(...along(12, 0.2).map(Math.round)), [0x20, 0x20, 0x20], 12));
  // The start marker in vermilion.
  assert.ok(near(pixel(positions[16] + 4, positions[17] + 4), [0xd5, 0x5e, 0x00]));
  await context.close();
});

test('memory stays flat over 20 conversions in a row, refusals among them', async () => {
  const picture = makePicture(['memory.png', 512, 384, {}, 'pnmtopng %in > %out']);
  // Large, so that any of it kept after its refusal would show.
  const damaged = damagedPng('damaged-large.png', 512, 512, { noise: true }).file;
  assert.ok(readFileSync(damaged).length > 50000);
  const copy = path.join(work, 'memory-copy.png');
  writeFileSync(copy, readFileSync(picture.file));
  const positions = positionsFor(512, 384);
  const earlier = path.join(work, 'memory.89s');
  assert.equal(native(picture.file, nativeArgs(positions, answers), earlier).status, 0);
  const { page, context } = await openPage();
  await chooseLike(page, earlier);
  assert.equal(await page.inputValue('#name'), 'track');
  const samples = [];
  for (let i = 0; i < 20; i += 1) {
    // A file chosen twice in a row is not chosen again: two copies take turns.
    await choosePicture(page, i % 5 === 4 ? damaged : i % 2 === 0 ? picture.file : copy);
    if (i % 5 !== 4) {
      await make(page);
      assert.ok(await page.isVisible('#download'));
    }
    samples.push(await page.evaluate(() => globalThis.vtPage.memory()));
  }
  const [first, last] = [samples[1], samples[19]];
  assert.equal(last.heap, first.heap, 'the wasm heap did not grow');
  assert.ok(last.inUse - first.inUse < 4096, `in use: ${first.inUse} then ${last.inUse}`);
  // Outside the heap: no file left open, and the in-memory files no larger.
  assert.equal(last.openFiles, first.openFiles);
  assert.ok(last.fileBytes <= first.fileBytes, `file bytes: ${first.fileBytes} then ${last.fileBytes}`);
  // The earlier track is written for each conversion only: after a track is
  // made, the in-memory files hold no more than the picture.
  const made = samples[18];
  const pictureBytes = readFileSync(picture.file).length;
  assert.ok(made.fileBytes <= pictureBytes, `file bytes after a track: ${made.fileBytes}`);
  await context.close();
});

// The page's policy: its own files and the wasm only, no script but its
// files, no plugin, no other base, no form sent anywhere.
test('the page carries a strict Content-Security-Policy and no inline script', () => {
  const html = readFileSync(path.join(site, 'index.html'), 'utf8');
  const policy = html.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/)[1];
  const directives = Object.fromEntries(policy.split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
  assert.deepEqual(directives['default-src'], ["'self'"]);
  assert.deepEqual(directives['script-src'], ["'self'", "'wasm-unsafe-eval'"]);
  assert.deepEqual(directives['object-src'], ["'none'"]);
  assert.deepEqual(directives['base-uri'], ["'none'"]);
  assert.ok(!policy.includes("'unsafe-inline'") && !policy.includes("'unsafe-eval'"), policy);
  for (const script of html.match(/<script[^>]*>[^<]*<\/script>/g)) {
    assert.match(script, /^<script src="[a-z_]+\.js"><\/script>$/, script);
  }
  assert.doesNotMatch(html, /\son[a-z]+=/i, 'an inline handler');
  assert.doesNotMatch(html, /\sstyle=/i, 'an inline style');
});

// A PNG of any size, one bit a pixel, every pixel 0: a few hundred kilobytes
// even at the largest size the programs take.
function blankPng(name, width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 1; // bit depth
  header[9] = 0; // grey
  const row = Math.ceil(width / 8) + 1; // the filter byte, then the pixels
  const file = path.join(work, name);
  writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.alloc(row * height), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]));
  return file;
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k += 1) {
      crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// The page never shows one picture and makes another: a picture whose view
// the page cannot make is refused before it is read, the page cleared, and
// the next picture converts.
test('a picture too large for the page\'s view is refused before it is read, after a placed one', async () => {
  const small = makePicture(['view-small.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const huge = blankPng('huge.png', 32760, 32767);
  assert.ok(readFileSync(huge).length < 400 * 1024);
  const positions = positionsFor(160, 100);
  const expected = native(small.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
  const { page, context, errors } = await openPage();
  await choosePicture(page, small.file);
  await placeAll(page, positions);
  await fillAnswers(page, answers);
  assert.ok(await page.isEnabled('#make'));
  await choosePicture(page, huge);
  assert.equal(await page.textContent('#message'),
    '"huge.png" is 32760 x 32767 pixels, more than the 67108864 this page can show at once: make its track with vt_build');
  assert.equal(await page.getAttribute('#view', 'data-width'), '0');
  assert.ok(await page.isDisabled('#make'));
  assert.equal(await page.textContent('#status'), 'Choose a picture.');
  // The next picture is taken whole.
  await choosePicture(page, small.file);
  await placeAll(page, positions);
  const made = await makeAndDownload(page);
  assert.equal(made.fileName, 'track.89s');
  assert.deepEqual(made.bytes, expected.bytes);
  assert.deepEqual(errors, []);
  await context.close();
});

// Files of a small picture (or track) followed by a hole up to a size: the
// browser reads up to 2^31 - 1 bytes, and the core's memory holds less.
function withTail(name, source, size) {
  const file = path.join(work, name);
  writeFileSync(file, readFileSync(source));
  truncateSync(file, size);
  return file;
}

test('a file larger than the core\'s memory can take is refused in one line, and the next picture converts', async () => {
  const small = makePicture(['tail-small.png', 160, 100, {}, 'pnmtopng %in > %out']);
  const positions = positionsFor(160, 100);
  const earlier = path.join(work, 'tail-earlier.89s');
  const expected = native(small.file, nativeArgs(positions, answers), earlier);
  assert.equal(expected.status, 0);
  const { page, context, errors } = await openPage();
  const convert = async () => {
    await choosePicture(page, small.file);
    await placeAll(page, positions);
    await fillAnswers(page, answers);
    assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
  };
  await convert();
  const before = await page.evaluate(() => globalThis.vtPage.memory());
  // An earlier track the core's memory can never hold: chromium reads files
  // of up to some 2145 MB, and the core's 2^31 bytes hold its stack (5 MB)
  // and data besides: the block asked for it is refused.
  await chooseLike(page, withTail('huge.89s', earlier, 2145000000));
  assert.equal(await page.textContent('#message'), 'not enough memory to hold "huge.89s" in the page');
  // A file the browser cannot read at all.
  await choosePicture(page, withTail('unreadable.png', small.file, 2200000000));
  assert.match(await page.textContent('#message'), /^cannot read "unreadable\.png": [^\n]+$/);
  assert.equal(await page.getAttribute('#view', 'data-width'), '0');
  assert.ok(await page.isDisabled('#make'));
  // The core, its memory whole, takes the next small picture and makes its track.
  await convert();
  const after = await page.evaluate(() => globalThis.vtPage.memory());
  assert.equal(after.heap, before.heap, 'the wasm heap did not grow');
  assert.deepEqual(errors, []);
  await context.close();
});

// A start the track cannot keep (x or y of 1024 or more) is not taken at
// the click, in the programs' words; the one then placed is kept exactly.
test('a start beyond what a track holds is refused at the click', async () => {
  const wide = makePicture(['wide.png', 1104, 48, {}, 'pnmtopng %in > %out']);
  const positions = [...positionsFor(1104, 48).slice(0, 16), 1016, 20];
  const expected = native(wide.file, nativeArgs(positions, answers), path.join(work, 'native.89s'));
  assert.equal(expected.status, 0);
  const { page, context, errors } = await openPage(undefined, { viewport: { width: 1600, height: 900 } });
  await choosePicture(page, wide.file);
  await placeAll(page, positions.slice(0, 16));
  await clickPixel(page, 1090 + 4, 20 + 4);
  assert.equal(await page.textContent('#message'),
    'not taken: the start (1090, 20) is beyond what a track holds: it keeps the start in 1/64 pixels in 16 bits, so x and y run from 0 to 1023');
  assert.equal(await page.textContent('#status'), 'Click 9 of 9: start position');
  await placeAll(page, positions.slice(16));
  await fillAnswers(page, answers);
  assert.deepEqual((await makeAndDownload(page)).bytes, expected.bytes);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the page\'s files total at most 400 KB gzipped', () => {
  let total = 0;
  for (const name of readdirSync(site)) {
    total += gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
  }
  assert.ok(total <= 400 * 1024, `${total} bytes gzipped`);
});
