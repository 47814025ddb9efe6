// SPDX-License-Identifier: GPL-2.0-or-later
// The page's own rules, under node's test runner.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const L = require(path.join(__dirname, '../../web/logic.js'));

test('the square under the pointer: pixel - 4, kept within 0 ... size - 8', () => {
  const box = { left: 10, top: 20, width: 320, height: 200 }; // a 160 x 100 picture at 2x
  const cases = [
    // picture pixel, expected stored position
    [{ x: 50, y: 40 }, { x: 46, y: 36 }],
    [{ x: 0, y: 0 }, { x: 0, y: 0 }],
    [{ x: 3, y: 99 }, { x: 0, y: 92 }],
    [{ x: 159, y: 50 }, { x: 152, y: 46 }],
  ];
  for (const [pixel, stored] of cases) {
    const clientX = box.left + ((pixel.x + 0.5) * box.width) / 160;
    const clientY = box.top + ((pixel.y + 0.5) * box.height) / 100;
    const at = L.pixelAt(clientX, clientY, box, 160, 100);
    assert.deepEqual(at, pixel);
    assert.deepEqual(L.squareAt(at, 160, 100), stored);
  }
  // Beyond the box's edge the pointer is kept on the picture.
  assert.deepEqual(L.pixelAt(0, 500, box, 160, 100), { x: 0, y: 99 });
});

test('nine clicks, undo takes back the last, and no tenth is kept', () => {
  const placement = L.newPlacement();
  for (let i = 0; i < 10; i += 1) {
    L.placePoint(placement, { x: i, y: 2 * i });
  }
  assert.equal(placement.points.length, 9);
  assert.ok(L.placementDone(placement));
  L.undoPoint(placement);
  assert.ok(!L.placementDone(placement));
  assert.deepEqual(placement.points.at(-1), { x: 7, y: 14 });
  L.placePoint(placement, { x: 40, y: 41 });
  assert.deepEqual(L.placementNumbers(placement).slice(-2), [40, 41]);
  // Undo on nothing placed leaves nothing placed.
  const empty = L.newPlacement();
  L.undoPoint(empty);
  assert.equal(empty.points.length, 0);
});

test('an earlier track gives the guide and the placement, apart from each other', () => {
  const numbers = Array.from({ length: 18 }, (_, i) => i * 3);
  const guide = L.pointsOfNumbers(numbers);
  const placement = L.newPlacement(guide);
  assert.ok(L.placementDone(placement));
  assert.deepEqual(L.placementNumbers(placement), numbers);
  L.undoPoint(placement);
  assert.equal(placement.guide.length, 9, 'the guide stays whole');
});

test('the answers the track takes from the form, and those it leaves to the earlier track', () => {
  const placement = L.newPlacement(L.pointsOfNumbers(Array.from({ length: 18 }, (_, i) => i)));
  const form = { name: 'oval', laps: '3', angle: '', comment: 'hi' };
  assert.deepEqual(L.answersForTrack(form, null, placement), {
    name: 'oval', laps: '3', angle: null, comment: 'hi', positions: L.placementNumbers(placement),
  });
  const like = { form: { name: 'oval', laps: '2', angle: '', comment: 'hi' }, positions: L.placementNumbers(placement) };
  assert.deepEqual(L.answersForTrack(form, like, placement), {
    name: null, laps: '3', angle: null, comment: null, positions: null,
  });
  L.undoPoint(placement);
  L.placePoint(placement, { x: 90, y: 91 });
  assert.deepEqual(L.answersForTrack(form, like, placement).positions.slice(-2), [90, 91]);
});

test('small helpers: the base name, the reported text, the keys and the scale', () => {
  assert.equal(L.baseName('oval.png'), 'oval');
  assert.equal(L.baseName('my.track.bmp'), 'my.track');
  assert.equal(L.baseName('.hidden'), '.hidden');
  assert.equal(L.reportedText('vt_page: note: x'), 'note: x');
  assert.equal(L.reportedText('other: x'), 'other: x');
  assert.equal(L.reportedText('vt_page: refused\r'), 'refused');
  assert.deepEqual(L.movedPixel({ x: 0, y: 5 }, 'ArrowLeft', 10, 10), { x: 0, y: 5 });
  assert.deepEqual(L.movedPixel({ x: 3, y: 9 }, 'ArrowDown', 10, 10), { x: 3, y: 9 });
  assert.deepEqual(L.movedPixel({ x: 3, y: 5 }, 'ArrowRight', 10, 10), { x: 4, y: 5 });
  assert.equal(L.movedPixel({ x: 3, y: 5 }, 'a', 10, 10), null);
  assert.equal(L.shownScale(160, 100, 700, 500), 4);
  assert.equal(L.shownScale(2048, 2048, 1024, 800), 800 / 2048);
});
