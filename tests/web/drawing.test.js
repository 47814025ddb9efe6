// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing engine of the page's Draw mode, under node's test runner: each
// shape compared pixel by pixel with a computation of its own here, the
// bottom-left rule, undo and redo, the edges of the accepted sizes, and the
// time a pointer move and a fill take.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const D = require(path.join(__dirname, '../../web/drawing.js'));

const { WALL, ROAD } = D;

// ---- Helpers of the tests' own ------------------------------------------------

// A pixel read from the layout itself: rows of ceil(width / 8) bytes, the
// leftmost pixel in the most significant bit.
function bitOf(bitmap, x, y) {
  return (bitmap.bits[y * bitmap.stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// Road everywhere but the bottom-left pixel, which stays the wall's.
function roadBitmap(width, height) {
  const marked = new Uint8Array(width * height);
  marked[(height - 1) * width] = 1;
  return D.fromMarkedBytes(width, height, marked);
}

// A small deterministic generator, so that a failure repeats.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function picture(bitmap, x, y, expected) {
  const lines = [];
  for (let py = Math.max(0, y - 5); py <= Math.min(bitmap.height - 1, y + 5); py += 1) {
    let text = '';
    for (let px = Math.max(0, x - 16); px <= Math.min(bitmap.width - 1, x + 16); px += 1) {
      const got = bitOf(bitmap, px, py);
      const want = expected(px, py) ? 1 : 0;
      text += got === want ? (got ? '#' : '.') : got ? 'X' : 'o';
    }
    lines.push(text);
  }
  return lines.join('\n');
}

// Every pixel against expected(x, y): on the first difference, the pixels
// around it (# wall, . road, X a wall that should be road, o the opposite).
function assertPixels(bitmap, expected, label) {
  for (let y = 0; y < bitmap.height; y += 1) {
    for (let x = 0; x < bitmap.width; x += 1) {
      if (bitOf(bitmap, x, y) !== (expected(x, y) ? 1 : 0)) {
        assert.fail(`${label}: pixel (${x}, ${y}) is ${bitOf(bitmap, x, y) ? 'wall' : 'road'}\n${picture(bitmap, x, y, expected)}`);
      }
    }
  }
}

function assertSameBytes(actual, expected, label) {
  if (actual.length !== expected.length) {
    assert.fail(`${label}: ${actual.length} bytes, not ${expected.length}`);
  }
  for (let i = 0; i < actual.length; i += 1) {
    if (actual[i] !== expected[i]) {
      assert.fail(`${label}: byte ${i} is ${actual[i].toString(16)}, not ${expected[i].toString(16)}`);
    }
  }
}

// The pixels whose centres lie within radius of the polyline, found from
// squared distances alone (exact for the dyadic positions used here).
function nearPolyline(points, radius) {
  const r2 = radius * radius;
  const near = (cx, cy, a, b) => {
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const wx = cx - a.x;
    const wy = cy - a.y;
    const dot = wx * dx + wy * dy;
    const length2 = dx * dx + dy * dy;
    if (dot <= 0) {
      return wx * wx + wy * wy <= r2;
    }
    if (dot >= length2) {
      return (cx - b.x) ** 2 + (cy - b.y) ** 2 <= r2;
    }
    const cross = wx * dy - wy * dx;
    return cross * cross <= r2 * length2;
  };
  return (x, y) => {
    const cx = x + 0.5;
    const cy = y + 0.5;
    if (points.length === 1) {
      return near(cx, cy, points[0], points[0]);
    }
    for (let i = 1; i < points.length; i += 1) {
      if (near(cx, cy, points[i - 1], points[i])) {
        return true;
      }
    }
    return false;
  };
}

// A filled ellipse in a box, pixel by pixel: the centre inside the ellipse
// that touches the box's sides, or on the middle row(s) or column(s).
// u and v are offsets from the box's centre in half pixels.
function inEllipse(box) {
  const w = box.right - box.left + 1;
  const h = box.bottom - box.top + 1;
  return (x, y) => {
    if (x < box.left || x > box.right || y < box.top || y > box.bottom) {
      return false;
    }
    const u = 2 * (x - box.left) + 1 - w;
    const v = 2 * (y - box.top) + 1 - h;
    return u * u * h * h + v * v * w * w <= w * w * h * h || Math.abs(u) <= 1 || Math.abs(v) <= 1;
  };
}

function inBox(box) {
  return (x, y) => x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// An outline brush wide: the shape's pixels that have a pixel outside it
// within the brush (a disc of that radius).
function outlineOf(shape, brush) {
  return (x, y) => {
    if (!shape(x, y)) {
      return false;
    }
    for (let dy = -brush; dy <= brush; dy += 1) {
      for (let dx = -brush; dx <= brush; dx += 1) {
        if (dx * dx + dy * dy <= brush * brush && !shape(x + dx, y + dy)) {
          return true;
        }
      }
    }
    return false;
  };
}

// What a wall shape painted on roadBitmap gives: the shape, and the bottom-left wall.
function onRoad(bitmap, shape) {
  return (x, y) => (x === 0 && y === bitmap.height - 1) || shape(x, y);
}

// The 4-connected region of (x, y)'s colour, found by a plain search.
function regionOf(bitmap, x, y) {
  const colour = bitOf(bitmap, x, y);
  const seen = new Uint8Array(bitmap.width * bitmap.height);
  const queue = [x, y];
  seen[y * bitmap.width + x] = 1;
  while (queue.length > 0) {
    const qy = queue.pop();
    const qx = queue.pop();
    for (const [nx, ny] of [[qx - 1, qy], [qx + 1, qy], [qx, qy - 1], [qx, qy + 1]]) {
      if (nx >= 0 && ny >= 0 && nx < bitmap.width && ny < bitmap.height && !seen[ny * bitmap.width + nx] && bitOf(bitmap, nx, ny) === colour) {
        seen[ny * bitmap.width + nx] = 1;
        queue.push(nx, ny);
      }
    }
  }
  return (px, py) => seen[py * bitmap.width + px] === 1;
}

// The pixels that differ between two bitmaps' bytes, as a rectangle.
function differenceBox(a, b) {
  let box = null;
  for (let y = 0; y < a.height; y += 1) {
    for (let x = 0; x < a.width; x += 1) {
      if (bitOf(a, x, y) !== bitOf(b, x, y)) {
        box = box ?? { left: x, top: y, right: x, bottom: y };
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
    }
  }
  return box;
}

function assertAreaHolds(area, box, label) {
  assert.ok(area, `${label}: an area is given`);
  assert.ok(
    area.x <= box.left && area.y <= box.top && area.x + area.width > box.right && area.y + area.height > box.bottom,
    `${label}: the area ${JSON.stringify(area)} holds the changes ${JSON.stringify(box)}`,
  );
}

const centre = (x, y) => ({ x: x + 0.5, y: y + 0.5 });

// ---- The bitmap ---------------------------------------------------------------

test('a new drawing is all wall, in rows of width / 8 bytes', () => {
  for (const [width, height] of [[8, 8], [160, 100], [240, 128], [32760, 8], [8, 32767]]) {
    const bitmap = D.createBitmap(width, height);
    assert.equal(bitmap.stride, width / 8);
    assert.equal(bitmap.bits.length, (width / 8) * height);
    assert.ok(bitmap.bits.every((byte) => byte === 0xff), `${width} x ${height} is all wall`);
  }
});

test('sizes outside what the programs accept are refused, with the reason', () => {
  const cases = [
    [7, 8, /8 to 32760 pixels wide, not 7/],
    [32768, 8, /wide, not 32768/],
    [8, 7, /8 to 32767 pixels high, not 7/],
    [8, 32768, /high, not 32768/],
    [12, 8, /multiple of 8, not 12/],
    [8.5, 8, /wide, not 8.5/],
    ['16', 8, /wide, not "16"/],
  ];
  for (const [width, height, message] of cases) {
    assert.throws(() => D.createBitmap(width, height), message, `${width} x ${height}`);
  }
});

test("the core's marked pixels become the same bitmap as one byte a pixel and as packed rows", () => {
  const next = random(7);
  for (const width of [8, 13, 21, 64, 67]) {
    const height = 9;
    const marked = Uint8Array.from({ length: width * height }, () => (next() < 0.5 ? 0 : 1 + Math.floor(next() * 255)));
    const bitmap = D.fromMarkedBytes(width, height, marked);
    assert.equal(bitmap.stride, Math.ceil(width / 8));
    assertPixels(bitmap, (x, y) => marked[y * width + x] !== 0, `one byte a pixel, ${width} wide`);
    // Packed rows with 3 spare bytes a row and the padding bits set: only the pixels count.
    const rowBytes = bitmap.stride + 3;
    const rows = new Uint8Array(rowBytes * height).fill(0xff);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (!marked[y * width + x]) {
          rows[y * rowBytes + (x >> 3)] &= ~(0x80 >> (x & 7));
        }
      }
    }
    const packed = D.fromPackedRows(width, height, rows, rowBytes);
    assertSameBytes(packed.bits, bitmap.bits, `packed rows, ${width} wide`);
    // The bits past the width are 0, as a 1-bit PNG's are.
    const spare = (8 - (width % 8)) % 8;
    for (let y = 0; y < height; y += 1) {
      assert.equal(packed.bits[y * packed.stride + packed.stride - 1] & ((1 << spare) - 1), 0, `row ${y}'s padding`);
    }
  }
  assert.throws(() => D.fromMarkedBytes(16, 8, new Uint8Array(100)), /has 128 marked-pixel bytes, not 100/);
  assert.throws(() => D.fromPackedRows(16, 8, new Uint8Array(15)), /need 16 bytes, not 15/);
  assert.throws(() => D.fromPackedRows(16, 8, new Uint8Array(64), 1), /at least 2 bytes/);
});

test('pixels are read and set where the layout puts them; a copy stands apart', () => {
  const bitmap = roadBitmap(24, 10);
  D.setPixel(bitmap, 9, 3, WALL);
  assert.equal(bitmap.bits[3 * 3 + 1], 0x40, 'x 9 is the second bit of the second byte');
  assert.equal(D.getPixel(bitmap, 9, 3), WALL);
  assert.equal(D.pick(bitmap, { x: 9.99, y: 3.01 }), WALL);
  assert.equal(D.pick(bitmap, { x: 10, y: 3 }), ROAD);
  assert.equal(D.pick(bitmap, { x: -0.5, y: 3 }), null, 'off the drawing there is no colour');
  const copy = D.copyBitmap(bitmap);
  D.setPixel(bitmap, 9, 3, ROAD);
  assert.equal(D.getPixel(copy, 9, 3), WALL);
  assert.throws(() => D.getPixel(bitmap, 24, 0), /\(24, 0\) is not a pixel of a 24 x 10 drawing/);
  assert.throws(() => D.setPixel(bitmap, 0, 0, 2), /WALL \(1\) or ROAD \(0\), not 2/);
});

test('a stored bitmap comes back whole through a structured clone, and a damaged one is refused', () => {
  const bitmap = roadBitmap(40, 16);
  D.pen(bitmap, { points: [centre(3, 3), centre(30, 12)], brush: 3, colour: WALL });
  const back = D.restoreBitmap(structuredClone(bitmap));
  assertSameBytes(back.bits, bitmap.bits, 'restored');
  const cases = [
    [null, /a stored drawing is an object/],
    [{ ...bitmap, width: 41 }, /rows are not 6 bytes/],
    [{ ...bitmap, bits: bitmap.bits.slice(1) }, /damaged/],
    [{ ...bitmap, bits: Array.from(bitmap.bits) }, /damaged/],
    [{ ...bitmap, height: 4 }, /8 to 32767 pixels high, not 4/],
  ];
  for (const [stored, message] of cases) {
    assert.throws(() => D.restoreBitmap(stored), message);
  }
});

// ---- The pen --------------------------------------------------------------------

test('a pen disc is exactly the pixels whose centres lie within brush / 2', () => {
  const positions = [
    { x: 40.5, y: 40.5 }, // a pixel's centre
    { x: 40, y: 40 }, // a corner
    { x: 40.25, y: 39.75 },
    { x: 40.5, y: 40 },
  ];
  for (const brush of [1, 2, 3, 4, 5, 8, 17, 33, 64]) {
    for (const at of positions) {
      const bitmap = roadBitmap(96, 96);
      const result = D.pen(bitmap, { points: [at], brush, colour: WALL });
      const within = nearPolyline([at], brush / 2);
      // A 1-pixel brush marks the pixel under the pointer even on its corner.
      const under = (x, y) => brush === 1 && x === Math.floor(at.x) && y === Math.floor(at.y);
      const expected = onRoad(bitmap, (x, y) => within(x, y) || under(x, y));
      assertPixels(bitmap, expected, `brush ${brush} at ${at.x}, ${at.y}`);
      assert.equal(result.changed, true);
      assert.equal(result.keptBottomLeft, false);
    }
  }
});

test('a pen stroke paints every pixel within brush / 2 of its polyline, ends included', () => {
  const paths = [
    [{ x: 10.25, y: 12.5 }, { x: 70.75, y: 30.25 }],
    [{ x: 20, y: 60 }, { x: 20, y: 60 }, { x: 50.5, y: 10.5 }, { x: 80.25, y: 62.75 }],
    [{ x: 30.5, y: 30.5 }, { x: 60.5, y: 30.5 }, { x: 31.5, y: 34.5 }], // a sharp turn back
    [{ x: 5.5, y: 5.5 }, { x: 90.5, y: 90.5 }], // 45 degrees
  ];
  for (const brush of [1, 2, 7, 16, 64]) {
    for (const points of paths) {
      const bitmap = roadBitmap(96, 96);
      D.pen(bitmap, { points, brush, colour: WALL });
      const within = nearPolyline(points, brush / 2);
      const under = (x, y) => brush === 1 && points.some((p) => x === Math.floor(p.x) && y === Math.floor(p.y));
      assertPixels(bitmap, onRoad(bitmap, (x, y) => within(x, y) || under(x, y)), `brush ${brush} along ${JSON.stringify(points)}`);
    }
  }
});

test('a stroke of many moves is the pen along the whole path, and each move says what it changed', () => {
  const next = random(11);
  const points = Array.from({ length: 40 }, () => ({ x: Math.round(next() * 400) / 4, y: Math.round(next() * 320) / 4 }));
  const whole = roadBitmap(104, 80);
  D.pen(whole, { points, brush: 6, colour: WALL });
  const moved = roadBitmap(104, 80);
  D.pen(moved, { points: [points[0]], brush: 6, colour: WALL });
  for (let i = 1; i < points.length; i += 1) {
    const before = D.copyBitmap(moved);
    const result = D.pen(moved, { points: [points[i - 1], points[i]], brush: 6, colour: WALL });
    const changes = differenceBox(before, moved);
    assert.equal(result.changed, changes !== null, `move ${i}`);
    if (changes) {
      assertAreaHolds(result.area, changes, `move ${i}`);
    } else {
      assert.equal(result.area, null);
    }
  }
  assertSameBytes(moved.bits, whole.bits, 'moves one by one');
});

test('bad pen input is refused with the reason, and nothing is painted', () => {
  const bitmap = D.createBitmap(16, 16);
  const cases = [
    [{ points: [{ x: 1, y: 1 }], brush: 0, colour: ROAD }, /a brush is 1 to 64 pixels, not 0/],
    [{ points: [{ x: 1, y: 1 }], brush: 65, colour: ROAD }, /not 65/],
    [{ points: [{ x: 1, y: 1 }], brush: 2.5, colour: ROAD }, /not 2.5/],
    [{ points: [], brush: 2, colour: ROAD }, /one position or more/],
    [{ points: [{ x: 1, y: 1 }, { x: NaN, y: 1 }], brush: 2, colour: ROAD }, /position 1 is not a position/],
    [{ points: [{ x: 1, y: 2 ** 25 }], brush: 2, colour: ROAD }, /position 0 is not a position/],
    [{ points: [{ x: 1, y: 1 }], brush: 2, colour: 'road' }, /WALL \(1\) or ROAD \(0\), not "road"/],
  ];
  for (const [args, message] of cases) {
    assert.throws(() => D.pen(bitmap, args), message);
  }
  assert.ok(bitmap.bits.every((byte) => byte === 0xff));
});

// ---- Lines ----------------------------------------------------------------------

test('a 1-pixel line on an axis or at 45 degrees is exactly the pixels between its ends', () => {
  const cases = [
    // from, to (pixels)
    [[5, 9], [60, 9]],
    [[60, 9], [5, 9]],
    [[12, 3], [12, 70]],
    [[12, 70], [12, 3]],
    [[4, 4], [70, 70]],
    [[70, 70], [4, 4]],
    [[10, 60], [60, 10]],
    [[60, 10], [10, 60]],
    [[33, 33], [33, 33]],
  ];
  for (const [[x0, y0], [x1, y1]] of cases) {
    const bitmap = roadBitmap(80, 80);
    D.line(bitmap, { from: centre(x0, y0), to: centre(x1, y1), brush: 1, colour: WALL });
    const steps = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0));
    const on = new Set();
    for (let i = 0; i <= steps; i += 1) {
      on.add(`${x0 + (steps && (i * (x1 - x0)) / steps)},${y0 + (steps && (i * (y1 - y0)) / steps)}`);
    }
    assertPixels(bitmap, onRoad(bitmap, (x, y) => on.has(`${x},${y}`)), `${x0},${y0} to ${x1},${y1}`);
  }
});

