// Drives the browser build of the real program the way a visitor meets it: its page served
// on 127.0.0.1, opened in a browser engine, keys pressed on the page, the console read from
// the browser's own console and from the page, the canvas's pixels taken from screenshots.
//
// The engine is a parameter (KELVORA_BROWSER): chromium (headless, WebGL 2 on SwiftShader) and
// firefox (headless, WebGL 2 through Mesa on the X display) through puppeteer-core, over the
// DevTools protocol and WebDriver BiDi; webkit (WebKitGTK's MiniBrowser on the X display,
// WebGL 2 through Mesa) over plain WebDriver (webkit.mjs).
//
// Environment: KELVORA_WEB_BUILD, the web build's folder (index.html, kelvora.js and .wasm);
// KELVORA_NPM, the folder whose node_modules holds puppeteer-core; KELVORA_BROWSER, the engine;
// KELVORA_CHROMIUM and KELVORA_FIREFOX, the browsers to run (default: found on PATH); DISPLAY,
// an X server with GLX, for Firefox and WebKit.
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before } from 'node:test';

import { WebKitBrowser } from './webkit.mjs';

const require = createRequire(path.resolve(process.env.KELVORA_NPM || '.', 'package.json'));
const puppeteer = require('puppeteer-core');

export const ENGINES = ['chromium', 'firefox', 'webkit'];
export const ENGINE = process.env.KELVORA_BROWSER || 'chromium';
if (!ENGINES.includes(ENGINE)) throw new Error(`KELVORA_BROWSER: no engine ${ENGINE}`);

export const WEB_BUILD = process.env.KELVORA_WEB_BUILD || '';
export const WINDOW_TITLE = 'Kelvora (Project #2 Demo)';

// The bodies' colours in an 8-bit framebuffer, matched within a step per channel.
export const BODY_COLOURS = {
  suns: [255, 255, 0],
  planet: [51, 102, 255],
  'grey moon': [230, 230, 230],
  marker: [255, 0, 0],
  'green moon': [0, 204, 26],
  'outer planet': [252, 77, 252],
};

export const HELP_TEXT =
  '------------------------------\n' +
  "Press 'r' or 'R' (Run) to toggle(off and on) running the animation.\n" +
  "Press 's' or 'S' to single-step animation.\n" +
  "Press 't' or 'T' (Time) to toggle animation between fixed time step, and real elapsed time.\n" +
  'Press up and down arrow keys to increase and decrease animation rate.\n' +
  '       - animation step size is doubled or halved with each press.\n' +
  "Press 'c' or 'C' (Cull) to toggle whether back faces are culled.\n" +
  'Press ESCAPE to exit.\n';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm' };

// Scripts a test runs in the page before the page's own, by number; index.html?prelude=N
// serves the page with script N first in its head. In this process only: the server is.
const preludes = [];

// What a host of the page should send with it (the hosting guide's headers): the page's own
// policy, with what only a header can say.
export const CONTENT_SECURITY_POLICY = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; " +
  "form-action 'none'; frame-ancestors 'none'; require-trusted-types-for 'script'; " +
  'trusted-types kelvora';

