// SPDX-License-Identifier: GPL-2.0-or-later
// The core, compiled to wasm, behind plain functions: bytes and texts go in
// through the wasm memory (a chosen picture straight into the core's files),
// answers come back as JSON with the lines the core reported, in the page's
// words. Every block asked of the core's memory is checked: one that cannot
// be had is refused in the core's words, and nothing is written there.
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
  const json = (at) => JSON.parse(module.UTF8ToString(at));
  const colours = json(module._vt_page_colours());
  const incoming = json(module._vt_page_incoming());

  // The core's words for memory it could not give: the answer of a call
  // that never reached it, so the page keeps what it had.
  const memoryRefusal = (fileName, showing) => {
    const length = fileName === null ? 0 : module.lengthBytesUTF8(fileName) + 1;
    const at = length > 0 ? module._malloc(length) : 0;
    if (at !== 0) {
      module.stringToUTF8(fileName, at, length);
    }
    try {
      const answer = json(module._vt_page_memory_refusal(at, showing ? 1 : 0));
      answer.lines = [];
      answer.problem = answer.line; // for the checks of the answers' fields
      answer.untouched = true;
      return answer;
    } finally {
      if (at !== 0) {
        module._free(at);
      }
    }
  };
  // A block of the core's memory, or 0 when it cannot be had.
  const allocate = (length) => module._malloc(Math.max(length, 1));
  // Thrown where a block could not be had; caught by call.
  class NoMemory extends Error {}

  const withText = (text, work) => {
    if (text === null || text === undefined) {
      return work(0);
    }
    const length = module.lengthBytesUTF8(text) + 1;
    const at = allocate(length);
    if (at === 0) {
      throw new NoMemory();
    }
    module.stringToUTF8(text, at, length);
    try {
      return work(at);
    } finally {
      module._free(at);
    }
  };
  const withBytes = (bytes, work) => {
    const at = allocate(bytes.length);
    if (at === 0) {
      throw new NoMemory();
    }
    module.HEAPU8.set(bytes, at);
    try {
      return work(at);
    } finally {
      module._free(at);
    }
  };
  // One call: its answer, with the lines the core gave, or reported where it
  // gave none; the memory refusal when a block for it could not be had.
  const call = (work, fileName = null) => {
    reported.length = 0;
    let answer;
    try {
      answer = json(work());
    } catch (error) {
      if (error instanceof NoMemory) {
        return memoryRefusal(fileName, false);
      }
      throw error;
    }
    if (!Array.isArray(answer.lines)) {
      answer.lines = reported.map((line) => reportedText(line));
    }
    return answer;
  };

  return {
    colours,
    headerLength: incoming.headerLength,
    memoryRefusal,
    // A picture judged by its first bytes and its file's length, before it is read.
    judgePicture(fileName, head, fileLength) {
      return call(
        () =>
          withText(fileName, (name) =>
            withBytes(head, (at) => module._vt_page_judge_picture(name, at, head.length, fileLength)),
          ),
        fileName,
      );
    },
    readRefusal(fileName, reason) {
      return call(() => withText(fileName, (name) => withText(reason, (why) => module._vt_page_read_refusal(name, why))));
    },
    // The picture's bytes go into the core's files as they are, owned there:
    // no copy of them passes through the core's memory. untouched: the core
    // still holds the picture it had.
    loadPicture(fileName, bytes, invert = false) {
      try {
        module.FS.writeFile(incoming.path, bytes, { canOwn: true });
      } catch (error) {
        return memoryRefusal(fileName, false);
      }
      let answer;
      try {
        answer = call(() => withText(fileName, (name) => module._vt_page_load_picture(name, invert ? 1 : 0)), fileName);
      } finally {
        if (module.FS.analyzePath(incoming.path).exists) {
          module.FS.unlink(incoming.path);
        }
      }
      if (answer.status === 0) {
        try {
          const at = module._vt_page_marked();
          answer.marked = module.HEAPU8.slice(at, at + answer.width * answer.height);
        } catch (error) {
          module._vt_page_drop_picture();
          const refused = memoryRefusal(fileName, true);
          refused.untouched = false;
          return refused;
        }
      }
      return answer;
    },
    // The picture last loaded, dropped: the page could not show it.
    dropPicture() {
      module._vt_page_drop_picture();
    },
    readLike(fileName, bytes) {
      if (fileName === null) {
        return call(() => module._vt_page_read_like(0, 0, 0));
      }
      return call(
        () => withText(fileName, (name) => withBytes(bytes, (at) => module._vt_page_read_like(name, at, bytes.length))),
        fileName,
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
                const at = allocate(positions.length * 2);
                if (at === 0) {
                  throw new NoMemory();
                }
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
    // Why a start at this position cannot be kept in a track; empty when it can.
    startProblem(point) {
      return call(() => module._vt_page_start_problem(point.x, point.y)).problem;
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
