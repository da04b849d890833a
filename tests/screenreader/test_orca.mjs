// The page with a real screen reader: Orca on its default settings, in a real browser (a
// window, not headless: only a browser with a window has an accessibility tree that Orca can
// read), driven from the keyboard as a blind visitor drives it. Keys go to the X server, so that
// Orca hears them first and decides, as it does for a visitor, whether they are its own or the
// page's; what Orca says is read from its speech, an utterance at a time.
//
// Each step is one row: the keys, and what Orca must say after them, in order, each once and
// nothing else (its echo of the keys aside). A step ends at a mark: once what it must say has
// been said, Shift alone is pressed (nothing to the page or to Orca), and Orca's echo of it
// closes the step, so that anything said late or twice is caught in the step that caused it.
//
// The engine is a parameter (KELVORA_BROWSER): firefox or chromium.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { ENGINE, launchEngine, serve, WEB_BUILD } from '../web/harness.mjs';
import { OrcaEnded, ScreenReader } from './session.mjs';

// A browser with a window on the session's display, on its bus, with the session's home, and
// without the bar that says the browser is driven (Chromium's): a visitor's has none, and Orca
// reads it.
function launchBrowser(session, { webgl = true } = {}) {
  // Chromium turns its accessibility on by stages, as a screen reader asks for more, and one
  // of those later stages announces the page as loaded once more, at a moment of its own; Orca
  // then reads the page aloud from the focus. All of it from the start, as Chromium's own
  // switch gives it, keeps the run the same each time.
  return launchEngine(ENGINE, { webgl, args: ['--force-renderer-accessibility'] },
    { headless: false, env: session.env, defaultViewport: null,
      ignoreDefaultArgs: ['--enable-automation'] });
}

// Orca's echo of a key as it is pressed ("r ", or in later releases "r"), of the keys the
// steps press: not the page's to judge.
const ECHOES = new Set(['r', 's', 'tab', 'left shift', 'return', 'escape', 'up', 'enter']);
const isKeyEcho = (line) => ECHOES.has(line.trimEnd());
const isShiftEcho = (line) => line.trimEnd() === 'left shift';
// The page's own content, none of which may be read at load: the heading, the caption, the
// buttons, the console (its start-up report). Orca reads the page aloud only where it cannot
// find the focus in the demo.
const PAGE_CONTENT = /^(Kelvora$|heading|Two suns|Controls|R , run|grayed|Console|Renderer|OpenGL|Press )/;

const state = (running, step) => `${running}. ${step}, fixed step. Back faces drawn.`;
const paused = (step) => new RegExp(`^Paused, (\\d+) days into the planet's year\\. ` +
  `${step}, fixed step\\. Back faces drawn\\.$`);
const DEMO = 'The planetary system, a Kelvora demo. R runs or pauses it, S takes a single step, ' +
  'T switches between a fixed step and real time, C culls or draws back faces, Up doubles the ' +
  'step, Down halves it, and Escape ends the demo. Tab moves on to the buttons.';
const ENDED = 'Kelvora has ended. Run again starts it afresh.';
const NO_WEBGL = /Kelvora needs WebGL 2, and this browser has no WebGL at all: .*reload this page, or open this page in a current Firefox, Chrome, Edge or Safari\./;

// The releases tested, and what each says where they differ; everything else each says alike.
// A focus move is said as the name and then the role: in one utterance before Orca 51, in two
// from 51 on. A name is a string, or a pattern (its source, unanchored). Orca reads the page
// from Debian's own package, so the release is the machine's.
const inOne = (name, role) => [name instanceof RegExp ? new RegExp(`^${name.source} ${role}\\.?$`) :
  `${name} ${role}`];
