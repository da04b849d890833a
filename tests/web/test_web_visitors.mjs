// The page for a restless visitor and the settings visitors have: browser shortcuts on the
// canvas and on selected text, a context lost and given back before and after the end, the
// notice and Run again in view on a small screen and at 400 % zoom, forced colours (a high
// contrast theme), and the live regions a screen reader finds.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { DemoPage, ENGINE, launchEngine, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();
let demo = null;
afterEach(async () => {
  await demo?.close();
  demo = null;
});

const state = () => demo.page.evaluate(() => ({
  line: document.getElementById('state').textContent,
  pressed: ['r', 't', 'c'].map((key) => document.querySelector(`#controls [data-key="${key}"]`)
    .getAttribute('aria-pressed')).join(' '),
  notice: document.getElementById('notice').textContent,
  enabled: [...document.querySelectorAll('#controls [data-key]')].filter((b) => !b.disabled).length,
  runAgain: !document.getElementById('run-again').hidden,
}));
const RUNNING = 'Running. 1 day a frame, fixed step. Back faces drawn.';

// Keys with Ctrl, Alt or Meta are the browser's (copy, reload, a new tab, save): none reaches
// the program, whether the canvas has the focus or the visitor has selected the console's
// text to copy it. Shift is the program's, as on the desktop.
const CHORDS = [['Control', 'c'], ['Control', 'r'], ['Meta', 's'], ['Alt', 't'], ['Control', 'ArrowUp']];
for (const where of ['the canvas', 'selected text']) {
  test(`browser shortcuts on ${where} never reach the program`, async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url);
    await demo.waitForFrames();
    if (where === 'selected text') {
      await demo.page.evaluate(() => {
        const range = document.createRange();
        range.selectNodeContents(document.getElementById('console'));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
      });
    }
    const before = await demo.pageId();
    for (const [modifier, key] of CHORDS) {
      await demo.chord(modifier, key);
      // Two frames: a key the program had would show in the state line by then.
      await demo.nextFrames();
      assert.equal((await state()).line, RUNNING, `${modifier}+${key} reached the program`);
    }
    assert.equal(await demo.pageId(), before, 'the page was loaded again');
    await demo.chord('Shift', 'c');
    await demo.nextFrames();
    assert.match((await state()).line, /Back faces culled\.$/, 'Shift+C must still cull');
  });
}

// A context lost and restored: while it is gone the page says the demo is held, with nothing
// pressed; once it is back, a running demo starts afresh. After the end, the end stands: the
// loss changes nothing on the page and the context's return starts nothing.
const LOSSES = [
  { name: 'while running', end: false,
    lost: { line: 'Held, without the GPU: nothing runs until the browser gives it back.',
      pressed: 'false false false', notice: /taken the GPU away/, enabled: 0, runAgain: true },
    restartsOnRestore: true },
  { name: 'after the end', end: true,
    lost: { line: 'Ended.', pressed: 'false false false',
      notice: /^Kelvora has ended\./, enabled: 0, runAgain: true },
    restartsOnRestore: false },
];
for (const loss of LOSSES) {
  test(`a context lost and restored ${loss.name}`, async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url);
    await demo.waitForFrames(3);
    if (loss.end) {
      await demo.press('Escape');
      await demo.waitForText('Kelvora ended with status 0.');
    }
    const before = await demo.pageId();
    // The test's listeners come after the page's own, so each event has been handled by the
    // page when they hear it; beforeunload says the page began to load anew.
    await demo.page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      window.kelvoraEvents = [];
      for (const type of ['webglcontextlost', 'webglcontextrestored']) {
        canvas.addEventListener(type, () => window.kelvoraEvents.push(type));
      }
      addEventListener('beforeunload', () => window.kelvoraEvents.push('unload'));
      window.loseContext = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
      window.loseContext.loseContext();
    });
    await demo.page.waitForFunction(() => window.kelvoraEvents.includes('webglcontextlost'),
      { timeout: 30000, polling: 50 });
    const lost = await state();
    assert.match(lost.notice, loss.lost.notice);
    assert.deepEqual({ ...lost, notice: loss.lost.notice }, loss.lost);

    await demo.page.evaluate(() => window.loseContext.restoreContext());
    if (loss.restartsOnRestore) {
      await demo.waitForNewPage(before);
      assert.equal((await state()).line, RUNNING);
      return;
    }
    await demo.page.waitForFunction(() => window.kelvoraEvents.includes('webglcontextrestored'),
      { timeout: 30000, polling: 50 });
    const restored = await demo.page.evaluate(() => window.kelvoraEvents);
    assert.deepEqual(restored, ['webglcontextlost', 'webglcontextrestored'], 'the page loaded anew');
    assert.equal(await demo.pageId(), before);
    const after = await state();
    assert.deepEqual({ ...after, notice: loss.lost.notice }, loss.lost);
  });
}

