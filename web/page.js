// SPDX-License-Identifier: GPL-2.0-or-later
// The track maker's page: the picture shown in the window's colouring, the
// nine clicks (pointer, touch, pen or keys), the four answers checked as they
// are typed, and the track made by the core and offered as a download.
// A classic script (see logic.js), after vt_page.js, logic.js and core.js.
(function () {
  'use strict';

  const L = globalThis.VtLogic;
  const $ = (id) => document.getElementById(id);
  const view = $('view');
  const magnifier = $('magnifier');
  const fields = ['name', 'laps', 'angle', 'comment'];

  const state = {
    core: null,
    picture: null, // { fileName, width, height, image (a canvas at 1:1) }
    placement: L.newPlacement(),
    like: null, // { fileName, form, positions, width, height }
    cursor: { x: 0, y: 0 }, // the picture pixel under the pointer or the keys
    cursorShown: false,
    scale: 1,
    autoName: '', // the name the page gave from the picture's file name
    downloadUrl: null,
    problems: {},
  };
  // For people and tests that script the page: times in milliseconds and the core's memory.
  const timings = { ready: 0, load: 0, shown: 0, make: 0, loads: 0, likes: 0, makes: 0 };
  globalThis.vtPage = {
    timings,
    memory: () => state.core.memory(),
    wallCells: (first, second) => Array.from(state.core.wallCells(first, second)),
    ready: false,
  };

  function showMessage(lines, isNote) {
    const message = $('message');
    message.textContent = lines.join('\n');
    message.className = isNote ? 'note' : '';
  }

  function showStatus() {
    let text;
    if (!state.picture) {
      text = 'Choose a picture.';
    } else if (!L.placementDone(state.placement)) {
      text = state.core.stepText(state.placement.points.length + 1);
    } else {
      text = 'All 9 placed: make the track, or undo to place again';
    }
    $('status').textContent = text;
    $('undo').disabled = !state.picture || state.placement.points.length === 0;
    const answered = fields.every((field) => !state.problems[field]);
    $('make').disabled = !(state.picture && L.placementDone(state.placement) && answered);
  }

  function colour(name, alpha) {
    return L.cssColour(state.core.colours[name], alpha);
  }

  function segmentColour(index, alpha) {
    return L.cssColour(state.core.colours.segments[index], alpha);
  }

  // The centre of a stored position's square, in picture pixels.
  const centre = (p) => ({ x: p.x + L.kSquareCentre + 0.5, y: p.y + L.kSquareCentre + 0.5 });

  function drawPoints(ctx, k, points, faint) {
    const alpha = faint ? 0.35 : 1;
    for (let segment = 0; segment < 4; segment += 1) {
      const first = points[2 * segment];
      const second = points[2 * segment + 1];
      if (!first) {
        break;
      }
      ctx.strokeStyle = segmentColour(segment, alpha);
      ctx.fillStyle = segmentColour(segment, alpha);
      const a = centre(first);
      if (!second) {
        ctx.fillRect(first.x * k, first.y * k, L.kSquareSize * k, L.kSquareSize * k);
        continue;
      }
      const b = centre(second);
      // The fourth segment's colour shows as a band around the wall drawn over it.
      ctx.lineWidth = segment === 3 && !faint ? Math.max(6, 3 * k) : Math.max(2, k);
      ctx.beginPath();
      ctx.moveTo(a.x * k, a.y * k);
      ctx.lineTo(b.x * k, b.y * k);
      ctx.stroke();
      if (segment === 3 && !faint) {
        // The wall the fourth segment makes: the very pixels the core draws.
        ctx.fillStyle = colour('marked');
        const wall = state.core.wallCells(first, second);
        for (let i = 0; i < wall.length; i += 2) {
          ctx.fillRect(wall[i] * k, wall[i + 1] * k, Math.max(k, 1), Math.max(k, 1));
        }
      }
      if (!faint) {
        const label = String(segment + 1);
        const size = 14 * (window.devicePixelRatio || 1);
        ctx.font = `bold ${size}px sans-serif`;
        const mx = ((a.x + b.x) / 2) * k;
        const my = ((a.y + b.y) / 2) * k;
        ctx.fillStyle = colour('cleared', 0.85);
        ctx.fillRect(mx - size * 0.45, my - size * 0.6, size * 0.9, size * 1.2);
        ctx.fillStyle = segmentColour(segment, 1);
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillText(label, mx, my);
      }
    }
    const start = points[8];
    if (start) {
      const c = centre(start);
      ctx.fillStyle = colour('start', alpha);
      ctx.beginPath();
      ctx.arc(c.x * k, c.y * k, Math.max(5, 3 * k), 0, 2 * Math.PI);
      ctx.fill();
    }
  }

  function nextColour() {
    const placed = state.placement.points.length;
    return placed >= 8 ? colour('start') : segmentColour(Math.min(Math.floor(placed / 2), 3));
  }

  function draw() {
    const ctx = view.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, view.width, view.height);
    if (!state.picture) {
      return;
    }
    const { width, height, image } = state.picture;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(image, 0, 0, view.width, view.height);
    const k = view.width / width;
    if (state.placement.guide) {
      drawPoints(ctx, k, state.placement.guide, true);
    }
    drawPoints(ctx, k, state.placement.points, false);
    const square = L.squareAt(state.cursor, width, height);
    if (state.cursorShown && !L.placementDone(state.placement)) {
      ctx.strokeStyle = nextColour();
      ctx.lineWidth = Math.max(1, k / 4);
      ctx.strokeRect(square.x * k, square.y * k, L.kSquareSize * k, L.kSquareSize * k);
    }
    drawMagnifier(square, height);
  }

  // Pictures shown below twice their size get the square and its surroundings enlarged.
  const kMagnified = 24;
  function drawMagnifier(square) {
    magnifier.hidden = state.scale >= 2;
    if (magnifier.hidden) {
      return;
    }
    const ctx = magnifier.getContext('2d');
    const k = magnifier.width / kMagnified;
    const left = square.x + L.kSquareCentre - kMagnified / 2;
    const top = square.y + L.kSquareCentre - kMagnified / 2;
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = colour('cleared');
    ctx.fillRect(0, 0, magnifier.width, magnifier.height);
    ctx.drawImage(state.picture.image, left, top, kMagnified, kMagnified, 0, 0, magnifier.width, magnifier.height);
    ctx.strokeStyle = nextColour();
    ctx.lineWidth = 2;
    ctx.strokeRect((square.x - left) * k, (square.y - top) * k, L.kSquareSize * k, L.kSquareSize * k);
  }

  function layout() {
    if (!state.picture) {
      return;
    }
    const { width, height } = state.picture;
    const area = $('picture-area').getBoundingClientRect();
    const room = Math.max(160, area.width - 210);
    state.scale = L.shownScale(width, height, room, Math.max(240, window.innerHeight * 0.75));
    const shownWidth = width * state.scale;
    const shownHeight = height * state.scale;
    view.style.width = `${shownWidth}px`;
    view.style.height = `${shownHeight}px`;
    const ratio = window.devicePixelRatio || 1;
    view.width = Math.max(1, Math.round(shownWidth * ratio));
    view.height = Math.max(1, Math.round(shownHeight * ratio));
    draw();
  }

  // The picture at its own size in the window's colours; throws when the
  // browser cannot give the memory for it.
  function pictureImage(answer) {
    const { width, height, marked } = answer;
    const image = document.createElement('canvas');
    image.width = width;
    image.height = height;
    const ctx = image.getContext('2d');
    if (!ctx || image.width !== width || image.height !== height) {
      throw new RangeError('the view cannot be made');
    }
    const data = ctx.createImageData(width, height);
    const pixels = new Uint32Array(data.data.buffer);
    const pack = (rgb) => (0xff << 24) | (rgb[2] << 16) | (rgb[1] << 8) | rgb[0]; // little-endian RGBA
    const on = pack(state.core.colours.marked);
    const off = pack(state.core.colours.cleared);
    for (let i = 0; i < marked.length; i += 1) {
      pixels[i] = marked[i] ? on : off;
    }
    ctx.putImageData(data, 0, 0);
    return image;
  }

  function hideDownload() {
    const link = $('download');
    link.hidden = true;
    link.removeAttribute('href');
    link.removeAttribute('download');
    if (state.downloadUrl) {
      URL.revokeObjectURL(state.downloadUrl);
      state.downloadUrl = null;
    }
  }

  // No picture shown, none in the core: the page as before the first one.
  function clearPicture() {
    state.picture = null;
    state.placement = L.newPlacement();
    view.dataset.width = '0';
    view.dataset.height = '0';
    view.width = 1;
    view.height = 1;
    view.style.width = '0px';
    view.style.height = '0px';
    magnifier.hidden = true;
  }

  function showRefusal(answer) {
    showMessage(answer.lines.length ? answer.lines : [answer.line], false);
  }

  // A file's bytes, or the core's line that says they cannot be read.
  async function readFile(file, part) {
    try {
      return { bytes: new Uint8Array(await part.arrayBuffer()) };
    } catch (error) {
      return { refusal: state.core.readRefusal(file.name, error.message || String(error)) };
    }
  }

  // The picture is judged by its first bytes before it is read whole. A
  // picture refused, whatever refuses it (its header, its reading, the memory
  // for it, its view), is dropped from the core with the one before it, and
  // the page is cleared: never one picture shown and another made.
  async function takePicture(file, chosenAt) {
    const refuse = (answer) => {
      state.core.dropPicture();
      hideDownload();
      clearPicture();
      showRefusal(answer);
      draw();
      showStatus();
      timings.loads += 1;
    };
    const head = await readFile(file, file.slice(0, state.core.headerLength));
    const judged = head.refusal || state.core.judgePicture(file.name, head.bytes, file.size);
    if (judged.status !== 0) {
      refuse(judged);
      return;
    }
    const whole = await readFile(file, file);
    if (whole.refusal) {
      refuse(whole.refusal);
      return;
    }
    const started = performance.now();
    const answer = state.core.loadPicture(file.name, whole.bytes);
    timings.load = performance.now() - started;
    if (answer.status !== 0) {
      refuse(answer);
      return;
    }
    let image;
    try {
      image = pictureImage(answer);
    } catch (error) {
      refuse(state.core.memoryRefusal(file.name, true));
      return;
    }
    hideDownload();
    state.picture = { fileName: file.name, width: answer.width, height: answer.height, image };
    view.dataset.width = String(answer.width);
    view.dataset.height = String(answer.height);
    state.cursor = { x: Math.floor(answer.width / 2), y: Math.floor(answer.height / 2) };
    state.placement = state.like ? L.newPlacement(L.pointsOfNumbers(state.like.positions)) : L.newPlacement();
    if (!state.like && ($('name').value === '' || $('name').value === state.autoName)) {
      state.autoName = L.baseName(file.name);
      $('name').value = state.autoName;
      checkField('name');
    }
    showMessage(answer.lines, true);
    layout();
    showStatus();
    timings.loads += 1;
    requestAnimationFrame(() => {
      timings.shown = performance.now() - chosenAt;
    });
  }

  async function takeLike(file) {
    const read = await readFile(file, file);
    if (read.refusal) {
      state.core.readLike(null); // the core forgets the earlier track too
    }
    const answer = read.refusal || state.core.readLike(file.name, read.bytes);
    timings.likes += 1;
    hideDownload();
    if (answer.status !== 0) {
      state.like = null;
      state.placement.guide = null;
      $('forget-like').hidden = true;
      draw();
      showMessage(answer.lines.length ? answer.lines : [answer.line], false);
      return;
    }
    const form = { name: answer.name, laps: String(answer.laps), angle: String(answer.angle), comment: answer.comment };
    state.like = { fileName: file.name, form, positions: answer.positions, width: answer.width, height: answer.height };
    for (const field of fields) {
      $(field).value = form[field];
      checkField(field);
    }
    $('forget-like').hidden = false;
    if (state.picture) {
      state.placement = L.newPlacement(L.pointsOfNumbers(answer.positions));
    }
    showMessage(answer.lines, true);
    draw();
    showStatus();
  }

  function forgetLike() {
    state.core.readLike(null);
    state.like = null;
    $('like').value = '';
    state.placement.guide = null;
    $('forget-like').hidden = true;
    draw();
    showStatus();
  }

  function checkField(field) {
    const value = $(field).value;
    let answer;
    if (field === 'name' || field === 'comment') {
      answer = state.core.checkText(field, value);
    } else if (value.trim() === '') {
      answer = { ok: true };
    } else {
      answer = state.core.checkNumber(value.trim());
    }
    state.problems[field] = answer.ok ? '' : answer.problem;
    const shown = $(`${field}-problem`);
    shown.textContent = answer.ok ? '' : answer.problem;
    $(field).setAttribute('aria-invalid', answer.ok ? 'false' : 'true');
    if (answer.ok && field === 'name' && answer.kept !== value) {
      shown.textContent = `the track keeps "${answer.kept}"`;
    }
    showStatus();
  }

  function place() {
    if (!state.picture || L.placementDone(state.placement)) {
      return;
    }
    const point = L.squareAt(state.cursor, state.picture.width, state.picture.height);
    // A start the track cannot keep is not taken; the core says why.
    if (state.placement.points.length === L.kClicks - 1) {
      const problem = state.core.startProblem(point);
      if (problem) {
        showMessage([`not taken: ${problem}`], false);
        return;
      }
    }
    hideDownload();
    L.placePoint(state.placement, point);
    draw();
    showStatus();
  }

  function undo() {
    if (!state.picture) {
      return;
    }
    hideDownload();
    L.undoPoint(state.placement);
    draw();
    showStatus();
  }

  function make(event) {
    event.preventDefault();
    if ($('make').disabled) {
      return;
    }
    const answers = L.answersForTrack(
      Object.fromEntries(fields.map((field) => [field, $(field).value])), state.like, state.placement);
    const started = performance.now();
    const answer = state.core.makeTrack(answers);
    timings.make = performance.now() - started;
    timings.makes += 1;
    hideDownload();
    if (answer.status !== 0) {
      showMessage(answer.lines.length ? answer.lines : [answer.line], false);
      return;
    }
    showMessage(answer.lines, true);
    state.downloadUrl = URL.createObjectURL(new Blob([answer.bytes], { type: 'application/octet-stream' }));
    const link = $('download');
    link.href = state.downloadUrl;
    link.download = answer.fileName;
    link.textContent = `Download ${answer.fileName}`;
    link.hidden = false;
  }

  function pointerPixel(event) {
    const box = view.getBoundingClientRect();
    return L.pixelAt(event.clientX, event.clientY, box, state.picture.width, state.picture.height);
  }

  let pressed = null; // the pointer whose left press is under way
  function wireView() {
    view.addEventListener('pointermove', (event) => {
      if (!state.picture) {
        return;
      }
      state.cursor = pointerPixel(event);
      state.cursorShown = true;
      draw();
    });
    view.addEventListener('pointerleave', () => {
      state.cursorShown = document.activeElement === view;
      draw();
    });
    view.addEventListener('pointerdown', (event) => {
      if (!state.picture || event.button !== 0) {
        return;
      }
      pressed = event.pointerId;
      view.setPointerCapture(event.pointerId);
      view.focus({ preventScroll: true });
      state.cursor = pointerPixel(event);
      state.cursorShown = true;
      draw();
    });
    view.addEventListener('pointerup', (event) => {
      if (pressed !== event.pointerId || event.button !== 0) {
        return;
      }
      pressed = null;
      state.cursor = pointerPixel(event);
      place();
    });
    view.addEventListener('pointercancel', () => {
      pressed = null;
    });
    view.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      undo();
    });
    view.addEventListener('focus', () => {
      state.cursorShown = true;
      draw();
    });
    view.addEventListener('keydown', (event) => {
      if (!state.picture) {
        return;
      }
      const moved = L.movedPixel(state.cursor, event.key, state.picture.width, state.picture.height);
      if (moved) {
        event.preventDefault();
        state.cursor = moved;
        state.cursorShown = true;
        draw();
      } else if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        place();
      }
    });
    // Backspace takes back the last point wherever it is pressed outside a field.
    document.addEventListener('keydown', (event) => {
      const inField = event.target instanceof HTMLInputElement;
      if (event.key === 'Backspace' && !inField) {
        event.preventDefault();
        undo();
      }
    });
  }

  function wireFiles() {
    $('picture').addEventListener('change', (event) => {
      const chosenAt = performance.now();
      const file = event.target.files[0];
      if (file) {
        takePicture(file, chosenAt);
      }
    });
    // Cleared as the chooser opens, so that the same file chosen again is read again.
    for (const id of ['picture', 'like']) {
      $(id).addEventListener('click', (event) => {
        event.target.value = '';
      });
    }
    $('like').addEventListener('change', (event) => {
      const file = event.target.files[0];
      if (file) {
        takeLike(file);
      }
    });
    $('forget-like').addEventListener('click', forgetLike);
    const drop = $('drop');
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    document.addEventListener('dragleave', () => drop.classList.remove('over'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      const file = event.dataTransfer.files[0];
      if (!file) {
        return;
      }
      if (/\.89s$/i.test(file.name)) {
        takeLike(file);
      } else {
        takePicture(file, performance.now());
      }
    });
  }

  async function start() {
    state.core = await globalThis.VtCore.startCore();
    wireView();
    wireFiles();
    for (const field of fields) {
      $(field).addEventListener('input', () => checkField(field));
      checkField(field);
    }
    $('undo').addEventListener('click', undo);
    $('answers').addEventListener('submit', make);
    window.addEventListener('resize', layout);
    showStatus();
    timings.ready = performance.now();
    globalThis.vtPage.ready = true;
    document.body.dataset.ready = 'true';
  }

  start().catch((error) => showMessage([`the page could not start: ${error.message}`], false));
})();
