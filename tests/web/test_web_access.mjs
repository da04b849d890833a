// The page for every visitor: keyboard only (Tab through the demo and every control, a
// focus indicator on each, arrows that do not scroll), a screen reader (the state line, the
// buttons' pressed states, axe-core's rules), a system that asks for reduced motion, and a
// console that stays bounded when the program reports an error on every frame.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { afterEach, test } from 'node:test';

import { REVIEWED } from './equal-access-review.mjs';
import { DemoPage, ENGINE, launchEngine, refuseWebGl2, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();
// Each test's page, closed after it whatever happened (WebKit's driver has one at a time).
let demo = null;
afterEach(async () => {
  await demo?.close();
  demo = null;
});

// What the page shows of the program's state, and the toggles' pressed states.
function stateShown(demo) {
  return demo.page.evaluate(() => {
    const pressed = {};
    for (const key of ['r', 't', 'c']) {
      pressed[key] = document.querySelector(`#controls [data-key="${key}"]`)
        .getAttribute('aria-pressed');
    }
    return { line: document.getElementById('state').textContent, pressed };
  });
}

// Where the focus is, and whether it shows. WebKit shows the focus (:focus matches) only once
// the browser's window is the active one, which a loaded machine's X server may take a moment
// to make it: that is awaited first.
async function focusShown(demo) {
  await demo.page.waitForFunction(() => document.hasFocus(), { timeout: 30000, polling: 50 });
  return demo.page.evaluate(() => {
    const element = document.activeElement;
    const style = getComputedStyle(element);
    return { focused: element.id || element.dataset.key || element.tagName,
      indicator: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 };
  });
}

test('Tab and Shift+Tab reach the demo and every control, each showing its focus', async () => {
  demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames();
  const order = ['demo', 'r', 's', 't', 'c', 'ArrowUp', 'ArrowDown', 'Escape'];
  assert.deepEqual(await focusShown(demo), { focused: 'demo', indicator: true });
  for (const expected of order.slice(1)) {
    await demo.press('Tab');
    assert.deepEqual(await focusShown(demo), { focused: expected, indicator: true }, 'Tab');
  }
  // The keys still reach the program while a button has the focus.
  await demo.key('c');
  assert.match((await stateShown(demo)).line, /Back faces culled\.$/);
  for (const expected of order.slice(0, -1).reverse()) {
    await demo.chord('Shift', 'Tab');
    assert.deepEqual(await focusShown(demo), { focused: expected, indicator: true }, 'Shift+Tab');
    if (expected === 'ArrowUp') {
      // Enter and Space on a focused button press it once each.
      await demo.key('Enter');
      assert.match((await stateShown(demo)).line, /\. 2 days a frame/, 'Enter');
      await demo.key(' ');
      assert.match((await stateShown(demo)).line, /\. 4 days a frame/, 'Space');
    }
  }
});

// The arrows change the step and never scroll the page, from the top or from part way down
// (where scrolling up would show), and the step reads in the unit that fits it: days, hours,
// minutes or seconds, to three significant digits, up to both ends, 2^30 times the start
// either way, where it stays. Each row's presses come after the row before's.
const STEPS = [
  { presses: [], step: '1 day' },
  { presses: ['ArrowDown'], step: '12 hours' },
  { presses: ['ArrowDown', 'ArrowUp'], step: '12 hours' },
  { presses: Array(4).fill('ArrowDown'), step: '45 minutes' },
  { presses: Array(6).fill('ArrowDown'), step: '42.2 seconds' },
  { presses: Array(19).fill('ArrowDown'), step: '0.0000805 seconds' },
  { presses: ['ArrowDown'], step: '0.0000805 seconds' },
  { presses: Array(30).fill('ArrowUp'), step: '1 day' },
  { presses: Array(30).fill('ArrowUp'), step: '1,070,000,000 days' },
  { presses: ['ArrowUp'], step: '1,070,000,000 days' },
];
test('the arrows change the step in words, and never scroll the page', async () => {
  demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames();
  const scrolled = await demo.page.evaluate(() => {
    document.body.style.minHeight = `${innerHeight * 3}px`;
    scrollTo(0, innerHeight);
    return scrollY;
  });
  assert.ok(scrolled > 0, 'the page could not be scrolled');
  for (const row of STEPS) {
    if (row.presses.length > 0) await demo.key(...row.presses);
    assert.match((await stateShown(demo)).line, new RegExp(`^Running\\. ${row.step} a frame`),
      `after ${row.presses.length} presses`);
    assert.equal(await demo.page.evaluate(() => scrollY), scrolled, 'the page scrolled');
  }
});

// The state line and the toggles after each key, from the start: the same whether the key is
// typed or its button pressed. Nothing else may change the line (its copy is a live region:
// every change is read out), and while paused it gives the model time, which a single step
// moves on by the step: `days` is the planet's day when paused, as a whole number of days and
// hours, `at` names a row whose time this one is relative to.
const pausedAt = (time, rest) => `Paused, ${time} into the planet's year. ${rest}`;
const STATES = [
  { key: null, line: 'Running. 1 day a frame, fixed step. Back faces drawn.', r: 'true', t: 'false', c: 'false' },
  { key: 'r', paused: '1 day a frame, fixed step. Back faces drawn.', r: 'false', t: 'false', c: 'false' },
  { key: 'ArrowUp', paused: '2 days a frame, fixed step. Back faces drawn.', r: 'false', t: 'false', c: 'false' },
  { key: 'ArrowDown', paused: '1 day a frame, fixed step. Back faces drawn.', r: 'false', t: 'false', c: 'false' },
  { key: 'ArrowDown', paused: '12 hours a frame, fixed step. Back faces drawn.', r: 'false', t: 'false', c: 'false' },
  { key: 's', paused: '12 hours a frame, fixed step. Back faces drawn.', hoursOn: 12, r: 'false', t: 'false', c: 'false' },
  { key: 't', paused: '12 hours every sixtieth of a second, in real time. Back faces drawn.', r: 'false', t: 'true', c: 'false' },
  { key: 'c', paused: '12 hours every sixtieth of a second, in real time. Back faces culled.', r: 'false', t: 'true', c: 'true' },
  { key: 'r', line: 'Running. 12 hours every sixtieth of a second, in real time. Back faces culled.', r: 'true', t: 'true', c: 'true' },
  // Ended, nothing can act: nothing shows pressed.
  { key: 'Escape', line: 'Ended.', r: 'false', t: 'false', c: 'false' },
];
// The model time a paused line gives, in hours.
function hoursInto(line) {
  const time = /^Paused, (.*) into the planet's year\./.exec(line)?.[1];
  if (time === undefined) return null;
  const part = (unit) => Number(new RegExp(`([\\d.]+) ${unit}s?\\b`).exec(time)?.[1] ?? 0);
  return part('day') * 24 + part('hour');
}

for (const by of ['keys', 'buttons']) {
  test(`the state line and the pressed states follow the ${by}`, async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url);
    await demo.waitForFrames();
    await demo.page.evaluate(() => {
      window.stateChanges = 0;
      new MutationObserver(() => { window.stateChanges++; })
        .observe(document.getElementById('state'), { childList: true, characterData: true, subtree: true });
    });
    let hours = null;
    for (const row of STATES) {
      if (row.key === 'Escape') {
        await (by === 'keys' ? demo.press('Escape') : demo.button('#controls [data-key="Escape"]'));
        await demo.waitForText('Kelvora ended with status 0.');
      } else if (row.key) {
        await (by === 'keys' ? demo.press(row.key) : demo.button(`#controls [data-key="${row.key}"]`));
        await demo.nextFrames();
      }
      // No counter in the live region: with no key, the line stays as it is.
      const changes = await demo.page.evaluate(() => window.stateChanges);
      if (row.key !== 'Escape') await demo.nextFrames(5);
      assert.equal(await demo.page.evaluate(() => window.stateChanges), changes,
        `the state line changed by itself after ${row.key}`);
      const { line, pressed } = await stateShown(demo);
      const now = hoursInto(line);
      if (row.paused) {
        // The time the line gives, stepped on by S and else as it was.
        assert.equal(now, hours === null ? now : hours + (row.hoursOn ?? 0), `${row.key}: ${line}`);
        hours = now;
      }
      const expected = row.paused ? pausedAt(/^Paused, (.*) into/.exec(line)?.[1], row.paused) :
        row.line;
      assert.deepEqual({ line, ...pressed }, { line: expected, r: row.r, t: row.t, c: row.c },
        `after ${row.key ?? 'the start'}`);
    }
    // The end: said over the canvas, every control disabled, the focus on Run again.
    const end = await demo.page.evaluate(() => ({
      notice: document.getElementById('notice').textContent,
      disabled: [...document.querySelectorAll('#controls [data-key]')].every((b) => b.disabled),
      focused: document.activeElement.id,
    }));
    assert.deepEqual(end, { notice: 'Kelvora has ended. Run again starts it afresh.',
      disabled: true, focused: 'run-again' });
  });
}