// A static server for one folder, on a free port of 127.0.0.1 only; headers: sent with every
// answer.
// gate: called with the path of each file asked for; where it returns a promise, the
// answer waits for it (a test holds a file back, to hold the page's load where it wants it).
export async function serve(folder, { headers = {}, gate = () => null } = {}) {
  const server = http.createServer(async (request, response) => {
    const address = new URL(request.url, 'http://x');
    const name = decodeURIComponent(address.pathname);
    await gate(name);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { ...headers,
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    const prelude = preludes[Number(address.searchParams.get('prelude'))];
    if (path.extname(file) === '.html' && prelude !== undefined) {
      response.end(readFileSync(file, 'utf8').replace('<head>', () => `<head>\n<script>${prelude}</script>`));
      return;
    }
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// The page at url, with the given functions (or scripts, as source) run before its own
// scripts, in this order. They stand before the page's Content-Security-Policy, which they
// are not bound by; the page's own scripts are.
function withPrelude(url, functions) {
  if (functions.length === 0) return url;
  preludes.push(functions.map((f) => (typeof f === 'string' ? f : `(${f})();`)).join('\n'));
  const address = new URL(url);
  address.searchParams.set('prelude', String(preludes.length - 1));
  return address.href;
}

function onPath(envName, names, installHint) {
  if (process.env[envName]) return process.env[envName];
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error(`none of ${names.join(', ')} found (${installHint})`);
}

const VIEWPORT = { width: 1000, height: 1000 };
// What a phone's Chrome calls itself, for an emulated phone.
const PHONE_USER_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 ' +
  '(KHTML, like Gecko) Chrome/156.0.0.0 Mobile Safari/537.36';

// No session bus for a browser, unless its caller gives it one (the screen-reader tests do,
// in the environment they pass). Without an address, a GTK program autolaunches a bus for
// the X display, which every later browser on that display then shares and which outlives
// them all, till the X server ends.
const NO_SESSION_BUS = { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: 'disabled:' } };

// Headless Chromium with WebGL 2 on SwiftShader, its CPU renderer, and no traffic of its own;
// options: puppeteer's own, over these (a window, an environment).
export async function launch(extraArgs = [], options = {}) {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', ...extraArgs];
  // Chromium refuses to start as root with its sandbox on; visitors never run it so.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: onPath('KELVORA_CHROMIUM', ['chromium', 'chromium-browser', 'google-chrome'],
      'script/bootstrap --web installs it'),
    headless: true, args, defaultViewport: VIEWPORT, ...NO_SESSION_BUS, ...options });
}

// The engine's browser, as the tests drive it. Options, each through the engine's own switch
// where it has one: webgl false, no WebGL at all; webgl2 false, WebGL 1 only (WebKitGTK's
// switch turns off all of WebGL); reducedMotion, a system that asks for reduced motion
// (Chromium and Firefox); forcedColors, forced colours as a high contrast theme forces them
// (Firefox; Chromium's are emulated per page); args, Chromium's own switches besides. Firefox's
// viewport is set at launch: with Firefox ESR 140, puppeteer's setViewport fails on a command
// that ESR lacks. options: puppeteer's own, over these, in Chromium and Firefox (a window, an
// environment).
export async function launchEngine(engine = ENGINE,
  { webgl = true, webgl2 = true, reducedMotion = false, forcedColors = false, args = [] } = {},
  options = {}) {
  if (engine === 'chromium') {
    return launch([...(webgl ? [] : ['--disable-webgl']), ...(webgl2 ? [] : ['--disable-webgl2']),
      ...(reducedMotion ? ['--force-prefers-reduced-motion'] : []), ...args], options);
  }
  if (engine === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: onPath('KELVORA_FIREFOX', ['firefox-esr', 'firefox'],
        'script/bootstrap --web installs firefox-esr'),
      headless: true, defaultViewport: VIEWPORT, ...NO_SESSION_BUS,
      extraPrefsFirefox: { ...(webgl ? {} : { 'webgl.disabled': true }),
        ...(webgl2 ? {} : { 'webgl.enable-webgl2': false }),
        ...(reducedMotion ? { 'ui.prefersReducedMotion': 1 } : {}),
        ...(forcedColors ? { 'browser.display.document_color_use': 2 } : {}) },
      ...options });
  }
  return WebKitBrowser.launch(VIEWPORT, { args: webgl ? [] : ['--enable-webgl=false'] });
}

