// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing engine of the page's Draw mode: a two-colour bitmap, the tools
// that paint it, and the undo steps of its strokes. It knows no document, so
// the page, a worker and node's test runner use it alike.
// A classic script, not a module: a page opened from the file system may not
// load modules. In node it is a CommonJS module, for the unit tests.
(function () {
  'use strict';

  // The two colours. A bitmap holds one bit a pixel in rows of
  // stride = ceil(width / 8) bytes, the leftmost pixel in the most significant
  // bit: a 1-bit PNG's rows. Bits past the width in a row's last byte stay 0.
  const WALL = 1;
  const ROAD = 0;

  // The sizes the programs accept.
  const kMinSide = 8;
  const kMaxWidth = 32760;
  const kMaxHeight = 32767;
  const kMaxBrush = 64;
  // Positions farther than this from the picture are refused: no pointer lies
  // there, and within it the integer arithmetic of a thin line stays exact.
  const kFarthest = 1 << 24;

  // Undo keeps, for each stroke, the bytes before and after of the square
  // tiles it changed: 64 pixels a side, 8 bytes by 64 rows.
  const kTileSize = 64;
  const kTileBytesAcross = kTileSize / 8;
  // The undo steps' memory: room for 100 strokes that each change the whole
  // of a 2048 x 2048 drawing (about 1 MiB a step). Past it the oldest steps
  // go, though the newest always stays, so the last stroke can be undone.
  const kHistoryBytes = 128 * 1024 * 1024;
  // What a step holds beside its bytes (its object and arrays), in the cap too.
  const kStepOverhead = 96;

  // ---- Checks of what callers give ----------------------------------------

  function describe(value) {
    try {
      return JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  }

  function checkSize(width, height) {
    if (!Number.isInteger(width) || width < kMinSide || width > kMaxWidth) {
      throw new RangeError(`a drawing is ${kMinSide} to ${kMaxWidth} pixels wide, not ${describe(width)}`);
    }
    if (!Number.isInteger(height) || height < kMinSide || height > kMaxHeight) {
      throw new RangeError(`a drawing is ${kMinSide} to ${kMaxHeight} pixels high, not ${describe(height)}`);
    }
  }

  function checkColour(colour) {
    if (colour !== WALL && colour !== ROAD) {
      throw new RangeError(`a colour is WALL (1) or ROAD (0), not ${describe(colour)}`);
    }
  }

  function checkBrush(brush) {
    if (!Number.isInteger(brush) || brush < 1 || brush > kMaxBrush) {
      throw new RangeError(`a brush is 1 to ${kMaxBrush} pixels, not ${describe(brush)}`);
    }
  }

  function checkPosition(position, what) {
    const fine =
      position !== null &&
      typeof position === 'object' &&
      Number.isFinite(position.x) &&
      Number.isFinite(position.y) &&
      Math.abs(position.x) <= kFarthest &&
      Math.abs(position.y) <= kFarthest;
    if (!fine) {
      throw new RangeError(`${what} is not a position on or near the drawing: ${describe(position)}`);
    }
  }

  function checkPixel(bitmap, x, y) {
    if (!Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
      throw new RangeError(`(${describe(x)}, ${describe(y)}) is not a pixel of a ${bitmap.width} x ${bitmap.height} drawing`);
    }
  }

  // Typed arrays are told by their tag, which holds in every realm: one made
  // in another realm (a frame, a worker's message) fails instanceof here.
  function isTyped(value, tag) {
    return Object.prototype.toString.call(value) === `[object ${tag}]`;
  }

  // ---- The bitmap ----------------------------------------------------------

  function strideOf(width) {
    return (width + 7) >> 3;
  }

  // The bits of a row's last byte that are pixels.
  function lastByteMask(width) {
    return (0xff << ((8 - (width & 7)) & 7)) & 0xff;
  }

  function blankBitmap(width, height) {
    checkSize(width, height);
    const stride = strideOf(width);
    return { width, height, stride, bits: new Uint8Array(stride * height) };
  }

  // A new drawing: all wall, so that the maker carves the road.
  function createBitmap(width, height) {
    checkSize(width, height);
    if (width % 8 !== 0) {
      throw new RangeError(`a new drawing's width is a multiple of 8, not ${width}`);
    }
    const bitmap = blankBitmap(width, height);
    bitmap.bits.fill(0xff);
    return bitmap;
  }

  // The core's marked pixels, one byte a pixel (non-zero where marked), as a bitmap.
  function fromMarkedBytes(width, height, marked) {
    const bitmap = blankBitmap(width, height);
    if (!ArrayBuffer.isView(marked) || marked.length !== width * height) {
      throw new RangeError(`a ${width} x ${height} picture has ${width * height} marked-pixel bytes, not ${marked?.length}`);
    }
    const { stride, bits } = bitmap;
    let at = 0;
    for (let y = 0; y < height; y += 1) {
      const row = y * stride;
      for (let x = 0; x < width; x += 8) {
        const count = Math.min(8, width - x);
        let byte = 0;
        for (let k = 0; k < count; k += 1) {
          if (marked[at + k] !== 0) {
            byte |= 0x80 >> k;
          }
        }
        bits[row + (x >> 3)] = byte;
        at += count;
      }
    }
    return bitmap;
  }

  // Packed rows of marked pixels (a 1-bit PNG's, or the core's store), as a
  // bitmap; rowBytes may exceed the bitmap's stride, as a store's rows may.
  function fromPackedRows(width, height, rows, rowBytes = strideOf(width)) {
    const bitmap = blankBitmap(width, height);
    const { stride, bits } = bitmap;
    if (!Number.isInteger(rowBytes) || rowBytes < stride) {
      throw new RangeError(`a ${width}-pixel row takes at least ${stride} bytes, not ${describe(rowBytes)}`);
    }
    const needed = rowBytes * (height - 1) + stride;
    if (!ArrayBuffer.isView(rows) || rows.byteLength < needed) {
      throw new RangeError(`${height} rows of ${rowBytes} bytes need ${needed} bytes, not ${rows?.byteLength}`);
    }
    const source = new Uint8Array(rows.buffer, rows.byteOffset, rows.byteLength);
    const mask = lastByteMask(width);
    for (let y = 0; y < height; y += 1) {
      bits.set(source.subarray(y * rowBytes, y * rowBytes + stride), y * stride);
      bits[y * stride + stride - 1] &= mask;
    }
    return bitmap;
  }

  // A bitmap as it came back from storage, checked: the same object's fields.
  function restoreBitmap(stored) {
    if (stored === null || typeof stored !== 'object') {
      throw new TypeError(`a stored drawing is an object, not ${describe(stored)}`);
    }
    const { width, height, stride, bits } = stored;
    checkSize(width, height);
    if (stride !== strideOf(width) || !isTyped(bits, 'Uint8Array') || bits.length !== stride * height) {
      throw new RangeError(`the stored ${width} x ${height} drawing is damaged: its rows are not ${strideOf(width)} bytes each`);
    }
    const mask = lastByteMask(width);
    for (let y = 0; y < height; y += 1) {
      bits[y * stride + stride - 1] &= mask;
    }
    return { width, height, stride, bits };
  }

  function copyBitmap(bitmap) {
    return { width: bitmap.width, height: bitmap.height, stride: bitmap.stride, bits: bitmap.bits.slice() };
  }

  function getPixel(bitmap, x, y) {
    checkPixel(bitmap, x, y);
    return (bitmap.bits[y * bitmap.stride + (x >> 3)] >> (7 - (x & 7))) & 1;
  }

  // Sets one pixel as it is, outside any stroke and any rule: for building a
  // drawing, not for the maker's tools.
  function setPixel(bitmap, x, y, colour) {
    checkPixel(bitmap, x, y);
    checkColour(colour);
    const at = y * bitmap.stride + (x >> 3);
    const bit = 0x80 >> (x & 7);
    bitmap.bits[at] = colour === WALL ? bitmap.bits[at] | bit : bitmap.bits[at] & ~bit;
  }

  // The picker: the colour under a position, or null off the drawing.
  function pick(bitmap, at) {
    checkPosition(at, 'the picked point');
    const x = Math.floor(at.x);
    const y = Math.floor(at.y);
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
      return null;
    }
    return getPixel(bitmap, x, y);
  }

  // ---- Tiles -----------------------------------------------------------------

  function tilesAcross(bitmap) {
    return Math.ceil(bitmap.stride / kTileBytesAcross);
  }

  function tileCount(bitmap) {
    return tilesAcross(bitmap) * Math.ceil(bitmap.height / kTileSize);
  }

  // A tile's bytes in the bitmap: columns of bytes first ... end, rows top ... bottom.
  function tilePlace(bitmap, tile) {
    const across = tilesAcross(bitmap);
    const column = tile % across;
    const first = column * kTileBytesAcross;
    const top = ((tile - column) / across) * kTileSize;
    return {
      first,
      end: Math.min(bitmap.stride, first + kTileBytesAcross),
      top,
      bottom: Math.min(bitmap.height, top + kTileSize),
    };
  }

  function tileByteCount(bitmap, tile) {
    const place = tilePlace(bitmap, tile);
    return (place.end - place.first) * (place.bottom - place.top);
  }

  function tileArea(bitmap, tile) {
    const place = tilePlace(bitmap, tile);
    const x = place.first * 8;
    return { x, y: place.top, width: Math.min(bitmap.width, place.end * 8) - x, height: place.bottom - place.top };
  }

  // Tiles are copied a byte at a time: their rows are 8 bytes, too short
  // for a subarray's cost to pay.
  function readTile(bitmap, tile) {
    const { first, end, top, bottom } = tilePlace(bitmap, tile);
    const { bits, stride } = bitmap;
    const bytes = new Uint8Array((end - first) * (bottom - top));
    let at = 0;
    for (let y = top; y < bottom; y += 1) {
      for (let b = y * stride + first, last = y * stride + end; b < last; b += 1) {
        bytes[at] = bits[b];
        at += 1;
      }
    }
    return bytes;
  }

  function writeTile(bitmap, tile, bytes, offset) {
    const { first, end, top, bottom } = tilePlace(bitmap, tile);
    const { bits, stride } = bitmap;
    let at = offset;
    for (let y = top; y < bottom; y += 1) {
      for (let b = y * stride + first, last = y * stride + end; b < last; b += 1) {
        bits[b] = bytes[at];
        at += 1;
      }
    }
  }

  function tileHolds(bitmap, tile, bytes, offset) {
    const { first, end, top, bottom } = tilePlace(bitmap, tile);
    const { bits, stride } = bitmap;
    let at = offset;
    for (let y = top; y < bottom; y += 1) {
      for (let b = y * stride + first, last = y * stride + end; b < last; b += 1) {
        if (bits[b] !== bytes[at]) {
          return false;
        }
        at += 1;
      }
    }
    return true;
  }

  function joinAreas(area, more) {
    if (!area) {
      return { ...more };
    }
    const right = Math.max(area.x + area.width, more.x + more.width);
    const bottom = Math.max(area.y + area.height, more.y + more.height);
    const x = Math.min(area.x, more.x);
    const y = Math.min(area.y, more.y);
    return { x, y, width: right - x, height: bottom - y };
  }

  // ---- Painting --------------------------------------------------------------

  // One operation's painting: what it changed, where, and whether it kept the
  // bottom-left pixel a wall. Every tool paints through paintSpan.
  function newPainter(bitmap, stroke) {
    if (stroke !== undefined && stroke !== null) {
      checkStroke(stroke, bitmap);
    }
    return {
      bitmap,
      stroke: stroke ?? null,
      keepBottomLeft: true,
      changed: false,
      keptBottomLeft: false,
      left: Infinity,
      top: Infinity,
      right: -Infinity,
      bottom: -Infinity,
    };
  }

  // What a tool gives: whether it changed a pixel, whether it would have
  // painted the bottom-left pixel road, and a rectangle that holds its
  // changes (null when there are none), for the view to draw again.
  function outcome(painter) {
    const area = painter.changed
      ? {
          x: painter.left,
          y: painter.top,
          width: painter.right - painter.left + 1,
          height: painter.bottom - painter.top + 1,
        }
      : null;
    return { changed: painter.changed, keptBottomLeft: painter.keptBottomLeft, area };
  }

  // Paints pixels left ... right of row y, clipped to the bitmap, a byte at a
  // time, never the bottom-left pixel road: that pixel decides which colour
  // is the wall. A tile is saved for undo before its first change.
  function paintSpan(painter, y, left, right, colour) {
    const bitmap = painter.bitmap;
    if (y < 0 || y >= bitmap.height) {
      return;
    }
    let from = Math.max(left, 0);
    const to = Math.min(right, bitmap.width - 1);
    if (from > to) {
      return;
    }
    if (colour === ROAD && from === 0 && y === bitmap.height - 1 && painter.keepBottomLeft) {
      painter.keptBottomLeft = true;
      from = 1;
      if (from > to) {
        return;
      }
    }
    const bits = bitmap.bits;
    const row = y * bitmap.stride;
    const firstByte = from >> 3;
    const lastByte = to >> 3;
    const headMask = 0xff >> (from & 7);
    const tailMask = (0xff << (7 - (to & 7))) & 0xff;
    const tileRow = Math.floor(y / kTileSize) * tilesAcross(bitmap);
    for (let start = firstByte; start <= lastByte; ) {
      const end = Math.min(lastByte, start | (kTileBytesAcross - 1));
      let differs = false;
      for (let b = start; b <= end && !differs; b += 1) {
        const mask = (b === firstByte ? headMask : 0xff) & (b === lastByte ? tailMask : 0xff);
        const old = bits[row + b];
        differs = (colour === WALL ? old | mask : old & ~mask) !== old;
      }
      if (differs) {
        if (painter.stroke) {
          saveTile(painter.stroke, tileRow + Math.floor(start / kTileBytesAcross));
        }
        for (let b = start; b <= end; b += 1) {
          const mask = (b === firstByte ? headMask : 0xff) & (b === lastByte ? tailMask : 0xff);
          bits[row + b] = colour === WALL ? bits[row + b] | mask : bits[row + b] & ~mask;
        }
        painter.changed = true;
        painter.left = Math.min(painter.left, Math.max(from, start * 8));
        painter.right = Math.max(painter.right, Math.min(to, end * 8 + 7));
        painter.top = Math.min(painter.top, y);
        painter.bottom = Math.max(painter.bottom, y);
      }
      start = end + 1;
    }
  }

  // The values t with low <= slope * t + offset <= high.
  function solveBetween(slope, offset, low, high) {
    if (slope === 0) {
      return low <= offset && offset <= high ? [-Infinity, Infinity] : [Infinity, -Infinity];
    }
    const a = (low - offset) / slope;
    const b = (high - offset) / slope;
    return slope > 0 ? [a, b] : [b, a];
  }

  // Paints every pixel whose centre lies within radius of the segment a ... b
  // (a disc when they coincide), row by row: on each row the pixels form one
  // run, the hull of the two round ends' and the band between them.
  function paintCapsule(painter, a, b, radius, colour) {
    const height = painter.bitmap.height;
    const top = Math.max(0, Math.ceil(Math.min(a.y, b.y) - radius - 0.5));
    const bottom = Math.min(height - 1, Math.floor(Math.max(a.y, b.y) + radius - 0.5));
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const length2 = dx * dx + dy * dy;
    const reach = radius * Math.sqrt(length2);
    const radius2 = radius * radius;
    for (let y = top; y <= bottom; y += 1) {
      const cy = y + 0.5;
      let low = Infinity;
      let high = -Infinity;
      const offA = cy - a.y;
      if (offA * offA <= radius2) {
        const half = Math.sqrt(radius2 - offA * offA);
        low = a.x - half;
        high = a.x + half;
      }
      const offB = cy - b.y;
      if (offB * offB <= radius2) {
        const half = Math.sqrt(radius2 - offB * offB);
        low = Math.min(low, b.x - half);
        high = Math.max(high, b.x + half);
      }
      if (length2 > 0) {
        // Offsets t = X - a.x with 0 <= (t, cy - a.y) . (dx, dy) <= length2
        // and |(t, cy - a.y) x (dx, dy)| <= radius * length.
        const along = solveBetween(dx, offA * dy, 0, length2);
        const across = solveBetween(dy, -offA * dx, -reach, reach);
        const first = Math.max(along[0], across[0]);
        const last = Math.min(along[1], across[1]);
        if (first <= last) {
          low = Math.min(low, a.x + first);
          high = Math.max(high, a.x + last);
        }
      }
      if (low <= high) {
        paintSpan(painter, y, Math.ceil(low - 0.5), Math.floor(high - 0.5), colour);
      }
    }
  }

  function floorDivide(numerator, denominator) {
    return Math.floor(numerator / denominator);
  }

  // A 1-pixel line from pixel a to pixel b, both included: one pixel for each
  // step along the longer axis, the nearest to the exact line (halves round
  // down or right), counted from its left or top end so that a ... b and
  // b ... a are the same pixels. Only its part on the bitmap is walked.
  function paintThinLine(painter, a, b, colour) {
    const { width, height } = painter.bitmap;
    const wide = Math.abs(b.x - a.x) >= Math.abs(b.y - a.y);
    const major = wide ? 'x' : 'y';
    const minor = wide ? 'y' : 'x';
    const [s, e] = a[major] <= b[major] ? [a, b] : [b, a];
    const steps = e[major] - s[major];
    const rise = e[minor] - s[minor];
    const first = Math.max(s[major], 0);
    const last = Math.min(e[major], (wide ? width : height) - 1);
    const minorAt = (t) => (steps === 0 ? s[minor] : s[minor] + floorDivide(2 * (t - s[major]) * rise + steps, 2 * steps));
    if (!wide) {
      for (let y = first; y <= last; y += 1) {
        const x = minorAt(y);
        paintSpan(painter, y, x, x, colour);
      }
      return;
    }
    // Along a row the pixels come in runs: each is painted as one span.
    let runFrom = first;
    let runY = first <= last ? minorAt(first) : 0;
    for (let x = first + 1; x <= last; x += 1) {
      const y = minorAt(x);
      if (y !== runY) {
        paintSpan(painter, runY, runFrom, x - 1, colour);
        runFrom = x;
        runY = y;
      }
    }
    if (first <= last) {
      paintSpan(painter, runY, runFrom, last, colour);
    }
  }

  // Paints a shape that fills its box but for inset(j) pixels at each end of
  // its row j: all of it when filled, else its outline, the pixels within the
  // brush of its outside (the shape less its erosion by a disc of the brush's
  // radius): brush pixels across, and closed, since no 4-connected path
  // leaves the inside without passing through it.
  function paintBoxShape(painter, box, inset, filled, brush, colour) {
    const width = box.right - box.left + 1;
    const height = box.bottom - box.top + 1;
    const first = Math.max(box.top, 0) - box.top;
    const last = Math.min(box.bottom, painter.bitmap.height - 1) - box.top;
    if (first > last) {
      return;
    }
    const reach = filled ? 0 : brush;
    const from = Math.max(0, first - reach);
    const to = Math.min(height - 1, last + reach);
    const insets = new Int32Array(to - from + 1);
    for (let j = from; j <= to; j += 1) {
      insets[j - from] = inset(j);
    }
    // The disc's half width on each row d from its centre.
    const disc = new Int32Array(reach + 1);
    for (let d = 0; d <= reach; d += 1) {
      disc[d] = Math.floor(Math.sqrt(reach * reach - d * d));
    }
    for (let j = first; j <= last; j += 1) {
      const y = box.top + j;
      const k = insets[j - from];
      // The erosion of row j keeps columns inner ... width - 1 - inner. The
      // rows nearest j come first, where the disc is widest, so that a thin
      // shape's search stops as soon as nothing is left.
      let inner = -1;
      if (!filled && j - brush >= 0 && j + brush < height) {
        inner = 0;
        for (let d = 0; d <= brush && inner <= width - 1 - inner; d += 1) {
          const rows = Math.max(insets[j - d - from], insets[j + d - from]);
          inner = Math.max(inner, rows + disc[d]);
        }
        if (inner > width - 1 - inner) {
          inner = -1;
        }
      }
      if (inner < 0) {
        paintSpan(painter, y, box.left + k, box.right - k, colour);
      } else {
        paintSpan(painter, y, box.left + k, box.left + inner - 1, colour);
        paintSpan(painter, y, box.right - inner + 1, box.right - k, colour);
      }
    }
  }

  // The pixels an ellipse in a width x height box leaves out at each end of
  // row j: those whose centres lie outside the ellipse that touches the box's
  // sides. The middle row (or two) and column (or two) stay whole, so that a
  // flat or thin ellipse still reaches all four sides of its box. Offsets are
  // in half pixels from the box's centre, so the shape is symmetric exactly.
  function ellipseInset(j, width, height) {
    const v = 2 * j + 1 - height;
    if (Math.abs(v) <= 1) {
      return 0;
    }
    // u is a column's offset, of the parity of width - 1; inside when
    // u^2 height^2 + v^2 width^2 <= width^2 height^2.
    const h2 = height * height;
    const limit = width * width * (h2 - v * v);
    let u = Math.min(width - 1, Math.floor(width * Math.sqrt(1 - (v * v) / h2)));
    if ((u - (width - 1)) % 2 !== 0) {
      u -= 1;
    }
    while (u + 2 <= width - 1 && (u + 2) * (u + 2) * h2 <= limit) {
      u += 2;
    }
    while (u >= 0 && u * u * h2 > limit) {
      u -= 2;
    }
    u = Math.max(u, (width - 1) % 2);
    return (width - 1 - u) / 2;
  }

  function pixelOf(position, what) {
    checkPosition(position, what);
    return { x: Math.floor(position.x), y: Math.floor(position.y) };
  }

  function boxOf(from, to) {
    const a = pixelOf(from, 'the press');
    const b = pixelOf(to, 'the release');
    return {
      left: Math.min(a.x, b.x),
      top: Math.min(a.y, b.y),
      right: Math.max(a.x, b.x),
      bottom: Math.max(a.y, b.y),
    };
  }

  function checkShape(brush, colour, filled) {
    checkColour(colour);
    if (typeof filled !== 'boolean') {
      throw new TypeError(`filled is true or false, not ${describe(filled)}`);
    }
    if (!filled) {
      checkBrush(brush);
    }
  }

  // ---- The tools -------------------------------------------------------------
  // Each paints the bitmap, clipped to it, records its changes in the stroke
  // when one is given, and gives { changed, keptBottomLeft, area }.

  // The pen: every pixel whose centre lies within brush / 2 of the polyline
  // through the pointer's positions (picture coordinates, fractional allowed),
  // its ends included; one position paints a disc. A 1-pixel brush paints the
  // pixel under each position too, which it might otherwise miss (a position
  // on a pixel's corner is 0.7 from every centre).
  function pen(bitmap, { points, brush, colour }, stroke) {
    checkBrush(brush);
    checkColour(colour);
    if (!Array.isArray(points) || points.length === 0) {
      throw new RangeError(`the pen paints along one position or more, not ${describe(points)}`);
    }
    points.forEach((point, i) => checkPosition(point, `the pen's position ${i}`));
    const painter = newPainter(bitmap, stroke);
    const radius = brush / 2;
    if (points.length === 1) {
      paintCapsule(painter, points[0], points[0], radius, colour);
    }
    for (let i = 1; i < points.length; i += 1) {
      paintCapsule(painter, points[i - 1], points[i], radius, colour);
    }
    if (brush === 1) {
      for (const point of points) {
        const x = Math.floor(point.x);
        paintSpan(painter, Math.floor(point.y), x, x, colour);
      }
    }
    return outcome(painter);
  }

  // A straight line from the press's pixel to the release's, both included:
  // 1 pixel thin with a 1-pixel brush, else what a round brush brush pixels
  // across paints along it (centred on the pixels for an odd brush, on their
  // top-left corners for an even one, so that it is brush pixels across).
  function line(bitmap, { from, to, brush, colour }, stroke) {
    checkBrush(brush);
    checkColour(colour);
    const a = pixelOf(from, 'the press');
    const b = pixelOf(to, 'the release');
    const painter = newPainter(bitmap, stroke);
    if (brush === 1) {
      paintThinLine(painter, a, b, colour);
    } else {
      const shift = brush % 2 === 1 ? 0.5 : 0;
      const start = { x: a.x + shift, y: a.y + shift };
      const end = { x: b.x + shift, y: b.y + shift };
      paintCapsule(painter, start, end, brush / 2, colour);
    }
    return outcome(painter);
  }

  // A rectangle from the press's pixel to the release's, both included:
  // filled, or its outline brush pixels wide inside the box.
  function rectangle(bitmap, { from, to, brush, colour, filled }, stroke) {
    checkShape(brush, colour, filled);
    const box = boxOf(from, to);
    const painter = newPainter(bitmap, stroke);
    paintBoxShape(painter, box, () => 0, filled, brush, colour);
    return outcome(painter);
  }

  // An ellipse in the box from the press's pixel to the release's, both
  // included: filled, or its outline brush pixels wide inside the box.
  function ellipse(bitmap, { from, to, brush, colour, filled }, stroke) {
    checkShape(brush, colour, filled);
    const box = boxOf(from, to);
    const width = box.right - box.left + 1;
    const height = box.bottom - box.top + 1;
    const painter = newPainter(bitmap, stroke);
    paintBoxShape(painter, box, (j) => ellipseInset(j, width, height), filled, brush, colour);
    return outcome(painter);
  }

  // Pixels given as x, y pairs (the wall of a recorded segment, for one),
  // those off the bitmap left out.
  function paintPixels(bitmap, { pixels, colour }, stroke) {
    checkColour(colour);
    const pairs = Array.isArray(pixels) || ArrayBuffer.isView(pixels);
    if (!pairs || pixels.length % 2 !== 0 || !Array.prototype.every.call(pixels, Number.isInteger)) {
      throw new RangeError('pixels are given as x, y pairs of whole numbers');
    }
    const painter = newPainter(bitmap, stroke);
    for (let i = 0; i < pixels.length; i += 2) {
      paintSpan(painter, pixels[i + 1], pixels[i], pixels[i], colour);
    }
    return outcome(painter);
  }

  // ---- Flood fill --------------------------------------------------------------
  // Rows are searched a byte at a time: a byte all of one colour is passed over
  // whole. Bits of the colour other than c are found as c ? ~byte : byte.

  function colourAt(bits, row, x) {
    return (bits[row + (x >> 3)] >> (7 - (x & 7))) & 1;
  }

  // The last pixel of the run of colour c through pixel x of a row.
  function runEnd(bitmap, row, x, c) {
    const bits = bitmap.bits;
    let b = x >> 3;
    let other = (c === WALL ? ~bits[row + b] : bits[row + b]) & (0xff >> (x & 7));
    while (other === 0) {
      b += 1;
      if (b === bitmap.stride) {
        return bitmap.width - 1;
      }
      other = (c === WALL ? ~bits[row + b] : bits[row + b]) & 0xff;
    }
    // The padding past the width reads as road: the run ends at the width.
    return Math.min(b * 8 + Math.clz32(other) - 24 - 1, bitmap.width - 1);
  }

  // The first pixel of the run of colour c through pixel x of a row.
  function runStart(bitmap, row, x, c) {
    const bits = bitmap.bits;
    let b = x >> 3;
    let other = (c === WALL ? ~bits[row + b] : bits[row + b]) & ((0xff << (7 - (x & 7))) & 0xff);
    while (other === 0) {
      b -= 1;
      if (b < 0) {
        return 0;
      }
      other = (c === WALL ? ~bits[row + b] : bits[row + b]) & 0xff;
    }
    const lowestBit = 31 - Math.clz32(other & -other);
    return b * 8 + (7 - lowestBit) + 1;
  }

  // The first pixel of colour c in x ... last of a row, or -1.
  function nextOf(bitmap, row, x, last, c) {
    const bits = bitmap.bits;
    const lastByte = last >> 3;
    let b = x >> 3;
    let same = (c === WALL ? bits[row + b] : ~bits[row + b]) & (0xff >> (x & 7));
    while (same === 0) {
      b += 1;
      if (b > lastByte) {
        return -1;
      }
      same = (c === WALL ? bits[row + b] : ~bits[row + b]) & 0xff;
    }
    const found = b * 8 + Math.clz32(same) - 24;
    return found <= last ? found : -1;
  }

  // Seeds a pixel of each run of colour c in left ... right of row y.
  function seedRuns(bitmap, y, left, right, c, seeds) {
    const row = y * bitmap.stride;
    let x = nextOf(bitmap, row, left, right, c);
    while (x !== -1) {
      seeds.push(x, y);
      const end = runEnd(bitmap, row, x, c);
      if (end + 2 > right) {
        return;
      }
      x = nextOf(bitmap, row, end + 2, right, c);
    }
  }

  // The flood fill: the 4-connected region of the pressed pixel's colour, in
  // the chosen colour, run by run. The bottom-left pixel is filled with its
  // region, so the fill goes on through it, and is then put back a wall.
  function fill(bitmap, { at, colour }, stroke) {
    checkColour(colour);
    const start = pixelOf(at, "the fill's pixel");
    const painter = newPainter(bitmap, stroke);
    const { width, height, stride, bits } = bitmap;
    if (start.x < 0 || start.y < 0 || start.x >= width || start.y >= height) {
      return outcome(painter);
    }
    const target = colourAt(bits, start.y * stride, start.x);
    if (target === colour) {
      return outcome(painter);
    }
    const corner = (height - 1) * stride;
    const cornerWasWall = colourAt(bits, corner, 0) === WALL;
    painter.keepBottomLeft = false;
    let painted = 0;
    const seeds = [start.x, start.y];
    while (seeds.length > 0) {
      const y = seeds.pop();
      const x = seeds.pop();
      const row = y * stride;
      if (colourAt(bits, row, x) !== target) {
        continue;
      }
      const left = runStart(bitmap, row, x, target);
      const right = runEnd(bitmap, row, x, target);
      paintSpan(painter, y, left, right, colour);
      painted += right - left + 1;
      if (y > 0) {
        seedRuns(bitmap, y - 1, left, right, target, seeds);
      }
      if (y < height - 1) {
        seedRuns(bitmap, y + 1, left, right, target, seeds);
      }
    }
    if (colour === ROAD && cornerWasWall && colourAt(bits, corner, 0) === ROAD) {
      bits[corner] |= 0x80;
      painter.keptBottomLeft = true;
      painter.changed = painted > 1;
    }
    return outcome(painter);
  }

  // ---- Strokes, undo and redo ----------------------------------------------------
  // The history is plain data (numbers, arrays, typed arrays), so that a
  // structured clone (IndexedDB's, a worker's message) keeps it whole:
  //   { width, height, capBytes, steps, done, strokeOpen }
  // steps[0 ... done - 1] can be undone, steps[done ...] redone. A step is
  //   { tiles: Int32Array (increasing), before: Uint8Array, after: Uint8Array }
  // with the tiles' bytes, row by row, one tile after another.

  function createHistory(bitmap, capBytes = kHistoryBytes) {
    if (!Number.isFinite(capBytes) || capBytes <= 0) {
      throw new RangeError(`the undo steps' memory is a number of bytes above 0, not ${describe(capBytes)}`);
    }
    return { width: bitmap.width, height: bitmap.height, capBytes, steps: [], done: 0, strokeOpen: false };
  }

  function checkFits(history, bitmap) {
    if (history.width !== bitmap.width || history.height !== bitmap.height) {
      throw new RangeError(
        `undo steps of a ${history.width} x ${history.height} drawing do not fit a ${bitmap.width} x ${bitmap.height} one`,
      );
    }
  }

  function stepBytes(step) {
    return step.before.length + step.after.length + step.tiles.byteLength + kStepOverhead;
  }

  // The memory the undo steps hold, as the cap counts it.
  function historyBytes(history) {
    return history.steps.reduce((sum, step) => sum + stepBytes(step), 0);
  }

  function stepArea(bitmap, step) {
    let area = null;
    for (const tile of step.tiles) {
      area = joinAreas(area, tileArea(bitmap, tile));
    }
    return area;
  }

  // Undo steps as they came back from storage, checked against the drawing
  // they belong to; a stroke open when they were stored is forgotten.
  function restoreHistory(stored, bitmap) {
    const damaged = (why) => new RangeError(`the stored undo steps are damaged: ${why}`);
    if (stored === null || typeof stored !== 'object' || !Array.isArray(stored.steps)) {
      throw damaged('they are not an object with a list of steps');
    }
    checkFits(stored, bitmap);
    const { capBytes, steps, done } = stored;
    if (!Number.isFinite(capBytes) || capBytes <= 0) {
      throw damaged(`their memory cap is ${describe(capBytes)}`);
    }
    if (!Number.isInteger(done) || done < 0 || done > steps.length) {
      throw damaged(`${describe(done)} of ${steps.length} steps are done`);
    }
    const count = tileCount(bitmap);
    steps.forEach((step, i) => {
      const { tiles, before, after } = step ?? {};
      if (!isTyped(tiles, 'Int32Array') || tiles.length === 0) {
        throw damaged(`step ${i} names no tiles`);
      }
      let bytes = 0;
      tiles.forEach((tile, k) => {
        if (tile < 0 || tile >= count || (k > 0 && tile <= tiles[k - 1])) {
          throw damaged(`step ${i}'s tiles are out of order or off the drawing`);
        }
        bytes += tileByteCount(bitmap, tile);
      });
      if (!isTyped(before, 'Uint8Array') || !isTyped(after, 'Uint8Array') || before.length !== bytes || after.length !== bytes) {
        throw damaged(`step ${i}'s tiles do not hold ${bytes} bytes before and after`);
      }
    });
    return {
      width: bitmap.width,
      height: bitmap.height,
      capBytes,
      steps: steps.map(({ tiles, before, after }) => ({ tiles, before, after })),
      done,
      strokeOpen: false,
    };
  }

  // A stroke gathers the tool calls from a press to its release (a pen
  // stroke's every move) into one undo step. Undo and redo wait for its end.
  function beginStroke(history, bitmap) {
    checkFits(history, bitmap);
    if (history.strokeOpen) {
      throw new Error('a stroke is open already: end it before the next begins');
    }
    history.strokeOpen = true;
    return { history, bitmap, before: new Map(), open: true };
  }

  function checkStroke(stroke, bitmap) {
    if (stroke === null || typeof stroke !== 'object' || !(stroke.before instanceof Map)) {
      throw new TypeError(`a stroke is what beginStroke gives, not ${describe(stroke)}`);
    }
    if (!stroke.open) {
      throw new Error('this stroke has ended: begin another');
    }
    if (stroke.bitmap !== bitmap) {
      throw new Error('this stroke belongs to another drawing');
    }
  }

  function saveTile(stroke, tile) {
    if (!stroke.before.has(tile)) {
      stroke.before.set(tile, readTile(stroke.bitmap, tile));
    }
  }

  // Puts back what the stroke has painted so far and keeps it open: a shape
  // is drawn again at each move of the pointer, or the stroke cancelled.
  // Gives the area put back, or null.
  function rewindStroke(stroke) {
    checkStroke(stroke, stroke?.bitmap);
    let area = null;
    for (const [tile, bytes] of stroke.before) {
      if (!tileHolds(stroke.bitmap, tile, bytes, 0)) {
        writeTile(stroke.bitmap, tile, bytes, 0);
        area = joinAreas(area, tileArea(stroke.bitmap, tile));
      }
    }
    return area;
  }

  // Ends a stroke: its changed tiles become one undo step, which drops the
  // steps that could be redone; a stroke that changed nothing makes no step.
  // Gives { recorded, area }.
  function endStroke(stroke) {
    checkStroke(stroke, stroke?.bitmap);
    const { history, bitmap } = stroke;
    stroke.open = false;
    history.strokeOpen = false;
    const tiles = [...stroke.before.keys()]
      .filter((tile) => !tileHolds(bitmap, tile, stroke.before.get(tile), 0))
      .sort((a, b) => a - b);
    if (tiles.length === 0) {
      return { recorded: false, area: null };
    }
    const sizes = tiles.map((tile) => tileByteCount(bitmap, tile));
    const total = sizes.reduce((sum, size) => sum + size, 0);
    const step = { tiles: Int32Array.from(tiles), before: new Uint8Array(total), after: new Uint8Array(total) };
    let offset = 0;
    tiles.forEach((tile, i) => {
      step.before.set(stroke.before.get(tile), offset);
      step.after.set(readTile(bitmap, tile), offset);
      offset += sizes[i];
    });
    history.steps.length = history.done;
    history.steps.push(step);
    let bytes = historyBytes(history);
    while (bytes > history.capBytes && history.steps.length > 1) {
      bytes -= stepBytes(history.steps.shift());
    }
    history.done = history.steps.length;
    return { recorded: true, area: stepArea(bitmap, step) };
  }

  // Writes one side of a step into the bitmap once every tile is found
  // holding the other side: steps of another state of the drawing are refused
  // before any byte is written.
  function applyStep(bitmap, step, found, wanted) {
    let offset = 0;
    for (const tile of step.tiles) {
      if (!tileHolds(bitmap, tile, found, offset)) {
        throw new Error('the drawing does not match its undo steps: they belong to another state of it');
      }
      offset += tileByteCount(bitmap, tile);
    }
    offset = 0;
    for (const tile of step.tiles) {
      writeTile(bitmap, tile, wanted, offset);
      offset += tileByteCount(bitmap, tile);
    }
    return stepArea(bitmap, step);
  }

  function checkIdle(history, bitmap) {
    checkFits(history, bitmap);
    if (history.strokeOpen) {
      throw new Error('a stroke is open: end it before undo or redo');
    }
  }

  // Takes back the last stroke; gives the area it changed, or null when there is none.
  function undo(history, bitmap) {
    checkIdle(history, bitmap);
    if (history.done === 0) {
      return null;
    }
    const step = history.steps[history.done - 1];
    const area = applyStep(bitmap, step, step.after, step.before);
    history.done -= 1;
    return area;
  }

  // Makes again the stroke last taken back; gives its area, or null when there is none.
  function redo(history, bitmap) {
    checkIdle(history, bitmap);
    if (history.done === history.steps.length) {
      return null;
    }
    const step = history.steps[history.done];
    const area = applyStep(bitmap, step, step.before, step.after);
    history.done += 1;
    return area;
  }

  function canUndo(history) {
    return !history.strokeOpen && history.done > 0;
  }

  function canRedo(history) {
    return !history.strokeOpen && history.done < history.steps.length;
  }

  const drawing = {
    WALL,
    ROAD,
    kMinSide,
    kMaxWidth,
    kMaxHeight,
    kMaxBrush,
    kTileSize,
    kHistoryBytes,
    createBitmap,
    fromMarkedBytes,
    fromPackedRows,
    restoreBitmap,
    copyBitmap,
    getPixel,
    setPixel,
    pick,
    pen,
    line,
    rectangle,
    ellipse,
    fill,
    paintPixels,
    createHistory,
    restoreHistory,
    historyBytes,
    beginStroke,
    rewindStroke,
    endStroke,
    undo,
    redo,
    canUndo,
    canRedo,
  };
  if (typeof module !== 'undefined' && module.exports) {
    module.exports = drawing;
  } else {
    globalThis.VtDrawing = drawing;
  }
})();
