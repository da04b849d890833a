// A restless visitor, at random but replayably: a seeded sequence of keys, held keys,
// browser shortcuts, clicks, resizes, pixel-ratio changes, scrolls, lost and restored
// contexts, and Escape with Run again, each in the engines whose driver can do it. After every
// action the page's invariants must hold: no uncaught error, no GL error outside a lost
// context, a state line that agrees with the pressed toggles, frames still coming while the
// demo runs, and a console and a document that stay bounded.
//
// KELVORA_MONKEY_SEED replays a sequence (the seed is printed); KELVORA_MONKEY_ACTIONS sets
// its length (a short run unless told).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DemoPage, ENGINE, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();
const SEED = Number(process.env.KELVORA_MONKEY_SEED || 20261224);
const ACTIONS = Number(process.env.KELVORA_MONKEY_ACTIONS || 60);

// mulberry32: a small, well-mixed generator, the same sequence for the same seed anywhere.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const KEYS = ['r', 's', 't', 'c', 'R', 'C', 'ArrowUp', 'ArrowDown'];
const BUTTONS = ['r', 's', 't', 'c', 'ArrowUp', 'ArrowDown'];
const SIZES = [[1000, 1000], [500, 700], [800, 600], [390, 844], [1200, 500]];
const RATIOS = [1, 1.5, 2, 3];
const resizes = ENGINE !== 'firefox';
const ratios = ENGINE === 'chromium';
const holds = ENGINE !== 'webkit';

// Each action: its weight, and what it does; `reloads` when it may load the page anew.
const ACTIONS_TABLE = [
  { name: 'key', weight: 30, run: (demo, pick) => demo.press(pick(KEYS)) },
  { name: 'shortcut', weight: 8,
    run: (demo, pick) => demo.chord(pick(['Control', 'Alt', 'Meta']), pick(KEYS)) },
  { name: 'held key', weight: holds ? 6 : 0, run: async (demo, pick) => {
    const key = pick(['ArrowUp', 'ArrowDown', 'r']);
    for (let i = 0; i < 8; i++) await demo.page.keyboard.down(key);
    await demo.page.keyboard.up(key);
  } },
  // A page that has stopped (the GPU taken away, the demo ended) offers its buttons disabled:
  // a visitor cannot press one, and neither does this, saying so.
  { name: 'button', weight: 15, run: async (demo, pick, t) => {
    const selector = `#controls [data-key="${pick(BUTTONS)}"]`;
    const stopped = await demo.page.evaluate(() => document.getElementById('notice').textContent);
    if (stopped) {
      t.diagnostic(`${selector} not pressed: it is disabled, the page says "${stopped}"`);
      return;
    }
    await demo.button(selector);
  } },
  { name: 'resize', weight: resizes ? 8 : 0, run: async (demo, pick) => {
    const [width, height] = pick(SIZES);
    await demo.page.setViewport({ width, height, deviceScaleFactor: demo.ratio ?? 1 });
  } },
  { name: 'pixel ratio', weight: ratios ? 5 : 0, run: async (demo, pick) => {
    demo.ratio = pick(RATIOS);
    const size = await demo.page.evaluate(() => [innerWidth, innerHeight]);
    await demo.page.setViewport({ width: size[0], height: size[1], deviceScaleFactor: demo.ratio });
  } },
  { name: 'scroll', weight: 5, run: (demo, pick) =>
    demo.page.evaluate((y) => scrollTo(0, y * document.documentElement.scrollHeight), pick([0, 0.3, 1])) },
  { name: 'lost context', weight: 3, reloads: true, run: async (demo) => {
    const running = await demo.page.evaluate(() => document.getElementById('notice').textContent === '');
    await demo.page.evaluate(() => {
      window.kelvoraLost = document.getElementById('canvas').getContext('webgl2')
        .getExtension('WEBGL_lose_context');
      window.kelvoraLost.loseContext();
    });
    await demo.page.waitForFunction(() => Module.holdFrames === true, { timeout: 30000, polling: 20 });
    demo.losses++;
    await demo.check('while the context is lost');
    const before = await demo.pageId();
    await demo.page.evaluate(() => window.kelvoraLost.restoreContext());
    if (running) await demo.waitForNewPage(before);
  } },
  { name: 'Escape, then Run again', weight: 2, reloads: true, run: async (demo) => {
    const before = await demo.pageId();
    await demo.press('Escape');
    await demo.waitForText('Kelvora ended with status 0.');
    await demo.check('after the end');
    await demo.button('#run-again', { reloads: true });
    await demo.waitForNewPage(before);
  } },
];