test('a 1-pixel line at any slope: one pixel a step, the nearest to the line, the same both ways', () => {
  const next = random(5);
  const [w, h] = [80, 64];
  for (let n = 0; n < 200; n += 1) {
    const a = { x: Math.floor(next() * (w + 10)) - 5, y: Math.floor(next() * (h + 10)) - 5 };
    const b = { x: Math.floor(next() * (w + 10)) - 5, y: Math.floor(next() * (h + 10)) - 5 };
    const forth = roadBitmap(w, h);
    D.line(forth, { from: a, to: b, brush: 1, colour: WALL });
    const back = roadBitmap(w, h);
    D.line(back, { from: b, to: a, brush: 1, colour: WALL });
    const label = `${JSON.stringify(a)} to ${JSON.stringify(b)}`;
    assertSameBytes(back.bits, forth.bits, `${label} and back`);
    // Each step along the longer axis holds one pixel, within half a pixel
    // of the exact line; none lies beyond the ends.
    const wide = Math.abs(b.x - a.x) >= Math.abs(b.y - a.y);
    const [major, minor] = wide ? ['x', 'y'] : ['y', 'x'];
    const [majorSize, minorSize] = wide ? [w, h] : [h, w];
    const low = Math.min(a[major], b[major]);
    const high = Math.max(a[major], b[major]);
    for (let t = 0; t < majorSize; t += 1) {
      const found = [];
      for (let m = 0; m < minorSize; m += 1) {
        const [x, y] = wide ? [t, m] : [m, t];
        if (bitOf(forth, x, y) === WALL && !(x === 0 && y === h - 1)) {
          found.push(m);
        }
      }
      if (t < low || t > high) {
        assert.deepEqual(found, [], `${label}: nothing at ${major} ${t}, beyond the ends`);
        continue;
      }
      const exact = a[major] === b[major] ? a[minor] : a[minor] + ((t - a[major]) * (b[minor] - a[minor])) / (b[major] - a[major]);
      const nearest = [Math.floor(exact), Math.ceil(exact)].filter((m) => Math.abs(m - exact) <= 0.5);
      const seen = nearest.filter((m) => m >= 0 && m < minorSize && !(wide ? t === 0 && m === h - 1 : m === 0 && t === h - 1));
      assert.ok(found.length <= 1, `${label}: one pixel at ${major} ${t}, not ${found}`);
      if (found.length === 1) {
        assert.ok(nearest.includes(found[0]), `${label}: at ${major} ${t} pixel ${found[0]} is nearest ${exact}`);
      } else {
        // Its pixel is off the drawing, or the bottom-left one.
        assert.ok(seen.length < nearest.length, `${label}: a pixel at ${major} ${t}`);
      }
    }
  }
});

