// SPDX-License-Identifier: GPL-2.0-or-later
// The page's own rules, apart from the document so that node's test runner
// checks them: where the pointer's square lies, the nine clicks and their
// undo, the line the fourth segment draws, and which answers the track takes
// from the form and which from the earlier track.
// A classic script, not a module: a page opened from the file system may
// not load modules. In node it is a CommonJS module, for the unit tests.
(function () {
  'use strict';

  // The pointer's square is 8 x 8 picture pixels; a position is its top-left
  // corner, 4 up and left of the pixel under the pointer.
  const kSquareSize = 8;
  const kSquareCentre = 4;
  const kClicks = 9;

  function cssColour(rgb, alpha = 1) {
    return `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})`;
  }

  function clamp(value, low, high) {
    return Math.min(Math.max(value, low), high);
  }

  // The picture pixel under a point of the canvas's box, kept on the picture.
  function pixelAt(clientX, clientY, box, width, height) {
    const x = Math.floor(((clientX - box.left) * width) / box.width);
    const y = Math.floor(((clientY - box.top) * height) / box.height);
    return { x: clamp(x, 0, width - 1), y: clamp(y, 0, height - 1) };
  }

  // The stored position of the square around a pixel: kept within 0 ... size - 8.
  function squareAt(pixel, width, height) {
    return {
      x: clamp(pixel.x - kSquareCentre, 0, width - kSquareSize),
      y: clamp(pixel.y - kSquareCentre, 0, height - kSquareSize),
    };
  }

  // The placement: the points clicked so far, in click order (the ends of
  // segments 1 to 4, then the start), and the earlier track's, shown as a guide.
  function newPlacement(guide = null) {
    return { points: guide ? guide.map((p) => ({ ...p })) : [], guide };
  }

  function placePoint(placement, point) {
    if (placement.points.length < kClicks) {
      placement.points.push({ x: point.x, y: point.y });
    }
  }

  function undoPoint(placement) {
    placement.points.pop();
  }

  function placementDone(placement) {
    return placement.points.length === kClicks;
  }

  // The 18 numbers of the placement in the track's order: x1, y1, x2, y2 for
  // each segment, then the start's x and y.
  function placementNumbers(placement) {
    return placement.points.flatMap((p) => [p.x, p.y]);
  }

  // The earlier track's 18 numbers as nine points.
  function pointsOfNumbers(numbers) {
    const points = [];
    for (let i = 0; i + 1 < numbers.length; i += 2) {
      points.push({ x: numbers[i], y: numbers[i + 1] });
    }
    return points;
  }

  // What the track is made from: each answer as typed, or null where the
  // earlier track gives it and the form still holds its value, as vt_build
  // takes a field from --like unless an option gives it; the placement too.
  // Without an earlier track an empty number is not given (its default holds).
  function answersForTrack(form, like, placement) {
    const given = (field) => {
      if (like && form[field] === like.form[field]) {
        return null;
      }
      if (!like && (field === 'laps' || field === 'angle') && form[field].trim() === '') {
        return null;
      }
      return form[field];
    };
    const numbers = placementNumbers(placement);
    const likeNumbers = like ? like.positions : null;
    const samePlacement =
      likeNumbers && likeNumbers.length === numbers.length && likeNumbers.every((n, i) => n === numbers[i]);
    return {
      name: given('name'),
      laps: given('laps'),
      angle: given('angle'),
      comment: given('comment'),
      positions: samePlacement ? null : numbers,
    };
  }

  // The picture's file name without its extension: the name vt_build gives a
  // track when no other is given.
  function baseName(fileName) {
    const name = fileName.slice(fileName.lastIndexOf('/') + 1);
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // A line the core reported, without the program's name before it.
  // The core's standard error counts as a terminal in a browser, so its lines
  // end in a carriage return too, which is no part of the words.
  function reportedText(line, program = 'vt_page') {
    const prefix = `${program}: `;
    const text = line.replace(/\r$/, '');
    return text.startsWith(prefix) ? text.slice(prefix.length) : text;
  }

  // The square under the pointer moved by the arrow keys, one picture pixel a press.
  function movedPixel(pixel, key, width, height) {
    const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const step = steps[key];
    if (!step) {
      return null;
    }
    return { x: clamp(pixel.x + step[0], 0, width - 1), y: clamp(pixel.y + step[1], 0, height - 1) };
  }

  // How large the picture is shown: whole times when it fits at least once,
  // else the fraction that fits.
  function shownScale(width, height, roomWidth, roomHeight) {
    const fit = Math.min(roomWidth / width, roomHeight / height);
    return fit >= 1 ? Math.max(1, Math.floor(fit)) : fit;
  }

  const logic = { kSquareSize, kSquareCentre, kClicks, cssColour, clamp, pixelAt, squareAt, newPlacement, placePoint, undoPoint, placementDone, placementNumbers, pointsOfNumbers, answersForTrack, baseName, reportedText, movedPixel, shownScale };
  if (typeof module !== 'undefined' && module.exports) {
    module.exports = logic;
  } else {
    globalThis.VtLogic = logic;
  }
})();