// What a screen reader is told: the state line's copy, once the keys have settled. The first
// time only once the demo has the focus, which says what its keys do (in its name); then keys
// in quick succession are told once, as they end, in the state they left.
test('the state is announced once the keys settle, the first time after the demo takes the focus', async () => {
  demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames();
  // What is announced once the line shows `line`: the keys have acted by then (they reach the
  // program only at its next frame), and the announcement has caught up with the line.
  const announced = async (line) => {
    await demo.page.waitForFunction((l) => document.getElementById('state').textContent === l,
      { timeout: 30000, polling: 50 }, line);
    await demo.page.waitForFunction(() => document.getElementById('announced').textContent
      .endsWith(document.getElementById('state').textContent), { timeout: 30000, polling: 50 });
    return demo.page.evaluate(() => document.getElementById('announced').textContent);
  };
  await demo.page.evaluate(() => {
    new MutationObserver(() => {
      window.focusAtAnnouncement ??= document.activeElement.id;
    }).observe(document.getElementById('announced'), { childList: true, characterData: true, subtree: true });
  });
  const atStart = 'Running. 1 day a frame, fixed step. Back faces drawn.';
  assert.equal(await announced(atStart), atStart);
  assert.equal(await demo.page.evaluate(() => window.focusAtAnnouncement), 'demo');
  await demo.page.evaluate(() => {
    window.announcements = 0;
    new MutationObserver(() => { window.announcements++; })
      .observe(document.getElementById('announced'), { childList: true, characterData: true, subtree: true });
  });
  for (let i = 0; i < 5; i++) await demo.press('ArrowUp');
  const stepped = 'Running. 32 days a frame, fixed step. Back faces drawn.';
  assert.equal(await announced(stepped), stepped);
  assert.equal(await demo.page.evaluate(() => window.announcements), 1);
});