test('a line of a wider brush is the round brush along it, brush pixels across', () => {
  const cases = [
    // from, to (pixels), brush
    [[10, 20], [60, 20], 2],
    [[10, 20], [60, 20], 3],
    [[30, 5], [30, 70], 4],
    [[8, 8], [70, 50], 5],
    [[70, 12], [12, 64], 8],
    [[40, 40], [40, 40], 9],
    [[5, 70], [75, 3], 64],
  ];
  for (const [[x0, y0], [x1, y1], brush] of cases) {
    const bitmap = roadBitmap(80, 80);
    D.line(bitmap, { from: centre(x0, y0), to: centre(x1, y1), brush, colour: WALL });
    // An odd brush is centred on the pixels, an even one on their top-left corners.
    const shift = brush % 2 === 1 ? 0.5 : 0;
    const path = [{ x: x0 + shift, y: y0 + shift }, { x: x1 + shift, y: y1 + shift }];
    assertPixels(bitmap, onRoad(bitmap, nearPolyline(path, brush / 2)), `brush ${brush}, ${x0},${y0} to ${x1},${y1}`);
    assert.equal(bitOf(bitmap, x0, y0) & bitOf(bitmap, x1, y1), 1, 'both ends are painted');
  }
  // Across an axis line, exactly brush pixels.
  for (const brush of [2, 3, 4, 7, 10]) {
    const bitmap = roadBitmap(64, 64);
    D.line(bitmap, { from: { x: 10, y: 30 }, to: { x: 50, y: 30 }, brush, colour: WALL });
    let across = 0;
    for (let y = 0; y < 64; y += 1) {
      across += bitOf(bitmap, 30, y);
    }
    assert.equal(across, brush, `brush ${brush}`);
  }
});

// ---- Rectangles and ellipses ------------------------------------------------------

