// The page without a keyboard, from a phone up: its buttons do what the keys do, the canvas
// fits the screen at 4 : 3 with a drawing buffer as sharp as the screen (the pixel ratio
// capped at 2), the page never scrolls sideways or zooms out, and Run again starts the
// program afresh once it has ended.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BODY_COLOURS, DemoPage, ENGINE, pausedAtFirstFrame, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();

// Phones are emulated in Chromium only: puppeteer emulates neither touch nor a mobile
// viewport in Firefox, and WebKit's WebDriver has neither.
const PHONE = ENGINE !== 'chromium' &&
  `${ENGINE}: no phone emulation (touch, a mobile viewport and its pixel ratio) in this driver`;
const SCREENS = [
  { name: 'a desktop window', viewport: null },
  { name: 'a phone held upright', skip: PHONE,
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: 'a phone held sideways', skip: PHONE,
    viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: 'the narrowest phone', skip: PHONE,
    viewport: { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
];
const KEYS = [['r', 'R'], ['s', 'S'], ['t', 'T'], ['c', 'C'], ['ArrowUp', 'ArrowUp'],
  ['ArrowDown', 'ArrowDown'], ['Escape', 'Escape']];

for (const screen of SCREENS) {
  test(`on ${screen.name}: the layout, every button, and Run again`, { skip: screen.skip }, async () => {
    const demo = await DemoPage.open(shared.browser, shared.server.url, { viewport: screen.viewport });
    const touch = Boolean(screen.viewport?.hasTouch);
    await demo.waitForFrames(5);
    const layout = await demo.page.evaluate(() => {
      const canvas = document.getElementById('canvas').getBoundingClientRect();
      const buttons = [...document.querySelectorAll('#controls button:not([hidden])')].map((b) => {
        const box = b.getBoundingClientRect();
        return { key: b.dataset.key, shortcut: b.getAttribute('aria-keyshortcuts'), width: box.width,
          height: box.height, right: box.right };
      });
      const c = document.getElementById('canvas');
      return { scrollWidth: document.documentElement.scrollWidth, innerWidth, innerHeight,
        scale: window.visualViewport?.scale ?? 1, ratio: devicePixelRatio,
        canvas: [canvas.width, canvas.height], buffer: [c.width, c.height], buttons };
    });
    const what = JSON.stringify(layout);
    assert.ok(layout.scrollWidth <= layout.innerWidth, `scrolls sideways: ${what}`);
    assert.equal(layout.scale, 1, `zoomed: ${what}`);
    // As wide as the screen allows (16 px of margin a side), up to 800, short enough to be
    // seen whole, and 4 : 3.
    const width = Math.min(800, layout.innerWidth - 32, (layout.innerHeight - 32) * 4 / 3);
    assert.ok(Math.abs(layout.canvas[0] - width) < 1, `canvas ${layout.canvas} for ${width}: ${what}`);
    assert.ok(Math.abs(layout.canvas[1] - width * 3 / 4) < 1, `not 4 : 3: ${what}`);
    const ratio = Math.min(layout.ratio, 2);
    assert.ok(Math.abs(layout.buffer[0] - layout.canvas[0] * ratio) <= 1 &&
      Math.abs(layout.buffer[1] - layout.canvas[1] * ratio) <= 1, `drawing buffer: ${what}`);
    assert.deepEqual(layout.buttons.map((b) => [b.key, b.shortcut]), KEYS, what);
    for (const b of layout.buttons) {
      assert.ok(b.width >= 44 && b.height >= 44, `button ${b.key} too small for a finger: ${what}`);
      assert.ok(b.right <= layout.innerWidth, `button ${b.key} off the screen: ${what}`);
    }

    // The scene in the middle of the picture, whatever its size: the suns circle the centre.
    const running = await demo.screenshot();
    const [x, y] = running.centroidOf(BODY_COLOURS.suns);
    assert.ok(Math.abs(x - running.width / 2) < running.width * 0.03, `suns at ${x} of ${running.width}`);
    assert.ok(Math.abs(y - running.height / 2) < running.height * 0.05, `suns at ${y} of ${running.height}`);
    assert.deepEqual(running.missingBodies({ withMoons: false }), []);

    // R freezes, S steps once, C culls: each judged on frames drawn after the press.
    const press = async (key) => {
      await demo.button(`#controls [data-key="${key}"]`, { touch });
      await demo.nextFrames();
    };
    await press('r');
    const frozen = await demo.screenshot();
    await demo.nextFrames(5);
    assert.ok(frozen.same(await demo.screenshot()), 'the R button must freeze the picture');
    await press('s');
    const stepped = await demo.screenshot();
    assert.ok(!stepped.same(frozen), 'the S button must step');
    await demo.nextFrames(5);
    assert.ok(stepped.same(await demo.screenshot()), 'the S button must step once');
    await press('c');
    const culled = await demo.screenshot();
    // Fewer lines; by how much is the wireframe tests' to judge, at the canvas's own size (a
    // phone's screenshot is the buffer scaled up, which blurs lines into more pixels).
    assert.ok(culled.litPixels() < stepped.litPixels(),
      `the C button must cull: ${culled.litPixels()} lit pixels culled, ${stepped.litPixels()} not`);
    // The keyboard still works after a button had the focus, and its C undoes the button's.
    await demo.key('c');
    assert.ok(stepped.same(await demo.screenshot()), 'C on the keyboard must restore every face');

    const before = await demo.pageId();
    await demo.button('#controls [data-key="Escape"]', { touch });
    await demo.waitForText('Kelvora ended with status 0.');
    await demo.button('#run-again', { touch, reloads: true });
    await demo.waitForNewPage(before);
    assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
    await demo.close();
  });
}

// Every button against its key: the same presses, once as keys and once as buttons, each run
// from the first frame paused and with the page's clock stopped, so that both runs go through
// the same states whatever the machine's speed: a step is a step, and real time stands still.
// Each row ends where its key's own effect shows in the picture (Up doubles the next step,
// Down halves it, T stops the running animation on the stopped clock, R runs and pauses).
const stoppedClock = () => {
  const now = performance.now();
  performance.now = () => now;
};
const PRESSES = [
  { keys: ['s'], shows: 'one step' },
  { keys: ['ArrowUp', 's'], shows: 'a step of two days' },
  { keys: ['ArrowDown', 'ArrowDown', 's'], shows: 'a step of half a day' },
  { keys: ['c'], shows: 'the back faces culled' },
  { keys: ['t', 'r'], shows: 'real time, running, on a clock that stands still', moves: false },
  // From here on the picture depends on how many frames ran: each run judges only itself.
  { keys: ['t'], shows: 'the fixed step again, running', moves: true, own: true },
  { keys: ['r'], shows: 'paused', moves: false, own: true },
];

test('every button does what its key does', async () => {
  const run = async (press) => {
    const demo = await DemoPage.open(shared.browser, shared.server.url,
      { beforeLoad: [pausedAtFirstFrame, stoppedClock] });
    await demo.waitForFrames();
    const pictures = [];
    for (const row of PRESSES) {
      for (const key of row.keys) {
        await press(demo, key);
        await demo.nextFrames();
      }
      const shot = await demo.screenshot();
      if (row.moves !== undefined) {
        await demo.nextFrames(3);
        const moved = !shot.same(await demo.screenshot());
        assert.equal(moved, row.moves, `${row.keys} must leave ${row.shows}`);
      }
      pictures.push(row.moves || row.own ? null : shot);
    }
    // The program ends: no frame comes after this one.
    await press(demo, 'Escape');
    await demo.waitForText('Kelvora ended with status 0.');
    assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
    await demo.close();
    return pictures;
  };
  const byKeys = await run((demo, key) => demo.press(key));
  const byButtons = await run((demo, key) => demo.button(`#controls [data-key="${key}"]`));
  PRESSES.forEach((row, i) => {
    if (byKeys[i]) {
      assert.ok(byKeys[i].same(byButtons[i]),
        `the buttons ${row.keys} must leave ${row.shows}, as the keys do`);
    }
  });
  // The steps show in the pictures at all: one step, then two days, then half a day.
  assert.ok(!byKeys[0].same(byKeys[1]) && !byKeys[1].same(byKeys[2]), 'the steps must move the bodies');
});

// Real time is the page's own clock (performance.now, which the program reads as glfwGetTime):
// after T, the model moves on by the step for every sixtieth of a second that clock moved, no
// more and no less. The test moves the clock itself, in one jump while the demo runs, so that
// what passed is known exactly whatever the machine's speed: 1.5 s at a day a sixtieth of a
// second is 90 days. A clock read in the wrong unit, or any clock but the page's, moves the
// planet by something else.
const steppedClock = () => {
  const start = performance.now();
  let moved = 0;
  performance.now = () => start + moved;
  window.moveClock = (ms) => { moved += ms; };
};
// The planet's day of its year, from the state line of a paused demo.
function dayInTheYear(line) {
  if (/at the start of the planet's year/.test(line)) return 0;
  const match = line.match(/^Paused, (?:([\d,.]+) days?)?(?: and )?(?:([\d,.]+) hours?)? into the planet's year/);
  assert.ok(match, `the state line gives no day of the year: "${line}"`);
  const number = (text) => (text ? Number(text.replace(/,/g, '')) : 0);
  return number(match[1]) + number(match[2]) / 24;
}

test('in real time the model moves on by the time that passed on the page\'s clock', async () => {
  const demo = await DemoPage.open(shared.browser, shared.server.url,
    { beforeLoad: [pausedAtFirstFrame, steppedClock] });
  await demo.waitForFrames();
  const stateLine = () => demo.page.evaluate(() => document.getElementById('state').textContent);
  const before = dayInTheYear(await stateLine());
  await demo.key('t');
  await demo.key('r');
  await demo.page.evaluate(() => window.moveClock(1500));
  await demo.nextFrames(3);
  await demo.key('r');
  await demo.page.waitForFunction(() => document.getElementById('state').textContent.startsWith('Paused'),
    { timeout: 30000, polling: 50 }).catch(async () => {
    assert.fail(`after R, waiting for the state line to say Paused, it said "${await stateLine()}"`);
  });
  const line = await stateLine();
  const expected = (before + 1.5 * 60) % 365;
  assert.ok(Math.abs(dayInTheYear(line) - expected) < 0.01,
    `1.5 s on the page's clock at a day every sixtieth of a second must move the planet from day ` +
    `${before} to day ${expected}; the state line says "${line}"`);
  await demo.press('Escape');
  await demo.waitForText('Kelvora ended with status 0.');
  assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
  await demo.close();
});

// The drawing buffer follows the canvas's displayed size whenever it changes, not only as the
// page loads: a window made narrower, a phone turned, a window moved to a screen of another
// pixel ratio. Each time the program draws the new size, at the same pixel ratio, capped at
// 2, with the scene still in the middle, and the page stays as it was: never fullscreen,
// the canvas where it was, no error. A screen exactly the drawing buffer's size is where
// Emscripten's windowing library took a resize for a request for fullscreen.
const FIREFOX_RESIZE = ENGINE === 'firefox' &&
  'firefox: puppeteer cannot resize Firefox ESR\'s viewport once it has started';
const CHROMIUM_SCREEN = ENGINE !== 'chromium' &&
  `${ENGINE}: only Chromium's driver sets the screen's size and the pixel ratio`;
const PHONE_UPRIGHT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const WIDE = { width: 1000, height: 1000 };
const RESIZES = [
  { name: 'a desktop window made narrower', skip: FIREFOX_RESIZE, from: null,
    to: { width: 500, height: 700 } },
  { name: 'a phone turned sideways and back', skip: PHONE, from: PHONE_UPRIGHT,
    to: { ...PHONE_UPRIGHT, width: 844, height: 390, isLandscape: true }, back: true },
  { name: 'a window narrowed and widened again, on a screen of the buffer\'s size',
    skip: CHROMIUM_SCREEN, screen: [800, 600], from: WIDE, to: { width: 500, height: 500 }, back: true },
  { name: 'the same at a pixel ratio of 2, on a screen of 1600 x 1200', skip: CHROMIUM_SCREEN,
    screen: [1600, 1200], from: { ...WIDE, deviceScaleFactor: 2 },
    to: { width: 500, height: 500, deviceScaleFactor: 2 }, back: true },
  { name: 'a new pixel ratio alone, 1 to 2 and back', skip: CHROMIUM_SCREEN, from: WIDE,
    to: { ...WIDE, deviceScaleFactor: 2 }, back: true },
  { name: 'a zoom of 110 % on a wide window, the canvas at its widest', skip: CHROMIUM_SCREEN,
    from: { width: 1200, height: 1000 }, to: { width: 1091, height: 909, deviceScaleFactor: 1.1 } },
];

const drawingBuffer = () => {
  const canvas = document.getElementById('canvas');
  const box = canvas.getBoundingClientRect();
  const ratio = Math.min(devicePixelRatio, 2);
  return { shown: [box.width, box.height], ratio, buffer: [canvas.width, canvas.height],
    fits: Math.abs(canvas.width - box.width * ratio) <= 1 &&
      Math.abs(canvas.height - box.height * ratio) <= 1,
    page: { fullscreen: document.fullscreenElement !== null, parent: canvas.parentElement.id,
      notice: document.getElementById('notice').textContent } };
};
const UNDISTURBED = { fullscreen: false, parent: 'stage', notice: '' };

// A viewport, through puppeteer or, with a screen's size, through the DevTools protocol,
// which alone sets that.
async function setSize(demo, size, screen) {
  if (!screen) {
    await demo.page.setViewport(size);
    return;
  }
  const cdp = demo.cdp ??= await demo.page.createCDPSession();
  await cdp.send('Emulation.setDeviceMetricsOverride', { width: size.width, height: size.height,
    deviceScaleFactor: size.deviceScaleFactor ?? 1, mobile: false,
    screenWidth: screen[0], screenHeight: screen[1] });
}

for (const resize of RESIZES) {
  test(`the drawing buffer follows ${resize.name}`, { skip: resize.skip }, async () => {
    const demo = await DemoPage.open(shared.browser, shared.server.url,
      { viewport: resize.screen ? null : resize.from, readBack: Boolean(resize.screen) });
    if (resize.screen) await setSize(demo, resize.from, resize.screen);
    await demo.waitForFrames(5);
    const sizes = [resize.to, ...(resize.back ? [resize.from] : [])];
    // As loaded: the first frames fit the buffer to the screen the test set.
    let before = await demo.page.evaluate(drawingBuffer);
    for (const deadline = Date.now() + 10000; !before.fits && Date.now() < deadline;) {
      await demo.nextFrames();
      before = await demo.page.evaluate(drawingBuffer);
    }
    assert.ok(before.fits, `as loaded: ${JSON.stringify(before)}`);
    for (const size of sizes) {
      await setSize(demo, size, resize.screen);
      // ResizeObserver (or, for a new ratio alone, the next frame) notices the change, then
      // the program draws the new size; a frame or two.
      let after;
      const deadline = Date.now() + 10000;
      do {
        await demo.nextFrames();
        after = await demo.page.evaluate(drawingBuffer);
      } while (!(after.fits && after.buffer[0] !== before.buffer[0]) && Date.now() < deadline);
      const what = `${JSON.stringify(before)} then ${JSON.stringify(after)}`;
      assert.notDeepEqual(after.buffer, before.buffer, `the drawing buffer kept its size: ${what}`);
      assert.ok(after.fits, `the drawing buffer did not follow the canvas: ${what}`);
      assert.deepEqual(after.page, UNDISTURBED, what);
      const shot = await demo.screenshot();
      const [x, y] = shot.centroidOf(BODY_COLOURS.suns);
      assert.ok(Math.abs(x - shot.width / 2) < shot.width * 0.03 &&
        Math.abs(y - shot.height / 2) < shot.height * 0.05,
      `suns at (${x}, ${y}) of ${shot.width} x ${shot.height}: ${what}`);
      before = after;
    }
    await demo.nextFrames(5);
    assert.deepEqual((await demo.page.evaluate(drawingBuffer)).page, UNDISTURBED, 'a few frames on');
    await demo.close();
  });
}
