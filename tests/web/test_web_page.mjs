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
