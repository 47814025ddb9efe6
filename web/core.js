// SPDX-License-Identifier: GPL-2.0-or-later
// The core, compiled to wasm, behind plain functions: bytes and texts go in
// through the wasm memory, answers come back as JSON, and the lines the core
// reports on standard error are collected for each call.
// A classic script (see logic.js), after vt_page.js and logic.js.
(function () {
'use strict';

async function startCore() {
  const { reportedText } = globalThis.VtLogic;
  const reported = [];
  const module = await createVtCore({
    print: (line) => reported.push(line),
    printErr: (line) => reported.push(line),
  });
  module._vt_page_start();
  const colours = JSON.parse(module.UTF8ToString(module._vt_page_colours()));

  const withText = (text, work) => {
    if (text === null || text === undefined) {
      return work(0);
    }
    const length = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(length);
    module.stringToUTF8(text, at, length);
    try {
      return work(at);
    } finally {
      module._free(at);
    }
  };
  const withBytes = (bytes, work) => {
    const at = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, at);
    try {
      return work(at);
    } finally {
      module._free(at);
    }
  };
  // One call: its answer, and the lines it reported, in words.
  const call = (work) => {
    reported.length = 0;
    const answer = JSON.parse(module.UTF8ToString(work()));
    answer.lines = reported.map((line) => reportedText(line));
    return answer;
  };

  return {
    colours,
    loadPicture(fileName, bytes) {
      const answer = call(() =>
        withText(fileName, (name) => withBytes(bytes, (at) => module._vt_page_load_picture(name, at, bytes.length))),
      );
      if (answer.status === 0) {
        const at = module._vt_page_marked();
        answer.marked = module.HEAPU8.slice(at, at + answer.width * answer.height);
      }
      return answer;
    },
    readLike(fileName, bytes) {
      if (fileName === null) {
        return call(() => module._vt_page_read_like(0, 0, 0));
      }
      return call(() =>
        withText(fileName, (name) => withBytes(bytes, (at) => module._vt_page_read_like(name, at, bytes.length))),
      );
    },
    makeTrack(answers) {
      const positions = answers.positions;
      const answer = call(() =>
        withText(answers.name, (name) =>
          withText(answers.laps, (laps) =>
            withText(answers.angle, (angle) =>
              withText(answers.comment, (comment) => {
                if (positions === null) {
                  return module._vt_page_make_track(name, laps, angle, comment, 0);
                }
                const at = module._malloc(positions.length * 2);
                new Int16Array(module.HEAPU8.buffer, at, positions.length).set(positions);
                try {
                  return module._vt_page_make_track(name, laps, angle, comment, at);
                } finally {
                  module._free(at);
                }
              }),
            ),
          ),
        ),
      );
      if (answer.status === 0) {
        const at = module._vt_page_track();
        answer.bytes = module.HEAPU8.slice(at, at + answer.length);
      }
      return answer;
    },
    checkText(kind, text) {
      return call(() => withText(text, (at) => module._vt_page_check_text(kind === 'name' ? 0 : 1, at)));
    },
    checkNumber(text) {
      return call(() => withText(text, (at) => module._vt_page_check_number(at)));
    },
    // The wall's pixels for the fourth segment's two placed ends: x, y pairs.
    wallCells(first, second) {
      const count = module._vt_page_wall(first.x, first.y, second.x, second.y);
      const at = module._vt_page_wall_cells();
      return new Int32Array(module.HEAPU8.buffer.slice(at, at + count * 8));
    },
    stepText(click) {
      return call(() => module._vt_page_step_text(click)).text;
    },
    memory() {
      return call(() => module._vt_page_memory());
    },
  };
}

globalThis.VtCore = { startCore };
})();
