// The page around the browser version of the program: its console, its state line and
// buttons, what it says when it cannot run, and the canvas kept at its displayed size. The
// program is loaded last, by this script, once everything it reports to is in place.
'use strict';

const program = '@KELVORA_WEB_PROGRAM@';
const canvas = document.getElementById('canvas');
const demo = document.getElementById('demo');
const controls = document.getElementById('controls');
const buttons = [...controls.querySelectorAll('button[data-key]')];
const runAgain = document.getElementById('run-again');

// ---- The console -----------------------------------------------------------------------
// The program's console, on the page as well as in the browser's own console. What it
// prints before its first frame (its report on the OpenGL implementation and the keys) stays
// in full; after that, the last few hundred lines, with a line repeated folded into one with
// a count, as the browsers' own consoles do: a driver that errs on every frame must not
// grow the page without bound.
const consoleBox = document.getElementById('console');
const laterLinesKept = 300;
const laterLines = [];
let started = false;
let lastLine = null;

function show(text, kind) {
  if (started && lastLine && lastLine.text === text && lastLine.kind === kind) {
    lastLine.count++;
    lastLine.node.textContent = `${text} × ${lastLine.count.toLocaleString('en')}\n`;
    return;
  }
  const node = document.createElement('span');
  if (kind) node.className = kind;
  node.textContent = text + '\n';
  consoleBox.appendChild(node);
  lastLine = { text, kind, node, count: 1 };
  if (started) {
    laterLines.push(node);
    if (laterLines.length > laterLinesKept) laterLines.shift().remove();
  }
}

// ---- What the page says over the canvas -------------------------------------------------
const overlay = document.getElementById('overlay');
const loading = document.getElementById('loading');
const notice = document.getElementById('notice');
let ended = false;

// Stops the page's side: the message over the canvas, the state line saying what is true now
// (state), every control disabled and none shown pressed, the demo no longer a place for keys,
// and Run again offered only where running again can help. The message is said once. Where
// the focus was in the demo, it is said with the focus: the focus moves to Run again, which
// the message describes, or, with nothing to offer, to the demo, which becomes the message
// (out of the Tab order, and what a screen reader's Where Am I reads). Elsewhere it is
// announced. Run again stands under the message, and the two are kept in view together: a
// visitor who finds the focus there finds the reason too.
function stop(message, { offerRunAgain, state = '' }) {
  ended = true;
  stateLine.textContent = state;
  clearTimeout(announceTimer);
  toAnnounce = null;
  announced.textContent = '';
  for (const button of buttons) {
    button.disabled = true;
    if (button.hasAttribute('aria-pressed')) button.setAttribute('aria-pressed', 'false');
  }
  runAgain.hidden = !offerRunAgain;
  const inDemo = demo.contains(document.activeElement) || document.activeElement === document.body;
  demo.removeAttribute('tabindex');
  notice.textContent = message;
  if (!inDemo) {
    announced.textContent = message;
  } else if (!offerRunAgain) {
    // The message is the demo's name: what the focus says is the message and nothing else, and
    // a screen reader reads the name again when asked.
    demo.removeAttribute('aria-labelledby');
    demo.setAttribute('aria-label', message);
    demo.tabIndex = -1;
  }
  // The focus moves as the demo's does at the first frame, once the page has settled, and
  // the loading line goes as it goes then: a focused element hidden drops the focus to the
  // page, which a screen reader hears as a move of its own.
  loading.classList.add('visually-hidden');
  afterLoadSettled(() => {
    if (inDemo) (offerRunAgain ? runAgain : demo).focus({ preventScroll: true });
    retireLoadingLine();
  });
  if (inDemo) overlay.scrollIntoView({ block: 'nearest' });
  stopRate();
}

const elsewhere = 'or open this page in a current Firefox, Chrome, Edge or Safari';