const inTwo = (name, role) => [name instanceof RegExp ? new RegExp(`^${name.source}$`) : name, role];
// entered: how it names a group the focus enters, as a focus, but in one utterance in Orca
// 51 with Chromium. shortcut: what it says after a focused control of its key shortcut
// (aria-keyshortcuts), which from 51 on is the key. queues: whether Orca queues what the
// browser tells it behind news of the focus (from 48 on), which the test then waits on before
// the page loads (visit says why).
const none = () => [];
const RELEASES = {
  43: { focus: inOne, entered: inOne, button: 'push button', shortcut: none, queues: false },
  48: { focus: inOne, entered: inOne, button: 'button', shortcut: none, queues: true },
  51: { focus: inTwo, entered: ENGINE === 'chromium' ? inOne : inTwo, button: 'button',
    shortcut: (key) => [key], queues: true },
};
const orcaRelease = Number(/(\d+)\.\d+/.exec(execFileSync('orca', ['--version'],
  { stdio: ['ignore', 'pipe', 'ignore'] }).toString())?.[1]);
const says = RELEASES[orcaRelease];
if (!says) {
  throw new Error(`Orca ${orcaRelease} is not a release this test knows: RELEASES needs what it ` +
    'says where the releases differ');
}

// From the demo's focus at load to the end, as a visitor goes; the S row checks the step
// against the pause before it.
const STEPS = [
  { step: 'r pauses', keys: ['r'], said: [paused('1 day a frame')] },
  { step: 'r runs', keys: ['r'], said: [state('Running', '1 day a frame')] },
  { step: 'Up doubles the step', keys: ['Up'], said: [state('Running', '2 days a frame')] },
  { step: 'r pauses again', keys: ['r'], said: [paused('2 days a frame')] },
  { step: 'S while paused: one step on', keys: ['s'], said: [paused('2 days a frame')],
    daysOn: 2 },
  { step: 'Tab to the first button', keys: ['Tab'],
    said: [...says.entered('Controls', 'panel'),
      ...says.focus('R , run or pause', 'toggle button not pressed'), ...says.shortcut('R')] },
  { step: 'Shift+Tab back to the demo', keys: ['shift+Tab'],
    said: ['leaving panel.', ...says.focus(DEMO, 'embedded')] },
  // Each key once what the last one made is said: a key pressed sooner cuts Orca short, as
  // it does a visitor who knows what comes.
  { step: 'Tab to the first button again', keys: ['Tab'],
    said: [...says.entered('Controls', 'panel'),
      ...says.focus('R , run or pause', 'toggle button not pressed'), ...says.shortcut('R')] },
  { step: 'Enter on the button', keys: ['Return'],
    said: ['pressed', state('Running', '2 days a frame')] },
  // Held down, Up doubles the step twenty times a second: said once, as it settles. Held until
  // the page shows it has repeated (the step at 16 days or more), and the step it reached read
  // back from the page.
  { step: 'Up held down', hold: 'Up', untilDays: 16 },
  { step: 'Escape ends, the focus on Run again', keys: ['Escape'],
    said: ['leaving panel.', ...says.focus('Run again', says.button), ENDED] },
];


// The processes named orca of this user, wherever on the machine (a process space of one's
// own included): what Orca's own launcher looks for before it starts, and refuses to start
// beside.
function orcas() {
  try {
    return execFileSync('pgrep', ['-u', String(process.getuid()), '-x', 'orca']).toString()
      .split(/\s+/).filter(Boolean);
  } catch {
    return [];
  }
}

let bystander;
let session;
let server;
// What the server does as each file is asked for (serve's gate): a row may hold one back.
let gate = () => null;
// The session, started beside another Orca of the same user: the tester's own screen reader
// where one is running, or another run's, else one started here as a desktop starts it, in the
// machine's own process space. The session's Orca, in a process space of its own, must
// neither see it nor be kept from starting by it. Another run may end its Orcas at any moment:
// where none of those that ran as the session started runs any more once it has, it did not
// start beside one, and it starts again. One started here that finds another come meanwhile
// is refused by its launcher, and that other is used.
async function sessionBesideAnotherOrca() {
  for (;;) {
    if (orcas().length === 0) {
      try {
        bystander = await ScreenReader.start({ isolated: false });
      } catch (error) {
        if (!(error instanceof OrcaEnded) || orcas().length === 0) throw error;
        continue;
      }
    }
    const others = orcas();
    const started = await ScreenReader.start();
    if (orcas().some((pid) => others.includes(pid))) return started;
    await started.close();
  }
}

