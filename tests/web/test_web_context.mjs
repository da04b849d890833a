// A browser may take the WebGL context away (a GPU reset, memory pressure, a tab long in the
// background). The page must say so plainly, the program must not fill the console with
// errors, and once the browser gives the context back the demo draws again by itself.
// Provoked with WEBGL_lose_context, on the program's own context.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DemoPage, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();

test('a lost context is explained, quietly survived, and recovered from', async () => {
  const demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames(5);
  const before = await demo.timeOrigin();
  await demo.page.evaluate(() => {
    const context = document.getElementById('canvas').getContext('webgl2');
    window.loseContext = context.getExtension('WEBGL_lose_context');
    window.loseContext.loseContext();
  });
  await demo.page.waitForFunction(() => document.getElementById('notice').textContent !== '',
    { timeout: 30000, polling: 50 });
  const notice = await demo.page.$eval('#notice', (n) => n.textContent);
  assert.match(notice, /browser has taken the GPU away/);
  assert.match(notice, /starts again by itself when the browser gives the GPU back/);
  assert.equal(await demo.page.$eval('#run-again', (b) => b.hidden), false);
  // The program carries on (its frames still come) and reports the loss once at most.
  await demo.nextFrames(30);
  const errors = (await demo.printed()).split('\n').filter((line) => /ERROR/.test(line));
  assert.ok(errors.length <= 1, `error lines: ${errors.join(' | ')}`);

  await demo.page.evaluate(() => window.loseContext.restoreContext());
  await demo.waitForNewPage(before);
  assert.equal(await demo.page.$eval('#notice', (n) => n.textContent), '');
  const shot = await demo.screenshot();
  assert.deepEqual(shot.missingBodies({ withMoons: false }), []);
  await demo.close();
});