// The page's invariants, judged now; frames must come while the demo has not stopped.
async function check(demo, after) {
  const page = await demo.page.evaluate(() => {
    const pressed = (key) => document.querySelector(`#controls [data-key="${key}"]`)
      .getAttribute('aria-pressed');
    const text = document.getElementById('console').textContent;
    // Which page this is, as the harness's pageId tells it.
    return { id: (window.kelvoraPage ??= String(Math.random())),
      line: document.getElementById('state').textContent,
      r: pressed('r'), t: pressed('t'), c: pressed('c'),
      notice: document.getElementById('notice').textContent,
      glErrors: (text.match(/OpenGL ERROR/g) || []).length,
      consoleLines: text.split('\n').length - 1,
      nodes: document.getElementsByTagName('*').length, frames: Module.frames };
  });
  const fresh = page.id !== demo.lastPage;
  if (fresh) {
    // A page loaded anew: its own counts start afresh.
    Object.assign(demo, { lastPage: page.id, losses: 0, nodes: null });
  }
  const what = `${after}: ${JSON.stringify(page)}` +
    (fresh ? ' (a page loaded anew since the last check: its counts started afresh here)' : '');
  assert.doesNotMatch(page.notice, /stopped on an error/, what);
  assert.deepEqual(demo.console.filter((m) => m.type === 'pageerror'), [], what);
  assert.ok(page.glErrors <= demo.losses, `a GL error outside a lost context: ${what}`);
  const stopped = page.notice !== '';
  const expected = stopped ? { r: 'false', t: 'false', c: 'false' } : {
    r: String(page.line.startsWith('Running')), t: String(page.line.includes('in real time')),
    c: String(page.line.includes('culled')) };
  assert.deepEqual({ r: page.r, t: page.t, c: page.c }, expected, `state and toggles: ${what}`);
  assert.ok(page.consoleLines <= 12 + 300 + 2, `the console grew: ${what}`);
  demo.nodes ??= page.nodes;
  assert.ok(page.nodes <= demo.nodes + 300 + 10, `the document grew from ${demo.nodes}: ${what}`);
  if (!stopped) await demo.waitForFrames(page.frames + 2);
}

test(`a restless visitor: ${ACTIONS} random actions, seed ${SEED}`, async (t) => {
  t.diagnostic(`seed ${SEED}: replay with KELVORA_MONKEY_SEED=${SEED} KELVORA_MONKEY_ACTIONS=${ACTIONS}`);
  const random = generator(SEED);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const table = ACTIONS_TABLE.filter((a) => a.weight > 0);
  const total = table.reduce((sum, a) => sum + a.weight, 0);
  const demo = await DemoPage.open(shared.browser, shared.server.url);
  Object.assign(demo, { losses: 0, lastPage: await demo.pageId(), nodes: null });
  demo.check = (after) => check(demo, after);
  await demo.waitForFrames(3);
  const done = [];
  for (let i = 0; i < ACTIONS; i++) {
    let roll = random() * total;
    const action = table.find((a) => (roll -= a.weight) < 0) ?? table.at(-1);
    done.push(action.name);
    const where = `action ${i + 1} (${action.name}) of seed ${SEED}; so far ${done.join(', ')}`;
    // An error from the browser itself (its page crashed, say) names the action too.
    const named = (error) => {
      if (error.message.includes(where)) throw error;
      throw new Error(`${where}: ${error.message}`, { cause: error });
    };
    await action.run(demo, pick, t).catch(named);
    await demo.check(where).catch(named);
  }
  await demo.close();
});