// For a test file: a server of the web build and one browser of the engine for all its tests,
// started before them and stopped after; the returned object's server and browser are set
// then.
export function serverAndBrowser() {
  const shared = {};
  before(async () => {
    shared.server = await serve(WEB_BUILD);
    shared.browser = await launchEngine();
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

// A page script: a WebGL 2 context that the browser will not give, as in a browser that
// offers only WebGL 1 (WebKitGTK's only switch turns off all of WebGL).
export function refuseWebGl2() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
  };
}

// Pauses the program on its first frame, so that a test sees the same frames however fast the
// machine: R, pressed the moment that frame is handed to the browser, before the next one, the
// way the page's own R button presses it (its pressKey).
export function pausedAtFirstFrame() {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set(value) {
      module = value;
      if (!value || value.pausedAtFirstFrame) return;
      value.pausedAtFirstFrame = true;
      const onFrame = value.onFrame;
      value.onFrame = function () {
        const first = value.frames === 0;
        onFrame.call(this);
        if (first) pressKey('r');
      };
    },
  });
}

// Keeps every WebGL canvas's drawing buffer after it is shown, so that the canvas can be read
// back between frames: for engines whose screenshots miss the WebGL layer, in the tests'
// copy of the page only (the page visitors get lets the browser discard it).
function keepDrawingBuffers() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (type === 'webgl2' || type === 'webgl') {
      attributes = { ...attributes, preserveDrawingBuffer: true };
    }
    return getContext.call(this, type, attributes);
  };
}

// The page of the program, in a tab (or, in WebKit, a window) of its own; console holds every
// console message, in the engines that report them.
export class DemoPage {
  // Unless told that the engine is to have no WebGL 2, the page must say it got it: a test
  // must never quietly check the page's failure path instead.
  // beforeLoad: a function or a script's source, or a list of them, run in the page before its
  // own scripts.
  // viewport: a screen to emulate (puppeteer's, in Chromium), else the browser's own.
  // byDriver: a function the driver runs in the page before anything of the page's, outside
  // its policy (Chromium and Firefox). readBack: screenshots read the canvas back (always in
  // WebKit), for a test that sets the screen behind puppeteer's back.
  static async open(browser, url,
    { beforeLoad, webgl2 = true, engine = ENGINE, viewport, byDriver, readBack = false } = {}) {
    const demo = new DemoPage();
    demo.engine = engine;
    demo.readBack = readBack || engine === 'webkit';
    demo.page = await browser.newPage();
    if (viewport) await demo.page.emulate({ viewport, userAgent: PHONE_USER_AGENT });
    if (byDriver) await demo.page.evaluateOnNewDocument(byDriver);
    demo.console = [];
    demo.page.on('console', (message) => demo.console.push({ type: message.type(), text: message.text() }));
    demo.page.on('pageerror', (error) => demo.console.push({ type: 'pageerror', text: String(error) }));
    const prelude = [beforeLoad, demo.readBack ? keepDrawingBuffers : null].flat()
      .filter(Boolean);
    await demo.page.goto(withPrelude(url, prelude), { waitUntil: 'load' });
    if (webgl2) await demo.expectWebGl2();
    return demo;
  }

  // Whether the browser's own console can be read (not over plain WebDriver).
  get hasBrowserConsole() {
    return this.engine !== 'webkit';
  }

  // The program's console text: the browser's console messages it printed, as its console
  // would show them; where those cannot be read, the page's copy of them.
  async printed() {
    if (!this.hasBrowserConsole) return this.pageConsole();
    return this.console.filter((m) => m.type === 'log' || m.type === 'error')
      .map((m) => m.text + '\n').join('');
  }

  pageConsole() {
    return this.page.evaluate(() => document.getElementById('console').textContent);
  }