// Why the program could not make its WebGL 2 context, in words a visitor can act on. Asked
// only once it has failed: a context made just to ask costs time at every start.
function webGlProblem() {
  if (typeof WebGLRenderingContext === 'undefined' ||
      !document.createElement('canvas').getContext('webgl')) {
    return 'Kelvora needs WebGL 2, and this browser has no WebGL at all: it is turned off, or ' +
      'the browser or its graphics driver does not offer it. Turn on WebGL (or hardware ' +
      `acceleration) in the browser's settings and reload this page, ${elsewhere}.`;
  }
  if (!document.createElement('canvas').getContext('webgl2')) {
    return 'Kelvora needs WebGL 2, and this browser offers only WebGL 1. Turn on WebGL 2 in ' +
      `the browser's settings, or update the browser, and reload this page, ${elsewhere}.`;
  }
  return null;
}

// Errors nothing else caught, whatever their source, said on the page as well.
function unexpected(what) {
  show(`Kelvora stopped: ${what}`, 'error');
  if (!ended) {
    stop(`Kelvora stopped on an error: ${what}. Reloading the page may help; the console ` +
      'below has the details.', { offerRunAgain: true, state: 'Stopped on an error.' });
  }
}
window.addEventListener('error', (event) => unexpected(event.message));
window.addEventListener('unhandledrejection', (event) =>
  unexpected(event.reason instanceof Error ? event.reason.message : String(event.reason)));

// ---- The state line and the buttons' pressed states -------------------------------------
// What the program hands over when its state changes (never a copy of its key logic here):
// running or paused, the step, the clock, culling, and while paused the model time. The line
// shows it at once; screen readers hear it from its copy, announced once the keys have been
// still for a moment, so that a held key (twenty changes a second) is said once, as it ends.
const stateLine = document.getElementById('state');
const announced = document.getElementById('announced');
const settleMilliseconds = 500;
let announceTimer = null;
// Nothing is announced until the demo has the focus, and so has been said with its keys: the
// state comes after where the demo is and what its keys do, never before them.
let demoSaid = false;
// Runs action once the page's load event is the settling time past: at once where it is,
// together with whatever else is changing now.
function afterLoadSettled(action) {
  if (document.readyState !== 'complete') {
    window.addEventListener('load', () => setTimeout(action, settleMilliseconds), { once: true });
    return;
  }
  const left = settleMilliseconds -
    (performance.now() - performance.getEntriesByType('navigation')[0].loadEventEnd);
  if (left > 0) setTimeout(action, left);
  else action();
}

// Once the demo has taken the focus from its loading line, the line stays in the
// accessibility tree, out of sight, until the visitor does something on the page (a key, a
// click, a move of the focus). A screen reader that lags behind the browser (Orca 43, on a
// busy machine) may reach the news of the load only after the demo's move, and then looks for
// the focus where it last saw it: on the loading line. Found there, it stays in focus mode;
// gone, it looks again from the top of the page and reads the page aloud. What the visitor
// does comes after what the screen reader said, and so after it has caught up.
function retireLoadingLine() {
  const gestures = ['keydown', 'pointerdown', 'focusin'];
  const retire = () => {
    loading.hidden = true;
    for (const gesture of gestures) document.removeEventListener(gesture, retire, true);
  };
  for (const gesture of gestures) document.addEventListener(gesture, retire, true);
}

// A key held down repeats only after a pause (half a second or more, by the system's
// setting), longer than the settling: nothing is announced while a key is down.
const keysDown = new Set();
let toAnnounce = null;
function announceWhenSettled(text = toAnnounce) {
  toAnnounce = text;
  clearTimeout(announceTimer);
  if (text === null || keysDown.size > 0 || !demoSaid) return;
  announceTimer = setTimeout(() => {
    announced.textContent = text;
    toAnnounce = null;
  }, settleMilliseconds);
}
window.addEventListener('keydown', (event) => {
  keysDown.add(event.key);
  clearTimeout(announceTimer);
}, true);
window.addEventListener('keyup', (event) => {
  keysDown.delete(event.key);
  announceWhenSettled();
}, true);
// A key released in another window is never heard released.
window.addEventListener('blur', () => {
  keysDown.clear();
  announceWhenSettled();
});
const toggles = { r: 'running', t: 'realTime', c: 'culled' };
// Where the visitor's system asks for reduced motion, the demo starts paused, and says why.
const reducedMotion = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
let heldForReducedMotion = false;

const plural = (n, one, many) =>
  `${n.toLocaleString('en', { maximumSignificantDigits: 3 })} ${n === 1 ? one : many}`;