// When the end moves the focus to Run again, the notice that says why stays in view with it;
// the heading is there to read at load, and the focus at load scrolls nothing. A phone's
// smallest screen, and a desktop page zoomed to 400 % (1280 x 1024 device pixels).
const SMALL = ENGINE !== 'chromium' && `${ENGINE}: no way to emulate a small screen in this driver`;
const SCREENS = [
  { name: 'a 320 x 568 phone',
    viewport: { width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
  { name: 'a desktop at 400 % zoom', viewport: { width: 320, height: 256, deviceScaleFactor: 4 } },
];
for (const screen of SCREENS) {
  test(`on ${screen.name} the heading, and after the end the notice with Run again, are in view`,
    { skip: SMALL }, async () => {
      demo = await DemoPage.open(shared.browser, shared.server.url, { viewport: screen.viewport });
      await demo.waitForFrames(3);
      // Whole within the viewport, and not clipped away by what holds it (as a heading kept
      // for screen readers only is).
      const inView = (selector) => demo.page.evaluate((s) => {
        const element = document.querySelector(s);
        const box = element.getBoundingClientRect();
        let clipped = false;
        for (let holder = element.parentElement; holder; holder = holder.parentElement) {
          const style = getComputedStyle(holder);
          if ((style.overflow !== 'visible' || style.clip !== 'auto') &&
              holder.getBoundingClientRect().height < box.height - 1) clipped = true;
        }
        return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight && !clipped;
      }, selector);
      assert.equal(await demo.page.evaluate(() => scrollY), 0, 'the focus at load scrolled the page');
      assert.equal(await inView('h1'), true, 'the heading');
      await demo.press('Escape');
      await demo.waitForText('Kelvora ended with status 0.');
      assert.equal(await demo.page.evaluate(() => document.activeElement.id), 'run-again');
      assert.deepEqual({ notice: await inView('#notice'), runAgain: await inView('#run-again') },
        { notice: true, runAgain: true });
    });
}

// Forced colours, as Windows' high contrast themes force them: the page's colours give way to
// the theme's, but the canvas keeps the scene's own black, and a pressed toggle still shows
// pressed (here as the theme's highlight).
const FORCED = ENGINE === 'webkit' && 'webkit: WebKitGTK has no forced colours';
test('in forced colours the scene stays on black and the pressed toggles show',
  { skip: FORCED }, async () => {
    const browser = ENGINE === 'firefox' ? await launchEngine(ENGINE, { forcedColors: true })
      : shared.browser;
    try {
      demo = await DemoPage.open(browser, shared.server.url);
      if (ENGINE === 'chromium') {
        // Through the DevTools protocol: puppeteer's own call does not know this feature.
        const cdp = await demo.page.createCDPSession();
        await cdp.send('Emulation.setEmulatedMedia',
          { features: [{ name: 'forced-colors', value: 'active' }] });
      }
      await demo.waitForFrames(3);
      const looks = await demo.page.evaluate(() => {
        const style = (s) => getComputedStyle(document.querySelector(s));
        const look = (s) => [style(s).backgroundColor, style(s).borderTopWidth].join(' ');
        return { forced: matchMedia('(forced-colors: active)').matches,
          canvas: style('#canvas').backgroundColor, pressed: look('[data-key="r"]'),
          unpressed: look('[data-key="t"]') };
      });
      assert.equal(looks.forced, true, 'forced colours are not on');
      assert.equal(looks.canvas, 'rgb(0, 0, 0)');
      assert.notEqual(looks.pressed, looks.unpressed, 'R (pressed) looks like T (not pressed)');
      // The picture: the scene's black behind the bodies, not the theme's background.
      const shot = await demo.screenshot();
      assert.ok(shot.litPixels() < shot.width * shot.height * 0.25,
        `${shot.litPixels()} of ${shot.width * shot.height} pixels lit: the canvas is not dark`);
      await demo.close();
      demo = null;
    } finally {
      if (browser !== shared.browser) await browser.close();
    }
  });

// What a screen reader finds live: the state line's copy (polite), and nothing else, neither
// the console nor the frame rate; at the end, the notice is said with the focus on Run again,
// which it describes. From the page's roles in every engine, and in Chromium from the
// accessibility tree a screen reader reads, running and ended.
const LIVE_ROLES = ['status', 'alert', 'log', 'marquee', 'timer'];
test("the state line's copy is the one live region, running and ended",
  async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url);
    await demo.waitForFrames(3);
    const live = await demo.page.evaluate((roles) => [...document.querySelectorAll('*')]
      .filter((e) => e.hasAttribute('aria-live') || roles.includes(e.getAttribute('role')) ||
        e.tagName === 'OUTPUT')
      .map((e) => `${e.id} ${e.getAttribute('role')} ${e.getAttribute('aria-live') ?? ''}`.trim()),
    LIVE_ROLES);
    assert.deepEqual(live, ['announced status']);
    if (ENGINE !== 'chromium') return;
    const cdp = await demo.page.createCDPSession();
    const regions = async () => (await cdp.send('Accessibility.getFullAXTree')).nodes
      .filter((n) => n.properties?.some((p) => p.name === 'live'))
      .map((n) => `${n.role.value} ${n.properties.find((p) => p.name === 'live').value.value}`)
      .sort();
    assert.deepEqual(await regions(), ['status polite'], 'running');
    await demo.press('Escape');
    await demo.waitForText('Kelvora ended with status 0.');
    assert.deepEqual(await regions(), ['status polite'], 'ended');
    assert.equal(await demo.page.evaluate(() => document.activeElement.getAttribute(
      'aria-describedby')), 'notice');
    await cdp.detach();
  });
