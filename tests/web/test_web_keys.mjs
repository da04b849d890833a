// The keys on the page, as on the desktop: each pressed on the page (no click on the canvas
// first) and judged from screenshots of the canvas before and after.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';

import { BODY_COLOURS, DemoPage, serverAndBrowser, stepUntilEveryBodyShows } from './harness.mjs';

const shared = serverAndBrowser();
let demo;
beforeEach(async () => {
  demo = await DemoPage.open(shared.browser, shared.server.url);
  await demo.waitForFrames();
});
afterEach(async () => {
  // Whatever a test did, Escape still ends the program with status 0, and no GL error was
  // reported on the way.
  await demo.press('Escape');
  await demo.waitForText('Kelvora ended with status 0.');
  assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
  await demo.close();
});

test('R freezes the animation and R resumes it', async () => {
  const first = await demo.screenshot();
  await demo.nextFrames();
  assert.ok(!first.same(await demo.screenshot()), 'the animation runs');
  await demo.key('r');
  const frozen = await demo.screenshot();
  await demo.nextFrames(5);
  assert.ok(frozen.same(await demo.screenshot()), 'R must freeze the picture');
  await demo.page.keyboard.down('Shift');
  await demo.key('R');
  await demo.page.keyboard.up('Shift');
  assert.ok(!frozen.same(await demo.screenshot()), 'R again must resume it');
});

test('S advances exactly one step each press', async () => {
  await demo.key('r');
  const before = await demo.screenshot();
  await demo.key('s');
  const stepped = await demo.screenshot();
  assert.ok(!before.same(stepped));
  await demo.nextFrames(5);
  assert.ok(stepped.same(await demo.screenshot()), 'S must step once and stop');
  await demo.key('s');
  assert.ok(!stepped.same(await demo.screenshot()));
});

test('C culls back faces and C restores them', async () => {
  await demo.key('r');
  const allFaces = await stepUntilEveryBodyShows(demo);
  assert.deepEqual(allFaces.missingBodies(), []);
  await demo.key('c');
  const culled = await demo.screenshot();
  assert.ok(culled.litPixels() < allFaces.litPixels() * 0.9,
    `${culled.litPixels()} lit pixels culled, ${allFaces.litPixels()} with every face`);
  assert.deepEqual(culled.missingBodies({ withMoons: false }), []);
  await demo.key('c');
  assert.ok(allFaces.same(await demo.screenshot()));
});

// Where the outer planet stands when the animation is paused depends on how many frames ran
// first; crossing the front of its orbit it moves a few clean pixels a day. 32 days a step
// is 23 degrees of its 500-day orbit, so one of 16 steps lands within 11.5 degrees of the
// front: below the centre and less than 100 pixels from the middle.
async function bringOuterPlanetToTheFront() {
  await demo.key('ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp');
  let shot = await demo.screenshot();
  let at = null;
  for (let i = 0; i < 17; i++) {
    at = shot.centroidOf(BODY_COLOURS['outer planet']);
    if (at && at[1] > shot.height / 2 && Math.abs(at[0] - shot.width / 2) < 100) break;
    at = null;
    await demo.key('s');
    shot = await demo.screenshot();
  }
  assert.ok(at, 'the outer planet never came round to the front');
  await demo.key('ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown');
  // The planet, with its moons, may be passing in front: 512 days on it is 145 degrees
  // round its own orbit, the outer planet only 7 degrees round its own. The Downs wait for
  // the leap's frame: taken before it, they would halve the step back to a day first.
  const planet = shot.centroidOf(BODY_COLOURS.planet);
  if (planet && Math.hypot(planet[0] - at[0], planet[1] - at[1]) < 150) {
    await demo.key(...Array(9).fill('ArrowUp'), 's');
    await demo.key(...Array(9).fill('ArrowDown'));
  }
}

async function outerPlanetMovesBy(steps) {
  const start = (await demo.screenshot()).centroidOf(BODY_COLOURS['outer planet']);
  for (let i = 0; i < steps; i++) await demo.key('s');
  const end = (await demo.screenshot()).centroidOf(BODY_COLOURS['outer planet']);
  return Math.hypot(end[0] - start[0], end[1] - start[1]) / steps;
}

test('Up and Down double and halve the step', async () => {
  await demo.key('r');
  await bringOuterPlanetToTheFront();
  const oneDay = await outerPlanetMovesBy(2);
  assert.ok(oneDay > 2, `the outer planet should move a few pixels a day, not ${oneDay}`);
  await demo.key('ArrowUp');
  const twoDays = await outerPlanetMovesBy(2);
  await demo.key('ArrowDown', 'ArrowDown');
  const halfDay = await outerPlanetMovesBy(4);
  assert.ok(Math.abs(twoDays / oneDay - 2) <= 0.3, `twice the step moved ${twoDays / oneDay} times as far`);
  assert.ok(Math.abs(halfDay / oneDay - 0.5) <= 0.1, `half the step moved ${halfDay / oneDay} times as far`);
});

test('T switches to real elapsed time, which keeps animating', async () => {
  await demo.key('t');
  const first = await demo.screenshot();
  await demo.nextFrames(5);
  assert.ok(!first.same(await demo.screenshot()));
});
