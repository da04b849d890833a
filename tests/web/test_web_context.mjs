// A browser may take the WebGL context away (a GPU reset, memory pressure, a tab long in the
// background). The page must say so plainly; the program's frames are held while the context
// is gone, so that it makes no call on objects that went with it, then or once the browser
// gives the context back; and then the demo starts afresh by itself. Provoked with
// WEBGL_lose_context, on the program's own context.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DemoPage, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();

test('a lost context is explained, quietly survived, and recovered from', async () => {
  const demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames(5);
  const before = await demo.pageId();
  await demo.page.evaluate(() => {
    const context = document.getElementById('canvas').getContext('webgl2');
    window.loseContext = context.getExtension('WEBGL_lose_context');
    window.loseContext.loseContext();
  });
  await demo.page.waitForFunction(() => document.getElementById('notice').textContent !== '',
    { timeout: 30000, polling: 50 });
  const lost = await demo.page.evaluate(() => ({
    notice: document.getElementById('notice').textContent,
    runAgain: !document.getElementById('run-again').hidden,
    enabled: [...document.querySelectorAll('#controls [data-key]')].filter((b) => !b.disabled).length,
    frames: Module.frames,
  }));
  assert.match(lost.notice, /browser has taken the GPU away/);
  assert.match(lost.notice, /starts again by itself when the browser gives the GPU back/);
  assert.equal(lost.runAgain, true);
  assert.equal(lost.enabled, 0, 'the controls cannot work without a context');
  // Held: at most the frame under way when the context went is finished, while the browser
  // draws thirty frames of its own (half a second at 60 Hz, in which a running demo draws as
  // many), however slowly a busy machine gets through them.
  await demo.page.evaluate(() => new Promise((resolve) => {
    let left = 30;
    const tick = () => (--left > 0 ? requestAnimationFrame(tick) : resolve());
    requestAnimationFrame(tick);
  }));
  assert.ok(await demo.frames() <= lost.frames + 1, 'the program must not draw without a context');

  await demo.page.evaluate(() => window.loseContext.restoreContext());
  await demo.waitForNewPage(before);
  assert.equal(await demo.page.$eval('#notice', (n) => n.textContent), '');
  const shot = await demo.screenshot();
  assert.deepEqual(shot.missingBodies({ withMoons: false }), []);
  // The loss itself may be reported once; nothing after it, before or after the restore.
  const errors = demo.console.filter((m) => /ERROR|INVALID_OPERATION/.test(m.text));
  assert.ok(errors.length <= 1, `error lines: ${errors.map((m) => m.text).join(' | ')}`);
  await demo.close();
});