function stepInWords(hours) {
  if (hours >= 24) return plural(hours / 24, 'day', 'days');
  if (hours >= 1) return plural(hours, 'hour', 'hours');
  if (hours * 60 >= 1) return plural(hours * 60, 'minute', 'minutes');
  return plural(hours * 3600, 'second', 'seconds');
}

// The planet's clock, from its day of the year, in days and hours (the hours to two places).
function intoTheYear(days) {
  const hours = Math.round(days * 24 * 100) / 100;
  if (hours === 0) return 'at the start of the planet\'s year';
  const day = Math.floor(hours / 24);
  const hour = Math.round((hours - day * 24) * 100) / 100;
  const parts = [day ? plural(day, 'day', 'days') : '', hour ? plural(hour, 'hour', 'hours') : '']
    .filter(Boolean);
  return `${parts.join(' and ')} into the planet's year`;
}

// Every word for the ear as well as the eye: no fractions, symbols or abbreviations.
function onState(state) {
  // Once stopped, the page says what stopped it, whatever the program still hands over.
  if (ended) return;
  if (state.running) heldForReducedMotion = false;
  const running = state.running ? 'Running' : `Paused, ${intoTheYear(state.day)}` +
    (heldForReducedMotion ? ', as your system asks for reduced motion: R runs it' : '');
  const step = state.realTime ? 'every sixtieth of a second, in real time' : 'a frame, fixed step';
  const text = `${running}. ${stepInWords(state.hoursPerStep)} ${step}. ` +
    `Back faces ${state.culled ? 'culled' : 'drawn'}.`;
  stateLine.textContent = text;
  announceWhenSettled(text);
  for (const button of buttons) {
    const shown = toggles[button.dataset.key];
    if (shown) button.setAttribute('aria-pressed', String(state[shown]));
  }
}

// ---- The frame rate, outside the live region, at most once a second ---------------------
const rate = document.getElementById('rate');
let rateTimer = null;
function startRate() {
  let frames = Module.frames;
  rateTimer = setInterval(() => {
    rate.textContent = `${Module.frames - frames} frames a second`;
    frames = Module.frames;
  }, 1000);
}
function stopRate() {
  clearInterval(rateTimer);
  rate.textContent = '';
}

// ---- The keys ---------------------------------------------------------------------------
// The windowing library listens for keys at the window, before anything else does, and
// cancels Tab there (by its key code: WebKitGTK names Shift+Tab "Unidentified"). Registered
// first, this listener keeps Tab for moving the focus, the way out of the canvas, and every
// key pressed with Ctrl, Alt or Meta (Cmd) for the browser: copy, reload, a new tab. Shift
// stays the program's, as on the desktop, where R and Shift+R do the same. The arrows the
// demo uses must not also scroll the page.
const tabKeyCode = 9;
const scrollingKeys = new Set(['ArrowUp', 'ArrowDown']);
for (const type of ['keydown', 'keyup']) {
  window.addEventListener(type, (event) => {
    if (event.key === 'Tab' || event.keyCode === tabKeyCode ||
        event.ctrlKey || event.altKey || event.metaKey) {
      event.stopImmediatePropagation();
      return;
    }
    if (scrollingKeys.has(event.key)) event.preventDefault();
  }, true);
}

// A button press reaches the program as its key does: a key press and release at the
// window, where the windowing library listens, with the key code it reads.
const keyCodes = { r: 82, s: 83, t: 84, c: 67, ArrowUp: 38, ArrowDown: 40, Escape: 27 };
function pressKey(key) {
  for (const type of ['keydown', 'keyup']) {
    const event = new KeyboardEvent(type, { key, bubbles: true });
    Object.defineProperty(event, 'keyCode', { get: () => keyCodes[key] });
    window.dispatchEvent(event);
  }
}
for (const button of buttons) {
  button.addEventListener('click', () => pressKey(button.dataset.key));
}

// The demo's whole state is its clocks: running it again is loading the page again.
runAgain.addEventListener('click', () => location.reload());