// The demo takes the focus from the loading line only once the page's load event is the
// settling time (half a second) past: a screen reader still busy with the browser's own news
// of the load would otherwise take its focus back and say the demo twice. Judged from the
// page's own events, on its own clock: when the focus came to the demo, against the end of the
// load event. With WebGL and without it, where the message takes the focus at the same moment.
const focusMoves = () => {
  window.focusMoves = [];
  document.addEventListener('focusin', (event) => {
    window.focusMoves.push({ id: event.target.id, at: performance.now() });
  }, true);
};
const SETTLES = [
  { name: 'the program drawing', beforeLoad: [focusMoves], webgl2: true },
  { name: 'no WebGL 2', beforeLoad: [focusMoves, refuseWebGl2], webgl2: false },
];
for (const row of SETTLES) {
  test(`with ${row.name}, the demo takes the focus once the load event is half a second past`, async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url,
      { beforeLoad: row.beforeLoad, webgl2: row.webgl2 });
    await demo.page.waitForFunction(() => window.focusMoves.some((move) => move.id === 'demo'),
      { timeout: 30000, polling: 50 }).catch(async () => {
      assert.fail(`waiting for the focus to come to the demo, the focus went only to ` +
        `${JSON.stringify(await demo.page.evaluate(() => window.focusMoves))}`);
    });
    const { moves, loadEnd } = await demo.page.evaluate(() => ({
      moves: window.focusMoves,
      loadEnd: performance.getEntriesByType('navigation')[0].loadEventEnd,
    }));
    assert.equal(moves[0].id, 'loading', 'the loading line has the focus first');
    const toDemo = moves.find((move) => move.id === 'demo');
    // Less a millisecond: the browsers round their clock, Firefox to a millisecond.
    assert.ok(loadEnd > 0 && toDemo.at - loadEnd >= 499,
      `the focus came to the demo ${(toDemo.at - loadEnd).toFixed(1)} ms after the load event ` +
      `ended, not half a second or more; the focus moved ${JSON.stringify(moves)}`);
    // The loading line, out of sight, stays in the tree for a screen reader that is late to
    // the news of the load, and goes at the visitor's first key.
    const loadingLine = () => demo.page.evaluate(() => {
      const line = document.getElementById('loading');
      return { inTree: !line.hidden, seen: line.getBoundingClientRect().width > 1 };
    });
    assert.deepEqual(await loadingLine(), { inTree: true, seen: false }, 'once the demo has the focus');
    await demo.press('Shift');
    assert.deepEqual(await loadingLine(), { inTree: false, seen: false }, 'after the first key');
  });
}