before(async () => {
  session = await sessionBesideAnotherOrca();
  server = await serve(path.resolve(WEB_BUILD), { gate: (name) => gate(name) });
});
after(async () => {
  server?.close();
  await session?.close();
  await bystander?.close();
});

// Opens the page as a visitor does, by its address typed into the browser's own address bar:
// the browser then hands the focus to the page, and Orca meets it as it loads.
// behind: Orca stopped once it has said the loading line, before the page has loaded, and let
// go on once the page has handed the focus to the demo: it hears of the load only after that,
// as a screen reader that lags behind the browser on a busy machine may.
async function visit(browser, { behind = false } = {}) {
  const [page] = await browser.pages();
  // Typed only once the browser's window is there and the active one, and its address bar
  // has the focus with its text selected (Ctrl+L), as the browser's own accessibility tree
  // says: keys sent sooner go to whatever had them, or are lost. What Orca says of Ctrl+L
  // differs from release to release (the L echoed, the address bar named, or nothing).
  session.activate(ENGINE === 'firefox' ? 'firefox' : 'chromium');
  session.key('ctrl+l');
  await session.waitForAddressBar();
  // Return once Orca has dealt with the typing. It echoes each key as it comes, but from 48 on
  // it queues what the browser tells it of the address bar's text behind news of the focus:
  // typed faster than it keeps up, that text would still be coming as the page loads, and
  // take its focus back to the address bar. So the address is typed with a q more (a letter
  // in no address of the test's), which Backspace then takes away: Orca says the letter taken
  // away when it comes to that news, which the browser sends after all the news of the typing,
  // and it reads the letter from the news itself. A selection's news would not do: Orca reads
  // the selection as it is when it comes to the news, and finds none where, behind, it had
  // already read the new one while on older news. Backspace waits until the q is in the
  // browser's tree: a browser that gets to a letter and its Backspace in one go may send no
  // news of either (Firefox did). Orca 43 takes everything in the order it comes.
  const address = `${server.url}index.html`;
  const beforeTyping = session.spoken().length;
  session.type(says.queues ? `${address}q` : address);
  if (says.queues) {
    const isQ = (line) => line.trimEnd() === 'q';
    await session.waitForSpeech(isQ, 'the q typed last, echoed', { from: beforeTyping });
    await session.waitForAddressBarText(`${address}q`);
    const typed = session.spoken().length;
    session.key('BackSpace');
    await session.waitForSpeech(isQ, 'the q that Backspace took away', { from: typed });
  }
  // Behind: the program's script held back by the server until Orca is stopped, so that the
  // page cannot load (nor the program draw) before.
  let release = () => {};
  let asked = null;
  if (behind) {
    const held = new Promise((resolve) => { release = resolve; });
    asked = new Promise((resolve) => {
      gate = (name) => {
        if (name !== '/kelvora.js') return null;
        gate = () => null;
        resolve();
        return held;
      };
    });
  }
  session.key('Return');
  let stopped = false;
  try {
    if (behind) {
      const from = session.spoken().length;
      await until(asked, "the browser's request for the program's script, kelvora.js");
      await session.waitForSpeech((line) => /^Loading( embedded)?\.?$/.test(line),
        'the loading line, which has the focus while the page is held back', { from });
      session.stopOrca();
      stopped = true;
      release();
    }
    await loaded(browser, page);
    if (behind) {
      await page.waitForFunction(() => document.activeElement?.id === 'demo',
        { timeout: 90000, polling: 50 }).catch(async (error) => {
        const on = await page.evaluate(() => document.activeElement?.id ||
          document.activeElement?.tagName);
        throw new Error(`with Orca stopped, the page did not give the demo the focus (it is on ` +
          `${on}): ${error.message}`);
      });
    }
    return page;
  } finally {
    gate = () => null;
    release();
    if (stopped) session.continueOrca();
  }
}