// ---- The canvas's size ------------------------------------------------------------------
// The canvas's drawing buffer follows its displayed size times the device pixel ratio, so
// that lines stay sharp on a phone; the ratio is capped at 2, which keeps a phone's buffer
// near a desktop's. The program hears of a new size as of a resized window. A new size comes
// from the ResizeObserver. A new ratio alone (the window moved to another monitor, the page
// zoomed where the canvas is already at its widest) changes no size, and not every browser
// says so (a media query on the ratio stays silent under Chromium's emulation): each frame
// compares the ratio with the one the buffer was fitted to, which costs a comparison.
const maxPixelRatio = 2;
let fittedRatio = window.devicePixelRatio;
function fitCanvas() {
  fittedRatio = window.devicePixelRatio;
  if (!Module.frames || !Module._kelvoraResizeCanvas || ended) return;
  const box = canvas.getBoundingClientRect();
  const ratio = Math.min(window.devicePixelRatio || 1, maxPixelRatio);
  const width = Math.round(box.width * ratio);
  const height = Math.round(box.height * ratio);
  if (width > 0 && height > 0 && (width !== canvas.width || height !== canvas.height)) {
    Module._kelvoraResizeCanvas(width, height);
  }
}
new ResizeObserver(fitCanvas).observe(canvas);

// ---- A lost context ---------------------------------------------------------------------
// The browser may take the GPU away (a driver reset, memory pressure, a tab long in the
// background). Asking to have it back (preventDefault) lets the browser restore it. The
// program's GL objects are gone by then: its frames are held, so that it makes no call on
// them, and it starts afresh when the context is back. A demo that had already ended, or
// stopped, stays so: only Run again starts it then.
let startAgainOnRestore = false;
canvas.addEventListener('webglcontextlost', (event) => {
  event.preventDefault();
  Module.holdFrames = true;
  if (ended) return;
  startAgainOnRestore = true;
  stop('The browser has taken the GPU away from this page (its WebGL context was lost), so ' +
    'the demo cannot draw. It starts again by itself when the browser gives the GPU back; ' +
    'Run again starts it now.', { offerRunAgain: true,
    state: 'Held, without the GPU: nothing runs until the browser gives it back.' });
});
canvas.addEventListener('webglcontextrestored', () => {
  if (startAgainOnRestore) location.reload();
});

// ---- The program ------------------------------------------------------------------------
// Its WebAssembly, fetched here rather than by the runtime, so that a missing or damaged file
// is named with what the server answered.
const wasmFile = `${program}.wasm`;
// What went wrong, said for a visitor; retry: whether loading the page again can help.
class PageProblem extends Error {
  constructor(message, retry) {
    super(message);
    this.retry = retry;
  }
}
async function fetchWasm() {
  let response;
  try {
    response = await fetch(wasmFile);
  } catch (error) {
    throw new PageProblem(`Kelvora could not fetch its WebAssembly file, ${wasmFile} ` +
      `(${error.message}). Check the connection and reload this page.`, true);
  }
  if (!response.ok) {
    throw new PageProblem(`Kelvora could not load its WebAssembly file, ${wasmFile}: the server ` +
      `answered ${response.status} ${response.statusText || ''}`.trimEnd() + '. The site may ' +
      `be incomplete: put ${wasmFile} beside this page, then reload it.`, false);
  }
  const bytes = await response.arrayBuffer();
  const magic = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
  if (String.fromCharCode(...magic) !== '\0asm') {
    const type = response.headers.get('Content-Type') || 'no content type';
    throw new PageProblem(`${wasmFile} is not WebAssembly: the server sent ${bytes.byteLength} ` +
      `bytes of ${type}. The site may be incomplete or damaged: put ${wasmFile} there again, ` +
      'as it was built, then reload this page.', false);
  }
  return bytes;
}