// Two rule engines against the page in each state it can be in: running and ended, on a
// desktop and on a phone, and without WebGL 2. axe-core's rules (WCAG 2.2 A and AA, and its
// best practices) find nothing. IBM's Equal Access checker finds no violation; what it asks
// a person to review (its recommendations and potential violations) was reviewed once, each
// with why it stands, in equal-access-review.mjs beside this file, and anything it finds
// beyond those fails here.
const require = createRequire(path.resolve(process.env.KELVORA_NPM || '.', 'package.json'));
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const aceSource = readFileSync(require.resolve('accessibility-checker-engine/ace.js'), 'utf8');
const SCREENS = [
  { name: 'a desktop window', viewport: null },
  { name: 'a phone', skip: ENGINE !== 'chromium' && `${ENGINE}: no phone emulation in this driver`,
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
];
// Both are loaded with the page, before it: once the page's policy is in force, it allows no
// script but the page's own.
async function ruleFindings(demo) {
  return demo.page.evaluate(async () => {
    const axe = await window.axe.run(document);
    const report = await new window.ace.Checker().check(document, ['IBM_Accessibility']);
    return {
      axe: axe.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`),
      equalAccess: report.results.filter((r) => r.value[1] !== 'PASS').map((r) => ({
        policy: r.value[0], confidence: r.value[1], rule: r.ruleId, reason: String(r.reasonId),
        where: r.path.dom, message: r.message })),
    };
  });
}
async function expectNoFindings(demo, state) {
  const { axe, equalAccess } = await ruleFindings(demo);
  assert.deepEqual(axe, [], `axe-core, ${state}`);
  const said = (f) => `${f.rule} (${f.policy} ${f.confidence}, ${f.reason}) at ${f.where}: ${f.message}`;
  assert.deepEqual(equalAccess.filter((f) => f.policy === 'VIOLATION' && f.confidence === 'FAIL')
    .map(said), [], `IBM's Equal Access checker, violations, ${state}`);
  assert.deepEqual(equalAccess.filter((f) => !(f.policy === 'VIOLATION' && f.confidence === 'FAIL') &&
    !REVIEWED.some((r) => r.rule === f.rule && r.reason === f.reason)).map(said), [],
  `IBM's Equal Access checker, findings not yet reviewed in equal-access-review.mjs, ${state}`);
}
for (const screen of SCREENS) {
  test(`axe-core and IBM's Equal Access checker find nothing on ${screen.name}, running and ended`,
    { skip: screen.skip }, async () => {
      demo = await DemoPage.open(shared.browser, shared.server.url,
        { viewport: screen.viewport, beforeLoad: [axeSource, aceSource] });
      await demo.waitForFrames(5);
      await expectNoFindings(demo, 'running');
      await demo.press('Escape');
      await demo.waitForText('Kelvora ended with status 0.');
      await expectNoFindings(demo, 'ended');
    });
}
test('axe-core and IBM\'s Equal Access checker find nothing on a page without WebGL 2', async () => {
  demo = await DemoPage.open(shared.browser, shared.server.url,
    { beforeLoad: [axeSource, aceSource, refuseWebGl2], webgl2: false });
  await demo.page.waitForFunction(() => document.activeElement?.id === 'demo' &&
    document.getElementById('notice').textContent !== '', { timeout: 30000, polling: 50 })
    .catch(async () => {
      assert.fail(`waiting for the page to say it needs WebGL 2, with the focus on the demo, it ` +
        `showed "${await demo.page.evaluate(() => document.getElementById('notice').textContent)}"`);
    });
  await expectNoFindings(demo, 'without WebGL 2');
});

test('where the system asks for reduced motion, the demo starts paused and says why',
  { skip: ENGINE === 'webkit' && 'webkit: no reduced-motion switch in its MiniBrowser' }, async () => {
    const browser = await launchEngine(ENGINE, { reducedMotion: true });
    try {
      const page = await DemoPage.open(browser, shared.server.url);
      await page.waitForFrames(3);
      await page.nextFrames(2);
      assert.match((await stateShown(page)).line,
        /^Paused, .* into the planet's year, as your system asks for reduced motion: R runs it\. 1 day a frame/);
      const still = await page.screenshot();
      await page.nextFrames(3);
      assert.ok(still.same(await page.screenshot()), 'the picture must stand still');
      await page.key('r');
      assert.match((await stateShown(page)).line, /^Running\. 1 day a frame/);
      await page.close();
    } finally {
      await browser.close();
    }
  });

// A browser or driver that errs on every frame: the start-up report stays whole (with the
// few errors found before the first frame), a line repeated is folded into one with its
// count, and other lines are kept to the last 300.
// (A prelude's source text, with the errors written into it.)
const erring = (errors) => `(() => {
  const errors = ${JSON.stringify(errors)};
  const proto = WebGL2RenderingContext.prototype;
  let call = 0;
  // The program empties the error queue once a frame: every other question is answered with
  // an error, the next one with none, which ends its loop.
  proto.getError = function () {
    call++;
    return call % 2 ? this[errors[((call - 1) / 2) % errors.length]] : this.NO_ERROR;
  };
})();`;
const CONSOLES = [
  { name: 'the same error every frame', errors: ['INVALID_OPERATION'],
    last: /^OpenGL ERROR: GL_INVALID_OPERATION\. × \d{3}/, most: 12 + 10 },
  { name: 'two errors by turns', errors: ['INVALID_OPERATION', 'INVALID_ENUM'],
    last: /^OpenGL ERROR: GL_INVALID_(OPERATION|ENUM)\.$/, most: 12 + 10 + 300 },
];
for (const row of CONSOLES) {
  test(`the console stays bounded under ${row.name}`, async () => {
    demo = await DemoPage.open(shared.browser, shared.server.url,
      { beforeLoad: erring(row.errors) });
    await demo.waitForFrames(400, 60000);
    const lines = (await demo.pageConsole()).split('\n').slice(0, -1);
    assert.ok(lines.length <= row.most, `${lines.length} lines: ${lines.slice(-3).join(' | ')}`);
    assert.match(lines[0], /^Renderer: /);
    assert.equal(lines[11], 'Press ESCAPE to exit.');
    assert.match(lines.at(-1), row.last);
  });
}