test('a rectangle is exactly its pixels, filled or outlined brush pixels wide', () => {
  const cases = [
    // press, release (pixels), brush (null: filled)
    [[5, 7], [40, 30], null],
    [[40, 30], [5, 7], null],
    [[12, 12], [12, 12], null],
    [[5, 7], [40, 30], 1],
    [[40, 7], [5, 30], 3],
    [[10, 10], [14, 50], 3], // narrower than two brushes: filled
    [[0, 0], [47, 47], 8],
  ];
  for (const [[x0, y0], [x1, y1], brush] of cases) {
    const filled = brush === null;
    const bitmap = roadBitmap(48, 48);
    const result = D.rectangle(bitmap, { from: centre(x0, y0), to: centre(x1, y1), brush: brush ?? undefined, filled, colour: WALL });
    const box = { left: Math.min(x0, x1), top: Math.min(y0, y1), right: Math.max(x0, x1), bottom: Math.max(y0, y1) };
    const inside = inBox(box);
    const expected = filled ? inside : (x, y) =>
      inside(x, y) && (x < box.left + brush || x > box.right - brush || y < box.top + brush || y > box.bottom - brush);
    assertPixels(bitmap, onRoad(bitmap, expected), `${x0},${y0} to ${x1},${y1}, brush ${brush}`);
    const bottom = Math.min(box.bottom, 47);
    assert.deepEqual(result.area, { x: box.left, y: box.top, width: box.right - box.left + 1, height: bottom - box.top + 1 });
  }
});

test('an ellipse is its pixels pixel by pixel, symmetric, touching its box on every side', () => {
  const sizes = [[1, 1], [1, 9], [9, 1], [2, 2], [2, 8], [8, 2], [3, 3], [4, 7], [10, 10], [11, 11], [33, 17], [17, 40], [60, 4], [4, 60], [61, 45]];
  for (const [w, h] of sizes) {
    for (const brush of [null, 1, 2, 5]) {
      const box = { left: 3, top: 2, right: 3 + w - 1, bottom: 2 + h - 1 };
      const bitmap = roadBitmap(70, 66);
      D.ellipse(bitmap, { from: { x: box.right, y: box.top }, to: { x: box.left, y: box.bottom }, brush: brush ?? undefined, filled: brush === null, colour: WALL });
      const shape = inEllipse(box);
      const expected = brush === null ? shape : outlineOf(shape, brush);
      assertPixels(bitmap, onRoad(bitmap, expected), `${w} x ${h}, brush ${brush}`);
      for (let y = box.top; y <= box.bottom; y += 1) {
        for (let x = box.left; x <= box.right; x += 1) {
          const mirrorX = box.left + box.right - x;
          const mirrorY = box.top + box.bottom - y;
          assert.equal(bitOf(bitmap, x, y), bitOf(bitmap, mirrorX, y), `${w} x ${h}: (${x}, ${y}) mirrored across`);
          assert.equal(bitOf(bitmap, x, y), bitOf(bitmap, x, mirrorY), `${w} x ${h}: (${x}, ${y}) mirrored down`);
        }
      }
      const touches = (fixed, along, vertical) =>
        Array.from({ length: along[1] - along[0] + 1 }, (_, i) => (vertical ? bitOf(bitmap, fixed, along[0] + i) : bitOf(bitmap, along[0] + i, fixed))).includes(1);
      assert.ok(touches(box.top, [box.left, box.right], false) && touches(box.bottom, [box.left, box.right], false), `${w} x ${h} reaches top and bottom`);
      assert.ok(touches(box.left, [box.top, box.bottom], true) && touches(box.right, [box.top, box.bottom], true), `${w} x ${h} reaches left and right`);
    }
  }
});

test("an ellipse's outline is closed: the road inside it stays inside", () => {
  const next = random(3);
  for (let n = 0; n < 60; n += 1) {
    const w = 3 + Math.floor(next() * 120);
    const h = 3 + Math.floor(next() * 90);
    const brush = 1 + Math.floor(next() * 3);
    const bitmap = roadBitmap(136, 104);
    const box = { left: 6, top: 6, right: 6 + w - 1, bottom: 6 + h - 1 };
    D.ellipse(bitmap, { from: { x: box.left, y: box.top }, to: { x: box.right, y: box.bottom }, brush, filled: false, colour: WALL });
    const cx = (box.left + box.right) >> 1;
    const cy = (box.top + box.bottom) >> 1;
    if (bitOf(bitmap, cx, cy) === WALL) {
      continue; // too small to have road inside
    }
    const inside = regionOf(bitmap, cx, cy);
    const outline = inEllipse(box);
    for (let y = 0; y < bitmap.height; y += 1) {
      for (let x = 0; x < bitmap.width; x += 1) {
        if (inside(x, y)) {
          assert.ok(outline(x, y), `${w} x ${h}, brush ${brush}: road at (${x}, ${y}) inside joins the outside`);
        }
      }
    }
  }
});

// ---- Flood fill ------------------------------------------------------------------------

test('a fill is exactly the 4-connected region of the pressed colour, on any width', () => {
  const next = random(21);
  for (const [width, height] of [[8, 8], [13, 11], [64, 20], [67, 33], [130, 9]]) {
    for (let n = 0; n < 12; n += 1) {
      const density = 0.3 + next() * 0.4;
      const marked = Uint8Array.from({ length: width * height }, () => (next() < density ? 1 : 0));
      marked[(height - 1) * width] = 1;
      const bitmap = D.fromMarkedBytes(width, height, marked);
      const at = { x: Math.floor(next() * width), y: Math.floor(next() * height) };
      const was = bitOf(bitmap, at.x, at.y);
      const region = regionOf(bitmap, at.x, at.y);
      const colour = 1 - was;
      const before = D.copyBitmap(bitmap);
      const result = D.fill(bitmap, { at: centre(at.x, at.y), colour });
      const corner = (x, y) => x === 0 && y === height - 1;
      const expected = (x, y) => (corner(x, y) ? 1 : region(x, y) ? colour : bitOf(before, x, y));
      assertPixels(bitmap, expected, `${width} x ${height}, fill ${JSON.stringify(at)} with ${colour}`);
      assert.equal(result.keptBottomLeft, colour === ROAD && region(0, height - 1));
      const changes = differenceBox(before, bitmap);
      assert.equal(result.changed, changes !== null);
      if (changes) {
        assertAreaHolds(result.area, changes, 'fill');
      }
    }
  }
});

test('a fill inside a drawn loop stays inside; through a one-pixel gap it fills the outside too', () => {
  const loops = [
    // a rectangle's outline, and a diamond of 45-degree lines whose pixels touch only by corners
    (bitmap) => D.rectangle(bitmap, { from: { x: 10, y: 10 }, to: { x: 50, y: 40 }, brush: 1, filled: false, colour: WALL }),
    (bitmap) => {
      const corners = [[30, 5], [55, 30], [30, 55], [5, 30], [30, 5]];
      for (let i = 1; i < corners.length; i += 1) {
        const [x0, y0] = corners[i - 1];
        const [x1, y1] = corners[i];
        D.line(bitmap, { from: { x: x0, y: y0 }, to: { x: x1, y: y1 }, brush: 1, colour: WALL });
      }
    },
  ];
  for (const [n, draw] of loops.entries()) {
    const bitmap = roadBitmap(64, 64);
    draw(bitmap);
    const loop = D.copyBitmap(bitmap);
    const inside = regionOf(loop, 30, 30);
    assert.equal(inside(0, 0), false, `loop ${n} is closed`);
    D.fill(bitmap, { at: { x: 30, y: 30 }, colour: WALL });
    assertPixels(bitmap, (x, y) => bitOf(loop, x, y) === WALL || inside(x, y), `loop ${n} filled`);
    // One pixel of the loop taken away: the fill runs out and covers all the road.
    const leaky = D.copyBitmap(loop);
    D.setPixel(leaky, n === 0 ? 30 : 30, n === 0 ? 10 : 5, ROAD);
    D.fill(leaky, { at: { x: 30, y: 30 }, colour: WALL });
    assert.ok(leaky.bits.every((byte) => byte === 0xff), `loop ${n} with a gap: everything is wall`);
  }
});