  // The report's renderer and version lines, once the program has printed them (or ended).
  async expectWebGl2() {
    await this.page.waitForFunction(() => /Using GLEW|ended with status|^Kelvora stopped/m.test(
      document.getElementById('console').textContent), { timeout: 30000, polling: 50 });
    const text = await this.pageConsole();
    if (/^Kelvora stopped/m.test(text)) throw new Error(`the page stopped on an error: ${text}`);
    if (!/^Renderer: .+\nOpenGL version supported OpenGL ES 3\.0 \(WebGL 2\.0/.test(text)) {
      throw new Error(`${this.engine} has no WebGL 2 here (is DISPLAY an X server with GLX?): ${text}`);
    }
  }

  frames() {
    return this.page.evaluate(() => Module.frames);
  }

  // Waits for the program's count-th frame, and for the page to have settled after its load:
  // the demo has taken the focus from its loading line, which is out of sight. From then on
  // the page is as a visitor meets it, its focus indicator included.
  async waitForFrames(count = 3, timeout = 30000) {
    await this.page.waitForFunction((n) => Module.frames >= n &&
      document.activeElement !== document.getElementById('loading'),
    { timeout, polling: 50 }, count);
  }

  async waitForText(text, timeout = 30000) {
    await this.page.waitForFunction((t) => document.body.innerText.includes(t),
      { timeout, polling: 50 }, text);
  }

  // Waits for n more frames than now: each key's effect shows in the frame after it.
  async nextFrames(n = 2) {
    const now = await this.frames();
    await this.waitForFrames(now + n);
  }

  async key(...keys) {
    for (const k of keys) {
      await this.page.keyboard.press(k);
    }
    await this.nextFrames();
  }

  async press(key) {
    await this.page.keyboard.press(key);
  }

  // A key pressed with a modifier held (in one WebDriver action, which alone keeps it held).
  async chord(modifier, key) {
    if (this.engine === 'webkit') {
      await this.page.keys([['keyDown', modifier], ['keyDown', key], ['keyUp', key],
        ['keyUp', modifier]]);
      return;
    }
    await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(key);
    await this.page.keyboard.up(modifier);
  }

  // Presses one of the page's buttons: a tap where the page has touch, else a click; returns
  // once the button has handled it (a tap's click comes after the touch itself, a moment
  // later), unless the press loads the page anew. First it waits for the page to be ready
  // for a press, as a visitor's finger would: the page loaded and drawn on screen, the button
  // shown and enabled, in view, with nothing over it. A press on a disabled or covered button
  // never arrives, and a browser may hold back or drop the input that reaches a page loaded
  // anew before that page has been drawn; any of them would leave the wait below waiting for
  // nothing.
  async button(selector, { touch = false, reloads = false } = {}) {
    await this.page.waitForFunction((s) => {
      const button = document.querySelector(s);
      if (document.readyState !== 'complete' || !button || button.disabled ||
          button.getClientRects().length === 0) return false;
      button.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const box = button.getBoundingClientRect();
      const over = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return over !== null && (over === button || button.contains(over));
    }, { timeout: 30000, polling: 20 }, selector).catch(async (error) => {
      throw new Error(`pressing ${selector}: waited 30 s for the page to be ready for the press ` +
        `(loaded, the button shown, enabled and in view with nothing over it), and found ` +
        `${await this.buttonState(selector).catch((e) => `no page to ask (${e.message})`)}`,
      { cause: error });
    });
    // The page drawn since, with the button where it stays: its box the same over two of the
    // page's animation frames. A page still scrolling (the browser's smooth scroll after a
    // key) or settling its layout moves the button from under the point aimed at, and the
    // click lands on whatever comes there.
    const moving = await this.page.evaluate((s) => new Promise((resolve) => {
      const box = () => JSON.stringify(document.querySelector(s)?.getBoundingClientRect());
      let last = box();
      let frames = 0;
      const next = () => requestAnimationFrame(() => requestAnimationFrame(() => {
        const now = box();
        if (now === last) resolve(null);
        else if ((frames += 2) >= 600) resolve(now);
        else {
          last = now;
          next();
        }
      }));
      next();
    }), selector);
    if (moving !== null) {
      throw new Error(`pressing ${selector}: the button still moved after 600 of the page's ` +
        `frames, to ${moving}`);
    }
    const before = await this.page.evaluate((s) => {
      const button = document.querySelector(s);
      if (button.presses === undefined) {
        // After the page's own listener, which it added first: once this one has run, the
        // program has had the key.
        button.presses = 0;
        button.addEventListener('click', () => { button.presses++; });
      }
      if (!window.kelvoraClicks) {
        // Where the last few presses landed, for a press that never arrives to say so.
        window.kelvoraClicks = [];
        for (const type of ['pointerdown', 'click']) {
          window.addEventListener(type, (event) => {
            const target = event.target;
            window.kelvoraClicks.push(`${type} at ${Math.round(event.clientX)},` +
              `${Math.round(event.clientY)} on ${target.tagName?.toLowerCase()}` +
              `${target.id ? `#${target.id}` : ''}`);
            window.kelvoraClicks.splice(0, window.kelvoraClicks.length - 6);
          }, true);
        }
      }
      return button.presses;
    }, selector);
    await (touch ? this.page.tap(selector) : this.page.click(selector));
    if (reloads) return;
    await this.page.waitForFunction((s, n) => document.querySelector(s).presses > n,
      { timeout: 30000, polling: 20 }, selector, before).catch(async (error) => {
      throw new Error(`pressing ${selector}: waited 30 s for its click to reach the page, and ` +
        `found ${await this.buttonState(selector).catch((e) => `no page to ask (${e.message})`)}`,
      { cause: error });
    });
  }

  // What a press on a button could have met: the button shown or hidden, enabled or disabled,
  // what lies over its centre, where the page's last clicks landed, and the page's frames and
  // load state. For a wait that timed out to say what it found.
  async buttonState(selector) {
    const state = await this.page.evaluate((s) => {
      const describe = (e) => (e ? `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''}` : 'nothing');
      const button = document.querySelector(s);
      const page = { readyState: document.readyState, page: window.kelvoraPage ?? null,
        frames: typeof Module === 'object' ? Module.frames : null,
        notice: document.getElementById('notice')?.textContent,
        viewport: [innerWidth, innerHeight, scrollX, scrollY], clicks: window.kelvoraClicks ?? [] };
      if (!button) return { button: 'gone', page };
      const box = button.getBoundingClientRect();
      const over = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { button: { disabled: button.disabled, presses: button.presses,
        shown: button.getClientRects().length > 0 && getComputedStyle(button).visibility === 'visible',
        box: [box.left, box.top, box.width, box.height].map(Math.round),
        coveredBy: !over || over === button || button.contains(over) ? null : describe(over) }, page };
    }, selector);
    return JSON.stringify(state);
  }

  // Waits until the page has been loaded anew (as Run again and a restored context do) and
  // its program has drawn a few frames.
  async waitForNewPage(before, timeout = 30000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      try {
        const now = await this.page.evaluate(() => (typeof Module === 'object' &&
          Module.frames >= 3 ? (window.kelvoraPage ??= String(Math.random())) : null));
        if (now !== null && now !== before) return;
      } catch {
        // the old page went while the question was asked
      }
      if (Date.now() > deadline) throw new Error('the page was not loaded again');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // Which page this is, to tell a page loaded anew from the one before: a mark the harness
  // leaves on the page's window when first asked, which goes with that window. Not
  // performance.timeOrigin, which looks made for it: WebKit works it out afresh at each read
  // from two clocks read one after the other, and on a busy machine a thread held between the
  // two gives one page a time origin some milliseconds off, about once in 200,000 reads.
  pageId() {
    return this.page.evaluate(() => (window.kelvoraPage ??= String(Math.random())));
  }

  // The canvas as the visitor sees it, as RGBA pixels: a screenshot of it, or where the
  // engine's screenshots miss the WebGL layer, the canvas read back (its drawing buffer kept)
  // and laid on the page's black, as the visitor sees it. The screenshot is of the viewport as
  // drawn, the canvas scrolled into it first: puppeteer's default for an element, a capture
  // beyond the viewport, has Chromium lay the page out afresh at its whole size, and under
  // load a few of those frames (10 of 540 here) came without the WebGL layer, all black.
  async screenshot() {
    const png = this.readBack ? await this.canvasPng()
      : await (await this.page.$('#canvas')).screenshot({ encoding: 'base64',
        captureBeyondViewport: false });
    return decodePng(Buffer.from(png, 'base64'));
  }

  canvasPng() {
    return this.page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext('2d');
      context.fillStyle = '#000';
      context.fillRect(0, 0, copy.width, copy.height);
      context.drawImage(canvas, 0, 0);
      return copy.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
    });
  }

  async close() {
    await this.page.close();
  }
}

// A screenshot's PNG as an Image, decoded here rather than in the page: what the page would
// send back is the whole picture unpacked, 2 MB, and under load WebKitWebDriver once failed to
// parse a reply of that size ("Could not parse script result"). The engines' screenshots and
// canvas copies are 8-bit RGB or RGBA, not interlaced.
export function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const [depth, type, , , interlace] = png.subarray(24, 29);
  const channels = { 2: 3, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`a PNG of bit depth ${depth}, colour type ${type}, interlace ${interlace}`);
  }
  const idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = above ? above[i] : 0;
      const c = above && i >= channels ? above[i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (line[i] + predicted) & 0xff;
    }
    for (let x = 0; x < width; x++) {
      const to = (y * width + x) * 4;
      row.copy(rgba, to, x * channels, x * channels + 3);
      rgba[to + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
  }
  return new Image(width, height, rgba);
}