var Module = {
  canvas,
  frames: 0,
  print(text) { console.log(text); show(text); },
  printErr(text) { console.error(text); show(text, 'error'); },
  onExit(status) {
    const text = `Kelvora ended with status ${status}.`;
    console.log(text);
    show(text, 'status');
    if (ended) return;
    const problem = status !== 0 && !Module.frames ? webGlProblem() : null;
    if (problem) {
      stop(problem, { offerRunAgain: false });
      return;
    }
    // The exit status is the console's (above); the visitor is told what it means.
    stop(status === 0 ? 'Kelvora has ended. Run again starts it afresh.' :
      'Kelvora has ended on an error: the console below says what happened. Run again ' +
      'starts it afresh.', { offerRunAgain: true, state: status === 0 ? 'Ended.' :
      'Ended on an error.' });
  },
  onAbort(reason) {
    unexpected(String(reason));
  },
  onState,
  // Each frame the program has drawn, once it hands the browser its thread back; the
  // first one's time (since the page was asked for) for the benchmark.
  onFrame() {
    if (Module.frames++ !== 0) {
      // Refitted once the program has handed the thread back: not from inside its frame.
      if (window.devicePixelRatio !== fittedRatio) {
        fittedRatio = window.devicePixelRatio;
        setTimeout(fitCanvas);
      }
      return;
    }
    Module.firstFrameAt = performance.now();
    started = true;
    // Only now is there something for the buttons to act on.
    controls.hidden = false;
    startRate();
    // The demo takes the focus from its loading line, unless the visitor has moved it on; the
    // eye sees the line go at once, a screen reader later (retireLoadingLine says when, and
    // stop why not at once). Not before the page has loaded and settled: a screen reader still
    // busy with the browser's own news of the load (its address bar closing, say) may say a
    // move it hears first, then that news, then the move again.
    loading.classList.add('visually-hidden');
    afterLoadSettled(() => {
      if (ended) return;
      if (document.activeElement === loading || document.activeElement === document.body) {
        demo.focus({ preventScroll: true });
      }
      retireLoadingLine();
      demoSaid = true;
      announceWhenSettled();
    });
    if (reducedMotion) {
      heldForReducedMotion = true;
      pressKey('r');
    }
    // Once the program has handed the thread back: not from inside its own frame.
    setTimeout(fitCanvas);
  },
  instantiateWasm(imports, instantiated) {
    fetchWasm()
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => instantiated(result.instance, result.module))
      .catch((error) => {
        if (error instanceof PageProblem) {
          show(error.message, 'error');
          stop(error.message, { offerRunAgain: error.retry });
        } else {
          unexpected(error.message);
        }
      });
    return {};
  },
};

// The program's script is the one thing this page loads by setting a script's address. Where
// the browser enforces Trusted Types (the page's policy asks for them), that address must come
// from a policy: this one passes the program's own script and refuses anything else.
function programScriptUrl() {
  const url = `${program}.js`;
  if (!window.trustedTypes) return url;
  const policy = window.trustedTypes.createPolicy('kelvora', {
    createScriptURL(asked) {
      if (asked !== url) throw new TypeError(`this page loads no script but ${url}, not ${asked}`);
      return asked;
    },
  });
  return policy.createScriptURL(url);
}

// A page opened from a file cannot fetch its WebAssembly in most browsers, and says nothing
// of it but in the browser's own console.
if (location.protocol === 'file:') {
  stop('This page was opened from a file, and browsers do not let such a page load its ' +
    'WebAssembly. Serve its folder with a web server and open the page from there: in the ' +
    'project, script/run --web; or in this folder, any static web server (python3 -m ' +
    'http.server, then http://localhost:8000/).', { offerRunAgain: false });
} else if (typeof WebGLRenderingContext === 'undefined') {
  // Without any WebGL the runtime itself fails before the program can say anything.
  stop(webGlProblem(), { offerRunAgain: false });
} else {
  const script = document.createElement('script');
  script.src = programScriptUrl();
  script.onerror = () => stop(`Kelvora could not load its JavaScript file, ${program}.js. ` +
    `The site may be incomplete: put ${program}.js beside this page, then reload it.`,
  { offerRunAgain: false });
  document.body.appendChild(script);
}

// The keys work from the start, without a click on the canvas first, and the page stays where
// it is: at a high zoom the canvas may be below the heading's fold. The focus is in the demo
// (on its loading line) before the page has loaded, so that a screen reader finds it there
// and lets the keys through, where it would otherwise read the whole page aloud; the demo
// takes it once it draws, or the message why it cannot (stop), which may have come already.
loading.focus({ preventScroll: true });