test('a fill of the colour already there, or off the drawing, changes nothing', () => {
  const bitmap = D.createBitmap(16, 16);
  assert.deepEqual(D.fill(bitmap, { at: { x: 3, y: 3 }, colour: WALL }), { changed: false, keptBottomLeft: false, area: null });
  assert.deepEqual(D.fill(bitmap, { at: { x: -1, y: 3 }, colour: ROAD }), { changed: false, keptBottomLeft: false, area: null });
  assert.ok(bitmap.bits.every((byte) => byte === 0xff));
  assert.throws(() => D.fill(bitmap, { at: { x: Infinity, y: 0 }, colour: ROAD }), /fill's pixel is not a position/);
});

// ---- The bottom-left pixel ------------------------------------------------------------

test('no tool paints the bottom-left pixel road, and each says so when it would have', () => {
  const w = 32;
  const h = 24;
  const corner = { x: 0.5, y: h - 0.5 };
  const far = { x: 20.5, y: 5.5 };
  const tools = [
    ['pen', (b, colour, at) => D.pen(b, { points: [at], brush: 5, colour })],
    ['pen of 1 pixel', (b, colour, at) => D.pen(b, { points: [at, { x: at.x + 4, y: at.y }], brush: 1, colour })],
    ['line', (b, colour, at) => D.line(b, { from: at, to: { x: 10, y: 10 }, brush: 1, colour })],
    ['thick line', (b, colour, at) => D.line(b, { from: at, to: { x: 10, y: 10 }, brush: 6, colour })],
    ['rectangle', (b, colour, at) => D.rectangle(b, { from: at, to: { x: 12, y: 12 }, brush: 2, filled: false, colour })],
    ['filled rectangle', (b, colour, at) => D.rectangle(b, { from: at, to: { x: 12, y: 12 }, filled: true, colour })],
    // Its middle row on the bottom row, from the bottom-left pixel on.
    ['ellipse', (b, colour, at) => D.ellipse(b, { from: { x: at.x, y: at.y - 10 }, to: { x: at.x + 20, y: at.y + 10 }, brush: 3, filled: false, colour })],
    ['filled ellipse', (b, colour, at) => D.ellipse(b, { from: { x: at.x, y: at.y - 10 }, to: { x: at.x + 20, y: at.y + 10 }, filled: true, colour })],
    ['pixels', (b, colour, at) => D.paintPixels(b, { pixels: [Math.floor(at.x), Math.floor(at.y), 1, h - 1], colour })],
    ['fill', (b, colour, at) => D.fill(b, { at, colour })],
  ];
  for (const [name, paint] of tools) {
    const wall = D.createBitmap(w, h);
    const result = paint(wall, ROAD, corner);
    assert.equal(bitOf(wall, 0, h - 1), WALL, `${name}: the bottom-left pixel stays a wall`);
    assert.equal(result.keptBottomLeft, true, `${name} says it kept it`);
    assert.equal(result.changed, true);
    // Wall on it is no matter for the rule; the same stroke in wall on road
    // (the bottom-left pixel road too, against the rule) paints the same
    // pixels, the bottom-left one included.
    const road = D.fromMarkedBytes(w, h, new Uint8Array(w * h));
    assert.equal(paint(road, WALL, corner).keptBottomLeft, false, `${name} painting wall`);
    assert.equal(bitOf(road, 0, h - 1), WALL, `${name} may paint it wall`);
    assertPixels(wall, (x, y) => (x === 0 && y === h - 1) || bitOf(road, x, y) === ROAD, `${name} paints all the rest`);
    // Road elsewhere is no matter either: here a road row above the bottom
    // one keeps even a fill away from it.
    const apart = D.createBitmap(w, h);
    D.rectangle(apart, { from: { x: 0, y: h - 2 }, to: { x: w - 1, y: h - 2 }, filled: true, colour: ROAD });
    const elsewhere = paint(apart, ROAD, far);
    assert.equal(elsewhere.changed && !elsewhere.keptBottomLeft, true, `${name} far from it`);
  }
});

test('a fill of the wall around the bottom-left pixel goes on through it, and leaves it a wall', () => {
  // Two arms of wall, along the bottom row and up the left column, meet only
  // at the bottom-left pixel.
  const w = 16;
  const h = 16;
  const bitmap = roadBitmap(w, h);
  D.rectangle(bitmap, { from: { x: 0, y: h - 1 }, to: { x: 12, y: h - 1 }, filled: true, colour: WALL });
  D.rectangle(bitmap, { from: { x: 0, y: 3 }, to: { x: 0, y: h - 1 }, filled: true, colour: WALL });
  const result = D.fill(bitmap, { at: { x: 12, y: h - 1 }, colour: ROAD });
  assert.equal(result.keptBottomLeft, true);
  assertPixels(bitmap, (x, y) => x === 0 && y === h - 1, 'both arms are road');
  // A region of the bottom-left pixel alone: nothing changes.
  const alone = roadBitmap(w, h);
  assert.deepEqual(D.fill(alone, { at: { x: 0, y: h - 1 }, colour: ROAD }), { changed: false, keptBottomLeft: true, area: null });
});

// ---- Clipping --------------------------------------------------------------------------

test('every tool is cut at every edge of the drawing, as its shape would be on a larger one', () => {
  const w = 40;
  const h = 32;
  // Positions past each edge, and each corner; ones far away too.
  const places = [
    [-6.5, 15.5], [w + 5.5, 15.5], [20.5, -7.5], [20.5, h + 6.5], [-3, -3], [w + 2, h + 2], [-1e6, 16.5], [1e6, -1e6],
  ];
  for (const [px, py] of places) {
    const at = { x: px, y: py };
    const inner = { x: 20.5, y: 15.5 };
    const pixel = { x: Math.floor(px), y: Math.floor(py) };
    const shapes = [
      ['pen', (b) => D.pen(b, { points: [inner, at], brush: 9, colour: WALL }), nearPolyline([inner, at], 4.5)],
      ['disc', (b) => D.pen(b, { points: [at], brush: 20, colour: WALL }), nearPolyline([at], 10)],
      ['thick line', (b) => D.line(b, { from: inner, to: at, brush: 7, colour: WALL }), nearPolyline([{ x: 20.5, y: 15.5 }, { x: pixel.x + 0.5, y: pixel.y + 0.5 }], 3.5)],
      ['rectangle', (b) => D.rectangle(b, { from: inner, to: at, brush: 2, filled: false, colour: WALL }), (() => {
        const box = { left: Math.min(20, pixel.x), top: Math.min(15, pixel.y), right: Math.max(20, pixel.x), bottom: Math.max(15, pixel.y) };
        return (x, y) => inBox(box)(x, y) && (x < box.left + 2 || x > box.right - 2 || y < box.top + 2 || y > box.bottom - 2);
      })()],
    ];
    if (Math.abs(px) < 1000 && Math.abs(py) < 1000) {
      // Ellipses are checked against the pixel formula where it is cheap.
      const box = { left: Math.min(20, pixel.x), top: Math.min(15, pixel.y), right: Math.max(20, pixel.x), bottom: Math.max(15, pixel.y) };
      shapes.push(['ellipse', (b) => D.ellipse(b, { from: inner, to: at, brush: 2, filled: false, colour: WALL }), outlineOf(inEllipse(box), 2)]);
      shapes.push(['filled ellipse', (b) => D.ellipse(b, { from: at, to: inner, filled: true, colour: WALL }), inEllipse(box)]);
    }
    for (const [name, paint, shape] of shapes) {
      const bitmap = roadBitmap(w, h);
      const result = paint(bitmap);
      assertPixels(bitmap, onRoad(bitmap, shape), `${name} to ${px}, ${py}`);
      if (result.area) {
        assert.ok(result.area.x >= 0 && result.area.y >= 0 && result.area.x + result.area.width <= w && result.area.y + result.area.height <= h, `${name}: the area lies on the drawing`);
      }
    }
  }
  // A 1-pixel line from far off the drawing into it: the part on it only.
  const bitmap = roadBitmap(w, h);
  D.line(bitmap, { from: { x: -1e6, y: 10 }, to: { x: 30, y: 10 }, brush: 1, colour: WALL });
  assertPixels(bitmap, onRoad(bitmap, (x, y) => y === 10 && x <= 30), 'a line from far away');
  // Shapes wholly off the drawing change nothing.
  for (const result of [
    D.pen(bitmap, { points: [{ x: -40, y: 5 }], brush: 64, colour: ROAD }),
    D.line(bitmap, { from: { x: -40, y: 5 }, to: { x: -2, y: 50 }, brush: 1, colour: ROAD }),
    D.rectangle(bitmap, { from: { x: w, y: 0 }, to: { x: w + 9, y: h }, filled: true, colour: ROAD }),
    D.ellipse(bitmap, { from: { x: 0, y: h }, to: { x: w, y: h + 30 }, filled: true, colour: ROAD }),
    D.paintPixels(bitmap, { pixels: [-1, 0, w, 0, 0, -1, 0, h], colour: ROAD }),
  ]) {
    assert.deepEqual(result, { changed: false, keptBottomLeft: false, area: null });
  }
});

// ---- Undo and redo ----------------------------------------------------------------------

// One random stroke of any tool: a pen stroke is several moves.
function randomStroke(next, bitmap, history) {
  const { width, height } = bitmap;
  const spot = () => ({ x: next() * (width + 20) - 10, y: next() * (height + 20) - 10 });
  const colour = next() < 0.5 ? WALL : ROAD;
  const brush = 1 + Math.floor(next() * next() * 20);
  const filled = next() < 0.4;
  const stroke = D.beginStroke(history, bitmap);
  const kind = Math.floor(next() * 6);
  if (kind === 0) {
    let last = spot();
    D.pen(bitmap, { points: [last], brush, colour }, stroke);
    for (let i = 0; i < 5; i += 1) {
      const to = { x: last.x + next() * 40 - 20, y: last.y + next() * 40 - 20 };
      D.pen(bitmap, { points: [last, to], brush, colour }, stroke);
      last = to;
    }
  } else if (kind === 1) {
    D.line(bitmap, { from: spot(), to: spot(), brush, colour }, stroke);
  } else if (kind === 2) {
    D.rectangle(bitmap, { from: spot(), to: spot(), brush, filled, colour }, stroke);
  } else if (kind === 3) {
    // A shape dragged: drawn again at each move from where the stroke began.
    for (let i = 0; i < 3; i += 1) {
      D.rewindStroke(stroke);
      D.ellipse(bitmap, { from: { x: 30, y: 20 }, to: spot(), brush, filled, colour }, stroke);
    }
  } else if (kind === 4) {
    D.fill(bitmap, { at: spot(), colour }, stroke);
  } else {
    D.paintPixels(bitmap, { pixels: [1, 1, 2, 2, 3, 3, Math.floor(next() * width), Math.floor(next() * height)], colour }, stroke);
  }
  return D.endStroke(stroke);
}

test('undo and redo give back the same bytes over many steps, and after a restore from the stored form', () => {
  const next = random(99);
  const bitmap = D.createBitmap(200, 136);
  D.fill(bitmap, { at: { x: 50, y: 50 }, colour: ROAD });
  const history = D.createHistory(bitmap);
  const states = [bitmap.bits.slice()];
  while (states.length <= 150) {
    const before = D.copyBitmap(bitmap);
    const { recorded, area } = randomStroke(next, bitmap, history);
    const changes = differenceBox(before, bitmap);
    assert.equal(recorded, changes !== null, 'a step exactly when a stroke changed something');
    if (recorded) {
      assertAreaHolds(area, changes, 'the step');
      states.push(bitmap.bits.slice());
    }
  }
  assert.equal(history.done, 150);
  // Back to the start, each step giving the bytes before it, and its area holding the change.
  for (let i = states.length - 1; i > 0; i -= 1) {
    const before = D.copyBitmap(bitmap);
    const area = D.undo(history, bitmap);
    assertSameBytes(bitmap.bits, states[i - 1], `undo to state ${i - 1}`);
    assertAreaHolds(area, differenceBox(before, bitmap), `undo to ${i - 1}`);
  }
  assert.equal(D.undo(history, bitmap), null, 'nothing more to undo');
  assert.equal(D.canUndo(history), false);
  for (let i = 1; i < 90; i += 1) {
    D.redo(history, bitmap);
    assertSameBytes(bitmap.bits, states[i], `redo to state ${i}`);
  }
  // Stored as IndexedDB stores it, then restored: undo and redo go on.
  const stored = structuredClone({ bitmap, history });
  const drawing = D.restoreBitmap(stored.bitmap);
  const restored = D.restoreHistory(stored.history, drawing);
  assertSameBytes(drawing.bits, states[89], 'the restored drawing');
  for (let i = 89; i < states.length - 1; i += 1) {
    D.redo(restored, drawing);
    assertSameBytes(drawing.bits, states[i + 1], `restored, redo to ${i + 1}`);
  }
  assert.equal(D.redo(restored, drawing), null, 'nothing more to redo');
  for (let i = states.length - 1; i > 0; i -= 1) {
    D.undo(restored, drawing);
    assertSameBytes(drawing.bits, states[i - 1], `restored, undo to ${i - 1}`);
  }
});

test('a stroke that changes nothing makes no step and keeps the redo; a new step drops it', () => {
  const bitmap = D.createBitmap(64, 64);
  const history = D.createHistory(bitmap);
  const paint = (colour, at) => {
    const stroke = D.beginStroke(history, bitmap);
    D.pen(bitmap, { points: [at], brush: 8, colour }, stroke);
    return D.endStroke(stroke);
  };
  assert.equal(paint(ROAD, { x: 20, y: 20 }).recorded, true);
  assert.equal(paint(ROAD, { x: 40, y: 40 }).recorded, true);
  const second = bitmap.bits.slice();
  D.undo(history, bitmap);
  assert.equal(D.canRedo(history), true);
  // Wall on wall, and a stroke rewound to nothing: no step, the redo stays.
  assert.deepEqual(paint(WALL, { x: 50, y: 10 }), { recorded: false, area: null });
  const stroke = D.beginStroke(history, bitmap);
  D.rectangle(bitmap, { from: { x: 1, y: 1 }, to: { x: 60, y: 60 }, filled: true, colour: ROAD }, stroke);
  assert.deepEqual(D.rewindStroke(stroke), { x: 0, y: 0, width: 64, height: 64 });
  assert.deepEqual(D.endStroke(stroke), { recorded: false, area: null });
  assert.equal(history.steps.length, 2);
  D.redo(history, bitmap);
  assertSameBytes(bitmap.bits, second, 'redo after the empty strokes');
  D.undo(history, bitmap);
  // A stroke that changes something drops the step that could be redone.
  assert.equal(paint(ROAD, { x: 10, y: 50 }).recorded, true);
  assert.equal(D.canRedo(history), false);
  assert.equal(history.steps.length, 2);
  assert.equal(D.redo(history, bitmap), null);
});

test('undo steps refuse what does not fit them, with the reason, and change nothing', () => {
  const bitmap = D.createBitmap(64, 64);
  const history = D.createHistory(bitmap);
  const stroke = D.beginStroke(history, bitmap);
  D.pen(bitmap, { points: [{ x: 20, y: 20 }], brush: 8, colour: ROAD }, stroke);
  assert.throws(() => D.beginStroke(history, bitmap), /a stroke is open already/);
  assert.throws(() => D.undo(history, bitmap), /a stroke is open: end it before undo/);
  assert.throws(() => D.pen(D.copyBitmap(bitmap), { points: [{ x: 1, y: 1 }], brush: 1, colour: ROAD }, stroke), /belongs to another drawing/);
  D.endStroke(stroke);
  assert.throws(() => D.pen(bitmap, { points: [{ x: 1, y: 1 }], brush: 1, colour: ROAD }, stroke), /this stroke has ended/);
  assert.throws(() => D.endStroke(stroke), /this stroke has ended/);
  assert.throws(() => D.undo(history, D.createBitmap(64, 72)), /64 x 64 drawing do not fit a 64 x 72 one/);
  // A drawing changed outside the steps: undo refuses rather than mixing states.
  D.setPixel(bitmap, 20, 20, WALL);
  const changed = bitmap.bits.slice();
  assert.throws(() => D.undo(history, bitmap), /does not match its undo steps/);
  assertSameBytes(bitmap.bits, changed, 'nothing written');
  D.setPixel(bitmap, 20, 20, ROAD);
  assert.ok(D.undo(history, bitmap));
  // Damaged stored steps.
  const good = structuredClone(history);
  const cases = [
    [null, /not an object with a list of steps/],
    [{ ...good, done: 2 }, /2 of 1 steps are done/],
    [{ ...good, width: 80 }, /80 x 64 drawing do not fit a 64 x 64 one/],
    [{ ...good, capBytes: 0 }, /memory cap is 0/],
    [{ ...good, steps: [{ ...good.steps[0], tiles: Int32Array.of(1, 0) }] }, /out of order/],
    [{ ...good, steps: [{ ...good.steps[0], tiles: Int32Array.of(7) }] }, /off the drawing/],
    [{ ...good, steps: [{ ...good.steps[0], tiles: [0] }] }, /names no tiles/],
    [{ ...good, steps: [{ ...good.steps[0], after: good.steps[0].after.slice(1) }] }, /do not hold 512 bytes/],
  ];
  for (const [stored, message] of cases) {
    assert.throws(() => D.restoreHistory(stored, bitmap), message);
  }
});

test('the undo steps stay within their memory cap, the oldest dropped first', () => {
  const bitmap = D.createBitmap(512, 512);
  const cap = 40000;
  const history = D.createHistory(bitmap, cap);
  const states = [bitmap.bits.slice()];
  // Each stroke a short road line on a row of its own: a few tiles a step.
  for (let i = 0; i < 60; i += 1) {
    const stroke = D.beginStroke(history, bitmap);
    const y = 4 + ((i * 37) % 248);
    D.pen(bitmap, { points: [{ x: 4, y }, { x: 4 + (i % 5) * 50, y }], brush: 3, colour: ROAD }, stroke);
    assert.equal(D.endStroke(stroke).recorded, true);
    states.push(bitmap.bits.slice());
    assert.ok(D.historyBytes(history) <= cap, `after stroke ${i}: ${D.historyBytes(history)} bytes`);
  }
  const kept = history.done;
  assert.ok(kept > 5 && kept < 60, `${kept} steps kept`);
  while (D.undo(history, bitmap)) {
    // back to the oldest step kept
  }
  assertSameBytes(bitmap.bits, states[60 - kept], 'the oldest state kept');
  // A step larger than the cap stays, alone: the last stroke can always be undone.
  D.redo(history, bitmap);
  const stroke = D.beginStroke(history, bitmap);
  D.rectangle(bitmap, { from: { x: 0, y: 0 }, to: { x: 511, y: 511 }, filled: true, colour: ROAD }, stroke);
  D.endStroke(stroke);
  assert.equal(history.steps.length, 1);
  assert.ok(D.historyBytes(history) > cap);
  D.undo(history, bitmap);
  assertSameBytes(bitmap.bits, states[61 - kept], 'the big step undone');
});

// ---- The edges of the accepted sizes -------------------------------------------------------

test('a 32760 x 8 and an 8 x 32767 drawing work with every tool, and undo to all wall', () => {
  for (const [w, h] of [[32760, 8], [8, 32767]]) {
    const bitmap = D.createBitmap(w, h);
    const history = D.createHistory(bitmap);
    const stroke = (paint) => {
      const s = D.beginStroke(history, bitmap);
      paint(s);
      return D.endStroke(s);
    };
    const label = `${w} x ${h}`;
    const corner = (x, y) => x === 0 && y === h - 1;
    const far = { x: w - 0.5, y: h - 0.5 };
    const near = { x: 0.5, y: 0.5 };
    // A filled rectangle of the whole drawing: all road but the bottom-left pixel.
    stroke((s) => D.rectangle(bitmap, { from: near, to: far, filled: true, colour: ROAD }, s));
    assertPixels(bitmap, corner, `${label} rectangle`);
    // A 1-pixel line from corner to corner: one pixel a step of the longer side.
    stroke((s) => D.line(bitmap, { from: near, to: far, brush: 1, colour: WALL }, s));
    assert.equal(bitOf(bitmap, 0, 0) & bitOf(bitmap, w - 1, h - 1), 1, `${label} line ends`);
    const wide = w > h;
    for (let t = 0; t < (wide ? w : h); t += 1) {
      let count = 0;
      for (let m = 0; m < (wide ? h : w); m += 1) {
        const [x, y] = wide ? [t, m] : [m, t];
        count += corner(x, y) ? 0 : bitOf(bitmap, x, y);
      }
      if (count !== 1) {
        assert.fail(`${label} line: ${count} pixels at ${t}`);
      }
    }
    // The line parts the road in two: a fill takes one part, then the other.
    const upper = wide ? { x: 30000, y: 0 } : { x: 7, y: 100 };
    const part = regionOf(bitmap, upper.x, upper.y);
    const line = D.copyBitmap(bitmap);
    stroke((s) => D.fill(bitmap, { at: upper, colour: WALL }, s));
    assertPixels(bitmap, (x, y) => bitOf(line, x, y) === WALL || part(x, y), `${label} fill of one side`);
    assert.ok(!part(0, h - 2), 'the line parts the road');
    stroke((s) => D.fill(bitmap, { at: { x: 0, y: h - 2 }, colour: WALL }, s));
    assert.ok(bitmap.bits.every((byte) => byte === 0xff), `${label} fill of the other side`);
    // The ellipse of the whole drawing, filled in road, then outlined in wall.
    const shape = inEllipse({ left: 0, top: 0, right: w - 1, bottom: h - 1 });
    stroke((s) => D.ellipse(bitmap, { from: near, to: far, filled: true, colour: ROAD }, s));
    assertPixels(bitmap, (x, y) => corner(x, y) || !shape(x, y), `${label} ellipse`);
    stroke((s) => D.ellipse(bitmap, { from: far, to: near, filled: false, brush: 1, colour: WALL }, s));
    const outline = outlineOf(shape, 1);
    assertPixels(bitmap, (x, y) => !shape(x, y) || outline(x, y), `${label} ellipse outline`);
    // The rectangle's outline, brush 2, over all four sides.
    stroke((s) => D.rectangle(bitmap, { from: near, to: far, filled: false, brush: 2, colour: ROAD }, s));
    for (const [x, y] of [[1, 1], [w - 2, h - 2], [w - 1, 0], [0, h - 2], [w >> 1, 0], [0, h >> 1]]) {
      assert.equal(bitOf(bitmap, x, y), ROAD, `${label} outline at ${x}, ${y}`);
    }
    // The pen along the drawing, through its far corner.
    stroke((s) => {
      D.pen(bitmap, { points: [near], brush: 5, colour: ROAD }, s);
      D.pen(bitmap, { points: [near, far], brush: 5, colour: ROAD }, s);
    });
    const path = nearPolyline([near, far], 2.5);
    for (let y = 0; y < h; y += 1) {
      for (let x = 0; x < w; x += 1) {
        if (path(x, y) && !corner(x, y) && bitOf(bitmap, x, y) !== ROAD) {
          assert.fail(`${label} pen misses ${x}, ${y}`);
        }
      }
    }
    stroke((s) => D.paintPixels(bitmap, { pixels: [w - 1, h - 1, w - 2, h - 1], colour: WALL }, s));
    assert.equal(D.pick(bitmap, far), WALL);
    assert.equal(history.done, 9);
    while (D.undo(history, bitmap)) {
      // to the start
    }
    assert.ok(bitmap.bits.every((byte) => byte === 0xff), `${label} undone to all wall`);
  }
});

// ---- Timing ------------------------------------------------------------------------------------

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

const ms = (value) => `${value.toFixed(2)} ms`;

test('a pen stroke of a 64-pixel brush across a 2048 x 2048 drawing takes well under 16 ms a move', (t) => {
  // Each stroke on a drawing of its own, so that every move paints new pixels.
  let bitmap;
  let history;
  const strokeAcross = (y0, step) => {
    bitmap = D.createBitmap(2048, 2048);
    history = D.createHistory(bitmap);
    const stroke = D.beginStroke(history, bitmap);
    const times = [];
    let last = { x: 0.5, y: y0 };
    D.pen(bitmap, { points: [last], brush: 64, colour: ROAD }, stroke);
    for (let x = step; x < 2048; x += step) {
      const to = { x: x + 0.25, y: y0 + 400 * Math.sin(x / 300) };
      const start = performance.now();
      const { changed } = D.pen(bitmap, { points: [last, to], brush: 64, colour: ROAD }, stroke);
      times.push(performance.now() - start);
      assert.ok(changed, 'each move paints new road');
      last = to;
    }
    const start = performance.now();
    D.endStroke(stroke);
    return { times, end: performance.now() - start };
  };
  strokeAcross(1000, 16); // warms the code up, as the page's first moves do
  for (const step of [4, 16, 64]) {
    const { times, end } = strokeAcross(1000, step);
    const worst = Math.max(...times);
    t.diagnostic(`pen, brush 64, moves of ${step} px: median ${ms(median(times))}, worst ${ms(worst)} a move over ${times.length} moves; ending the stroke ${ms(end)}`);
    assert.ok(worst < 16, `worst move ${ms(worst)}`);
    assert.ok(median(times) < 4, `median move ${ms(median(times))}`);
    assert.ok(end < 16, `ending the stroke ${ms(end)}`);
  }
  const start = performance.now();
  D.undo(history, bitmap);
  t.diagnostic(`undo of that stroke: ${ms(performance.now() - start)}`);
});

test('a fill of a 2048 x 2048 drawing, the whole of it and the road of a track, within 50 ms', (t) => {
  const track = () => {
    // A wall drawing with a winding road loop carved by the pen, and a few islands.
    const bitmap = D.createBitmap(2048, 2048);
    const points = [];
    for (let i = 0; i <= 720; i += 1) {
      const a = (i / 720) * 2 * Math.PI;
      const r = 800 + 120 * Math.sin(5 * a) + 60 * Math.cos(13 * a);
      points.push({ x: 1024 + r * Math.cos(a), y: 1024 + r * Math.sin(a) });
    }
    D.pen(bitmap, { points, brush: 64, colour: ROAD });
    D.pen(bitmap, { points: [{ x: 300, y: 1024 }, { x: 1748, y: 1024 }], brush: 48, colour: ROAD });
    for (let i = 0; i < 40; i += 1) {
      D.pen(bitmap, { points: [{ x: 400 + i * 31, y: 1024 + (i % 3) * 7 }], brush: 3, colour: WALL });
    }
    return bitmap;
  };
  const timeFill = (bitmap, at, colour) => {
    const history = D.createHistory(bitmap);
    const stroke = D.beginStroke(history, bitmap);
    const start = performance.now();
    const result = D.fill(bitmap, { at, colour }, stroke);
    const fill = performance.now() - start;
    const endStart = performance.now();
    D.endStroke(stroke);
    return { result, fill, end: performance.now() - endStart };
  };
  const cases = [
    ['the whole drawing', () => D.createBitmap(2048, 2048), { x: 1024, y: 1024 }, ROAD],
    ["a track's road", track, { x: 1024 + 860, y: 1024 }, WALL],
    ["a track's walls", track, { x: 1024, y: 1500 }, ROAD],
  ];
  for (const [name, make, at, colour] of cases) {
    const runs = [];
    for (let i = 0; i < 5; i += 1) {
      const bitmap = make();
      const before = i === 0 ? D.copyBitmap(bitmap) : null;
      const region = i === 0 ? regionOf(bitmap, Math.floor(at.x), Math.floor(at.y)) : null;
      const run = timeFill(bitmap, at, colour);
      assert.equal(run.result.changed, true, name);
      if (region) {
        const corner = (x, y) => x === 0 && y === 2047;
        assertPixels(bitmap, (x, y) => (corner(x, y) ? WALL : region(x, y) ? colour : bitOf(before, x, y)), name);
      }
      runs.push(run);
    }
    const fills = runs.map((run) => run.fill);
    t.diagnostic(`fill of ${name}: first ${ms(fills[0])}, median ${ms(median(fills))}, worst ${ms(Math.max(...fills))}; ending the stroke ${ms(median(runs.map((run) => run.end)))}`);
    assert.ok(Math.max(...fills) < 50, `${name}: ${ms(Math.max(...fills))}`);
  }
});

// Last, as it leaves the most memory behind for the collector.
test('the memory cap keeps 100 strokes that each change the whole of a 2048 x 2048 drawing', () => {
  const bitmap = D.createBitmap(2048, 2048);
  const history = D.createHistory(bitmap);
  for (let i = 0; i < 100; i += 1) {
    const stroke = D.beginStroke(history, bitmap);
    D.fill(bitmap, { at: { x: 1000, y: 1000 }, colour: i % 2 === 0 ? ROAD : WALL }, stroke);
    assert.equal(D.endStroke(stroke).recorded, true);
  }
  assert.equal(history.done, 100);
  assert.ok(D.historyBytes(history) <= D.kHistoryBytes);
  for (let i = 0; i < 100; i += 1) {
    D.undo(history, bitmap);
  }
  assert.ok(bitmap.bits.every((byte) => byte === 0xff), 'all wall again');
});