// An RGBA screenshot, rows from the top.
export class Image {
  constructor(width, height, data) {
    Object.assign(this, { width, height, data });
  }

  pointsOf([r, g, b]) {
    const points = [];
    const d = this.data;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - r) <= 1 && Math.abs(d[i + 1] - g) <= 1 && Math.abs(d[i + 2] - b) <= 1) {
        points.push([(i / 4) % this.width, Math.floor(i / 4 / this.width)]);
      }
    }
    return points;
  }

  centroidOf(colour) {
    const points = this.pointsOf(colour);
    if (points.length === 0) return null;
    return [points.reduce((s, p) => s + p[0], 0) / points.length,
      points.reduce((s, p) => s + p[1], 0) / points.length];
  }

  litPixels() {
    let lit = 0;
    for (let i = 0; i < this.data.length; i += 4) {
      if (this.data[i] || this.data[i + 1] || this.data[i + 2]) lit++;
    }
    return lit;
  }

  // Whether any pixel is the colour at some brightness (a multisampled edge blends it with
  // the black behind).
  hasShadeOf(colour) {
    const peak = Math.max(...colour);
    for (let i = 0; i < this.data.length; i += 4) {
      const brightest = Math.max(this.data[i], this.data[i + 1], this.data[i + 2]);
      if (brightest < peak / 4) continue;
      const alpha = brightest / peak;
      if ([0, 1, 2].every((c) => Math.abs(this.data[i + c] - alpha * colour[c]) <= 6)) return true;
    }
    return false;
  }

  // The bodies whose colour shows nowhere. At an arbitrary moment only the suns and the two
  // planets are sure to be in view: the moons can pass behind the planet, and the marker
  // sits on the far side of the grey moon for part of each orbit.
  missingBodies({ withMoons = true } = {}) {
    const moons = ['grey moon', 'marker', 'green moon'];
    return Object.entries(BODY_COLOURS)
      .filter(([name]) => withMoons || !moons.includes(name))
      .filter(([, colour]) => this.pointsOf(colour).length === 0 && !this.hasShadeOf(colour))
      .map(([name]) => name);
  }

  same(other) {
    return this.data.equals(other.data);
  }
}

// From a pause, single-steps until every body shows; returns that screenshot.
export async function stepUntilEveryBodyShows(demo, maxSteps = 40) {
  let shot = await demo.screenshot();
  for (let i = 0; i < maxSteps && shot.missingBodies().length > 0; i++) {
    await demo.key('s');
    shot = await demo.screenshot();
  }
  return shot;
}
