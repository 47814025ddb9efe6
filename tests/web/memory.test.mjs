// SPDX-License-Identifier: GPL-2.0-or-later
// The page's core converts picture after picture in one session, through its
// own calls (the exported functions the page's scripts call), with its memory
// flat: each conversion's run takes its surface and its files with it, refused
// or not, so that nothing of one picture is left for the next and the same
// picture gives the same track however many came before it.
// Needs the core built (scripts/web.sh); tests/web/run.sh brings it.
// VT_CORE names another build of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const core = process.env.VT_CORE || path.join(root, 'build-web/core/vt_page.js');
const { chromium } = await import(path.join(root, 'web/node_modules/playwright-core/index.mjs'));

let browser;

// The system's chromium, headless as playwright starts it.
before(async () => {
  const executablePath = execFileSync('/bin/sh', ['-c', 'command -v chromium']).toString().trim();
  browser = await chromium.launch({ executablePath });
});

after(async () => {
  await browser?.close();
});

// A 24-bit BMP of a track of any size: a light road in a rectangular ring
// between a dark border and a dark middle, the bottom-left pixel dark.
function ringBmp(width, height) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const bytes = Buffer.alloc(54 + stride * height, 0);
  bytes.write('BM', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  bytes.writeUInt32LE(stride * height, 34);
  const inBand = (at, side, from, to) => at >= side * from && at < side * to;
  for (let row = 0; row < height; row += 1) {
    const road = Buffer.alloc(width * 3, 0x00);
    for (let x = 0; x < width; x += 1) {
      const onRoad = inBand(x, width, 0.1, 0.9) && inBand(row, height, 0.1, 0.9) &&
        !(inBand(x, width, 0.3, 0.7) && inBand(row, height, 0.3, 0.7));
      road.fill(onRoad ? 0xff : 0x00, x * 3, x * 3 + 3);
    }
    road.copy(bytes, 54 + row * stride);
  }
  return bytes;
}

// The nine points, as shares of the room the pointer's square leaves: the
// segments' ends in turn, then the start, all on the road.
const kPoints = [[0.2, 0.5], [0.05, 0.5], [0.5, 0.2], [0.5, 0.05], [0.8, 0.5], [0.95, 0.5],
  [0.5, 0.8], [0.5, 0.95], [0.2, 0.3]];

function positionsFor(width, height) {
  return kPoints.flatMap(([fx, fy]) => [Math.round((width - 8) * fx), Math.round((height - 8) * fy)]);
}

// The pictures taken in turn: sizes apart, a picture cut short (refused as it
// is read), one whose clear run is longer than a track holds (refused once it
// is on the surface), and a placement off the picture (refused as the track is
// made, after the picture was loaded).
function pictures() {
  const cut = ringBmp(300, 200);
  return [
    { name: 'small.bmp', bytes: ringBmp(160, 100), positions: positionsFor(160, 100) },
    { name: 'odd.bmp', bytes: ringBmp(333, 217), positions: positionsFor(333, 217) },
    { name: 'cut.bmp', bytes: cut.subarray(0, cut.length - 5000), refused: 'load' },
    { name: 'large.bmp', bytes: ringBmp(640, 480), positions: positionsFor(640, 480) },
    { name: 'blank.bmp', bytes: Buffer.from(ringBmp(512, 512)).fill(0xff, 54), refused: 'load' },
    { name: 'off.bmp', bytes: ringBmp(200, 120), positions: positionsFor(400, 240), refused: 'make' },
  ];
}

test('the core converts 100 pictures in a row with its memory flat, refusals among them', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto('about:blank');
  await page.addScriptTag({ content: readFileSync(core, 'utf8') });
  const given = pictures().map((p) => ({ ...p, bytes: Buffer.from(p.bytes).toString('base64') }));
  const result = await page.evaluate(async (list) => {
    const module = await createVtCore({ print: () => {}, printErr: () => {} });
    module._vt_page_start();
    const json = (at) => JSON.parse(module.UTF8ToString(at));
    const incoming = json(module._vt_page_incoming());
    const text = (value) => {
      const length = module.lengthBytesUTF8(value) + 1;
      const at = module._malloc(length);
      module.stringToUTF8(value, at, length);
      return at;
    };
    const decoded = list.map((p) => Uint8Array.from(atob(p.bytes), (c) => c.charCodeAt(0)));
    const samples = [];
    const tracks = [];
    const statuses = [];
    for (let i = 0; i < 100; i += 1) {
      const picture = list[i % list.length];
      module.FS.writeFile(incoming.path, decoded[i % list.length]);
      const name = text(picture.name);
      const loaded = json(module._vt_page_load_picture(name, 0));
      module._free(name);
      let made = null;
      if (loaded.status === 0) {
        const strings = ['ring', '3', '-90', 'a ring'].map(text);
        const at = module._malloc(picture.positions.length * 2);
        new Int16Array(module.HEAPU8.buffer, at, picture.positions.length).set(picture.positions);
        made = json(module._vt_page_make_track(...strings, at));
        module._free(at);
        strings.forEach((s) => module._free(s));
        if (made.status === 0) {
          const track = module._vt_page_track();
          tracks.push([i % list.length, Array.from(module.HEAPU8.subarray(track, track + made.length))]);
        }
      }
      statuses.push([loaded.status, made === null ? null : made.status]);
      samples.push(json(module._vt_page_memory()));
    }
    return { samples, tracks, statuses };
  }, given);

  // Each picture met the same answer every time it came round.
  const list = pictures();
  result.statuses.forEach(([loaded, made], i) => {
    const picture = list[i % list.length];
    assert.equal(loaded === 0, picture.refused !== 'load', `${picture.name}: loaded ${loaded}`);
    if (loaded === 0) {
      assert.equal(made === 0, picture.refused !== 'make', `${picture.name}: made ${made}`);
    }
  });
  // The same picture gives the same track, whatever came before it.
  const first = new Map();
  for (const [which, bytes] of result.tracks) {
    if (!first.has(which)) {
      first.set(which, bytes);
    }
    assert.deepEqual(bytes, first.get(which), `${list[which].name} gave another track later`);
  }
  assert.equal(first.size, 3);
  // After a round of every picture the heap no longer grows; after each
  // picture, what is in use in it (the page keeps the picture shown) and what
  // the in-memory files hold are as they were after the same picture in the
  // second round; and no file stays open.
  const samples = result.samples;
  const settled = list.length;
  assert.equal(samples[samples.length - 1].heap, samples[settled].heap, 'the wasm heap grew');
  for (let i = settled + list.length; i < samples.length; i += 1) {
    const [then, now] = [samples[settled + (i % list.length)], samples[i]];
    const name = list[i % list.length].name;
    assert.ok(now.inUse - then.inUse < 4096, `after ${name}: in use ${then.inUse} then ${now.inUse}`);
    assert.ok(now.fileBytes <= then.fileBytes, `after ${name}: file bytes ${then.fileBytes} then ${now.fileBytes}`);
  }
  for (const sample of samples) {
    assert.equal(sample.openFiles, samples[0].openFiles, 'a file of a run stayed open');
  }
  await context.close();
});