// Waits for a promise, for 90 s at most, and says what it waited for where it is not kept.
async function until(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`waited 90 s for ${what}, in vain`)), 90000);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// The page the driver had, navigated away under it: asked again until it is the demo's.
async function loaded(browser, page) {
  const deadline = Date.now() + 90000;
  for (;;) {
    try {
      if (await page.evaluate(() => typeof Module === 'object' && (Module.frames > 0 ||
          document.getElementById('notice').textContent !== ''))) break;
    } catch (error) {
      if (!/context|destroyed|navigat/i.test(error.message)) throw error;
    }
    if (Date.now() > deadline) {
      throw new Error(`the page did not load: ${page.url()}, ${JSON.stringify(
        (await browser.pages()).map((p) => p.url()))}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return page;
}

// A string matches an utterance whole, but for a closing full stop, which Orca's releases put
// or leave out by themselves; a pattern matches as a pattern.
const unstopped = (text) => text.replace(/\.$/, '');
const matches = (line, want) => (typeof want === 'string' ? unstopped(line) === unstopped(want) :
  want.test(line));

// What Orca said from utterance `from` on, up to the mark that closes the step, once each
// expected utterance is there.
async function saidInStep(from, expected) {
  await session.waitForSpeech(() => {
    let at = 0;
    for (const line of session.spoken().slice(from)) {
      if (at < expected.length && matches(line, expected[at])) at++;
    }
    return at === expected.length;
  }, JSON.stringify(expected.map(String)), { from: 0 });
  const before = session.spoken().length;
  session.key('shift');
  await session.waitForSpeech(isShiftEcho, 'its echo of Shift', { from: before });
  const all = session.spoken();
  const mark = all.findLastIndex(isShiftEcho);
  return { said: all.slice(from, mark).filter((line) => !isKeyEcho(line)), next: mark + 1 };
}

function assertSaid(said, expected, step) {
  assert.equal(said.length, expected.length,
    `${step}: Orca said ${JSON.stringify(said)}, expected ${JSON.stringify(expected.map(String))}`);
  said.forEach((line, i) => assert.ok(matches(line, expected[i]),
    `${step}: Orca said ${JSON.stringify(line)}, expected ${expected[i]}`));
}

// What Orca says at load, from utterance `from` on, up to the step's mark; checked as below.
async function saidAtLoad(t, page, from) {
  // At load: the focus is in the demo, Orca lets its keys through (the rows after show it),
  // the demo with its keys and then the state are said, each once, and nothing of the page
  // is read out, the console (its start-up report) least of all. Before the demo draws, its
  // loading line may be said. What Orca says of the browser as the page loads differs from
  // release to release and is not the page's.
  const atLoad = state('Running', '1 day a frame');
  const loaded = await saidInStep(from, [...says.focus(DEMO, 'embedded'), atLoad]);
  t.diagnostic(`Orca ${orcaRelease} at load: ${JSON.stringify(loaded.said.filter((line) =>
    !isKeyEcho(line) && line.length > 1))}`);
  for (const once of [says.focus(DEMO, 'embedded')[0], atLoad]) {
    assert.equal(loaded.said.filter((line) => matches(line, once)).length, 1,
      `load: ${once} said once in ${JSON.stringify(loaded.said)}`);
  }
  assert.deepEqual(loaded.said.filter((line) => PAGE_CONTENT.test(line) || NO_WEBGL.test(line)),
    [], `load: ${JSON.stringify(loaded.said)}`);
  // Orca 51 says it is in browse mode as the page's document takes the focus, before the
  // loading line does: what counts is the mode it is left in.
  const modes = loaded.said.filter((line) => /^(Browse|Focus) mode$/.test(line));
  assert.ok(modes.length === 0 || modes.at(-1) === 'Focus mode', `load: ${JSON.stringify(modes)}`);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'demo');
  return loaded;
}

test(`${ENGINE}: Orca drives the demo from load to the end, and says each change once`,
  async (t) => {
  let from = session.spoken().length;
  const browser = await launchBrowser(session);
  try {
    const page = await visit(browser);
    const loaded = await saidAtLoad(t, page, from);
    // The demo's own children never change (index.html says why): read in the tree Orca
    // reads, which shows it whether the first frame came before the load or after it.
    const parts = session.childRoles('demo');
    assert.equal(parts?.length, 1, `the demo's own children: ${JSON.stringify(parts)}`);
    from = loaded.next;
    let lastDays = null;
    for (const { step, keys, said: listed, daysOn, hold, untilDays } of STEPS) {
      let said = listed;
      if (hold) {
        session.keyDown(hold);
        await page.waitForFunction((days) => Number(/(\d+) days a frame/.exec(
          document.getElementById('state').textContent)?.[1]) >= days,
        { timeout: 30000, polling: 20 }, untilDays);
        session.keyUp(hold);
        said = [await page.waitForFunction(() => {
          const line = document.getElementById('state').textContent;
          return document.getElementById('announced').textContent === line && line;
        }, { timeout: 30000, polling: 50 }).then((handle) => handle.jsonValue())];
      } else {
        session.key(...keys);
      }
      const heard = await saidInStep(from, said);
      assertSaid(heard.said, said, step);
      const days = heard.said.map((line) => /^Paused, (\d+) days/.exec(line)?.[1]).find(Boolean);
      if (daysOn) assert.equal(Number(days), lastDays + daysOn, `${step}: ${heard.said}`);
      if (days) lastDays = Number(days);
      from = heard.next;
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), 'run-again');
    assert.deepEqual(session.childRoles('demo'), parts, "the demo's own children at the end");
  } finally {
    await browser.close();
  }
});

