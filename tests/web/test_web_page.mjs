// The browser build's page as a visitor meets it: its title and canvas, the console report
// and the keys table, every body on screen, no GL or WebGL error, and the status at the end.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DemoPage, HELP_TEXT, WINDOW_TITLE, serverAndBrowser,
  stepUntilEveryBodyShows } from './harness.mjs';

const shared = serverAndBrowser();

test('the page reports, shows every body and ends with status 0', async () => {
  const demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames();

  assert.equal(await demo.page.title(), WINDOW_TITLE);
  const canvas = await demo.page.$eval('#canvas', (c) => {
    const box = c.getBoundingClientRect();
    return [c.width, c.height, box.width, box.height];
  });
  assert.deepEqual(canvas, [800, 600, 800, 600]);

  // The report: the browser's own WebGL strings, as the program asked for them.
  const webgl = await demo.page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    return [gl.getParameter(gl.RENDERER), gl.getParameter(gl.VERSION),
      gl.getParameter(gl.SHADING_LANGUAGE_VERSION)];
  });
  const printed = await demo.printed();
  const lines = printed.split('\n');
  assert.equal(lines[0], `Renderer: ${webgl[0]}`);
  assert.match(lines[1], /^OpenGL version supported OpenGL ES 3\.0 /);
  assert.ok(lines[1].includes(webgl[1]), lines[1]);
  assert.match(lines[2], /^Supported GLSL version is OpenGL ES GLSL ES 3\.00? .*\.$/);
  assert.ok(lines[2].includes(webgl[2]), lines[2]);
  assert.match(lines[3], /^Using GLEW version [0-9.]+\.$/);
  assert.equal(lines.slice(4).join('\n'), HELP_TEXT);
  // The same text on the page, below the canvas.
  assert.equal(await demo.page.$eval('#console', (c) => c.textContent), printed);

  await demo.key('r');
  const shot = await stepUntilEveryBodyShows(demo);
  assert.deepEqual(shot.missingBodies(), []);
  assert.deepEqual([shot.width, shot.height], [800, 600]);

  await demo.press('Escape');
  await demo.waitForText('Kelvora ended with status 0.');
  // Nothing went wrong on the way: no GL error the program found, and where the browser's
  // console can be read (not over WebKit's plain WebDriver), no WebGL call the browser
  // refused (Chromium's and Firefox's wordings) and no script error.
  assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
  if (demo.hasBrowserConsole) {
    assert.ok(demo.console.some((m) => m.text === 'Kelvora ended with status 0.'));
    assert.deepEqual(demo.console.filter((m) =>
      /WebGL: INVALID_|WebGL warning|pageerror/.test(m.text + m.type)), []);
  }
  await demo.close();
});

// Between frames the program sleeps for events up to 1/60 s, as on the desktop, and the
// browser draws and delivers keys meanwhile. Judged by the sleep each frame asks the browser
// for (the timer its wait sets, the moment the frame is handed over), not by frames counted
// against the clock, which a slow machine would pass with any pacing.
function recordingWaits() {
  const waits = [];
  window.kelvoraWaits = waits;
  // The first timer set after a frame is counted is that frame's wait: the program hands its
  // frame over and sleeps, in one go. The first frame's is left out: the page sets a timer of
  // its own then.
  let judged = 1;
  const setTimeoutOfPage = window.setTimeout;
  window.setTimeout = function (callback, delay, ...rest) {
    const frames = window.Module?.frames ?? 0;
    if (frames > judged) {
      // A frame drawn with no wait after the one before it.
      for (let missed = judged + 1; missed < frames; missed++) waits.push(null);
      waits.push(delay ?? 0);
      judged = frames;
    }
    return setTimeoutOfPage.call(this, callback, delay, ...rest);
  };
}

test('between frames the program waits 1/60 s for events', async () => {
  const demo = await DemoPage.open(shared.browser, shared.server.url, { beforeLoad: recordingWaits });
  const frames = 10;
  await demo.waitForFrames(frames + 1);
  const waits = await demo.page.evaluate(() => window.kelvoraWaits);
  assert.ok(waits.length >= frames, `${waits.length} waits in ${frames} frames: ${waits}`);
  // 1/60 s in whole milliseconds, the browser's timers' unit.
  for (const ms of waits) {
    assert.ok(ms === 16 || ms === 17, `a wait of ${ms} ms between frames, not 16.667: ${waits}`);
  }
  await demo.close();
});
