// The GL error check that ends every frame, in the browser: each error a frame makes is
// reported once, by name, as soon as that frame has been handed to the browser and before the
// next one draws; and no call inside a frame makes the page wait for the GPU to finish it.
// The errors are real ones, made in the browser's own WebGL context by the test, in the
// frames it picks.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { DemoPage, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();
let demo;
afterEach(async () => {
  await demo?.close();
  demo = null;
});

// (A prelude's source text.) Watches the page's WebGL context, counting frames as the page does
// (Module.frames: the frames handed to the browser so far). A frame is under way from its
// first clear until it is handed over. In the frames listed, the test makes one error of its
// own at the frame's first draw: enable() of a capability that does not exist, INVALID_ENUM.
const probe = (erringFrames) => `(() => {
  const erring = new Set(${JSON.stringify(erringFrames)});
  const proto = WebGL2RenderingContext.prototype;
  const seen = window.errorProbe = { waitedInFrame: [], checks: 0, reports: [], erred: [] };
  const handedOver = () => window.Module.frames;
  let clearedIn = -1;
  const underway = () => clearedIn === handedOver();
  const clear = proto.clearBufferfv;
  proto.clearBufferfv = function (...args) {
    clearedIn = handedOver();
    return clear.apply(this, args);
  };
  // The calls that hold the main thread until the GPU process has caught up.
  for (const name of ['getError', 'finish', 'readPixels', 'getBufferSubData', 'clientWaitSync']) {
    const original = proto[name];
    proto[name] = function (...args) {
      if (underway()) seen.waitedInFrame.push(name + ' in frame ' + (handedOver() + 1));
      else if (name === 'getError') seen.checks++;
      return original.apply(this, args);
    };
  }
  for (const name of ['drawArrays', 'drawElements']) {
    const original = proto[name];
    proto[name] = function (...args) {
      const frame = handedOver() + 1;
      if (erring.has(frame) && !seen.erred.includes(frame)) {
        seen.erred.push(frame);
        this.enable(0x7fff);
      }
      return original.apply(this, args);
    };
  }
  // What the program prints of GL errors, with the frame it was printed after, and whether the
  // next frame had begun drawing by then.
  const log = console.log;
  console.log = function (text, ...rest) {
    if (String(text).startsWith('OpenGL ERROR')) {
      seen.reports.push({ text, after: handedOver(), nextUnderway: underway() });
    }
    return log.call(this, text, ...rest);
  };
})();`;

const range = (first, count) => Array.from({ length: count }, (_, i) => first + i);
const CASES = [
  { name: 'no error', erring: [], console: null },
  { name: 'an error in one frame', erring: [12], console: /^OpenGL ERROR: GL_INVALID_ENUM\.$/m },
  // The page's console folds a line repeated into one with its count.
  { name: 'an error in each of 30 frames', erring: range(12, 30),
    console: /^OpenGL ERROR: GL_INVALID_ENUM\. × 30$/m },
];

for (const row of CASES) {
  test(`GL errors: ${row.name}`, async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url, { beforeLoad: probe(row.erring) });
    const last = Math.max(0, ...row.erring);
    await demo.waitForFrames(last + 20);
    const seen = await demo.page.evaluate(() => structuredClone(window.errorProbe));
    const frames = await demo.frames();

    assert.deepEqual(seen.waitedInFrame, [], 'no frame may wait for the GPU to finish it');
    assert.ok(seen.checks >= frames - 1, `${seen.checks} checks for ${frames} frames`);
    assert.deepEqual(seen.erred, row.erring, 'the test made its errors in the frames it picked');
    // Each frame's error reported once, by name, after that frame was handed over and before
    // the next began.
    assert.deepEqual(seen.reports, row.erring.map((frame) =>
      ({ text: 'OpenGL ERROR: GL_INVALID_ENUM.', after: frame, nextUnderway: false })));
    const shown = await demo.pageConsole();
    if (row.console) assert.match(shown, row.console);
    else assert.doesNotMatch(shown, /OpenGL ERROR/);
  });
}