test(`${ENGINE}: without WebGL, Orca says the page's message once, and it again when asked`,
  async (t) => {
  const from = session.spoken().length;
  const browser = await launchBrowser(session, { webgl: false });
  try {
    const page = await visit(browser);
    const message = says.focus(NO_WEBGL, 'embedded');
    const loaded = await saidInStep(from, message);
    t.diagnostic(`Orca ${orcaRelease} at load: ${JSON.stringify(loaded.said.filter((line) =>
      !isKeyEcho(line) && line.length > 1))}`);
    // Nothing dead offered: no buttons at all, and the focus on the message (the demo, named
    // by it), out of the Tab order; the message said once, and nothing else of the page.
    assert.equal(loaded.said.filter((line) => NO_WEBGL.test(line)).length, 1, 'said once');
    assert.equal(loaded.said.findIndex((line) => NO_WEBGL.test(line)),
      loaded.said.findIndex((line) => NO_WEBGL.test(line) || /planetary system|Kelvora demo|R runs/.test(line)),
      'said before any name or keys');
    assert.deepEqual(loaded.said.filter((line) => PAGE_CONTENT.test(line) ||
      /The planetary system/.test(line)), [], `load: ${JSON.stringify(loaded.said)}`);
    assert.deepEqual(await page.evaluate(() => ({
      focused: document.activeElement.id,
      named: document.activeElement.ariaLabel === document.getElementById('notice').textContent,
      tabIndex: document.activeElement.tabIndex,
      controls: document.getElementById('controls').hidden })),
    { focused: 'demo', named: true, tabIndex: -1, controls: true });
    // Where Am I: the message, never the program's internals, and nothing else: the message
    // said again late, after the step's mark, would be heard here.
    session.key('KP_Enter');
    const whereAmI = says.focus(NO_WEBGL, 'embedded');
    const asked = await saidInStep(loaded.next, whereAmI);
    assertSaid(asked.said, whereAmI, 'Where Am I');
  } finally {
    await browser.close();
  }
});

// As a screen reader on a busy machine may, Orca hears of the page's load only after the
// page has handed the focus to the demo, with the loading line out of sight by then: what it
// says at load is the same. In Firefox only: Chromium tells Orca of the loading line's focus
// at a moment of its own, often only once the page has loaded, so that no point before the
// load is known at which Orca has heard of it and can be stopped.
const behindSkip = ENGINE === 'chromium' && 'Chromium tells Orca of the first focus at a ' +
  'moment of its own, often only with the load: Orca cannot be stopped between the two';
test(`${ENGINE}: with Orca behind the browser as the page loads, it says the same at load`,
  { skip: behindSkip }, async (t) => {
  const from = session.spoken().length;
  const browser = await launchBrowser(session);
  try {
    await saidAtLoad(t, await visit(browser, { behind: true }), from);
  } finally {
    await browser.close();
  }
});
