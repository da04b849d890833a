// The page under the policy a careful host sends as a header (the hosting guide's): nothing inline,
// nothing from elsewhere, WebAssembly from its own file, and Trusted Types, with the page's
// own policy the only one allowed. The page must load, draw, report, answer a key and end,
// and the browser must find nothing against the policy on the way: every
// securitypolicyviolation event is counted, from before the page's first script to after its
// end, when one deliberate violation shows that the count is complete.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { CONTENT_SECURITY_POLICY, DemoPage, ENGINE, WEB_BUILD, launchEngine,
  serve } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await serve(WEB_BUILD, { headers: { 'Content-Security-Policy': CONTENT_SECURITY_POLICY } });
  browser = await launchEngine();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Run by the driver, before the page's own scripts: a script of the test's in the page would
// itself be refused.
function countViolations() {
  window.kelvoraViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.kelvoraViolations.push(`${event.effectiveDirective}: ${event.blockedURI || event.sample}`);
  });
}

test('under a strict policy with Trusted Types the page runs, and breaks no rule of it',
  { skip: ENGINE === 'webkit' && 'webkit: its plain WebDriver runs nothing in a page before the page does' },
  async () => {
    const demo = await DemoPage.open(browser, server.url, { byDriver: countViolations });
    await demo.waitForFrames(5);
    const shot = await demo.screenshot();
    assert.deepEqual(shot.missingBodies({ withMoons: false }), []);
    // The page's styles arrived: it is on black, not the browser's white.
    assert.equal(await demo.page.evaluate(() => getComputedStyle(document.body).backgroundColor),
      'rgb(0, 0, 0)');
    await demo.key('c');
    assert.match(await demo.page.$eval('#state', (s) => s.textContent), /Back faces culled\./);
    await demo.press('Escape');
    await demo.waitForText('Kelvora ended with status 0.');

    // One image from elsewhere, which the policy refuses: once its violation is counted, so
    // is every one before it.
    await demo.page.evaluate(() => { new Image().src = 'https://kelvora.invalid/canary.png'; });
    await demo.page.waitForFunction(() => window.kelvoraViolations.some((v) => v.includes('canary')),
      { timeout: 30000, polling: 50 });
    const violations = await demo.page.evaluate(() => window.kelvoraViolations);
    assert.deepEqual(violations.filter((v) => !v.includes('canary')), []);
    if (demo.hasBrowserConsole) {
      assert.deepEqual(demo.console.filter((m) => /Content.Security.Policy|TrustedScript|Trusted Type/i
        .test(m.text) && !m.text.includes('canary')), []);
    }
    await demo.close();
  });
