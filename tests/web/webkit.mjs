// WebKit (WebKitGTK, the engine of Safari) for the browser tests, driven over plain W3C
// WebDriver with node's own fetch: WebKitWebDriver starts WebKitGTK's MiniBrowser for each
// session, on the X display the tests run under, where it has WebGL 2 through Mesa.
//
// What the tests ask of a page, the subset of puppeteer's Page they use, is answered here the
// WebDriver way. WebKitGTK has no WebDriver BiDi, so there are no console events (the page's
// own console box holds every line the program prints), and element screenshots miss the
// WebGL layer (the harness reads the canvas back instead).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

// The browser WebKitWebDriver starts: the GTK 3 MiniBrowser, which takes key actions (the GTK 4
// one answers them with "unsupported operation").
export function miniBrowserPath() {
  if (process.env.KELVORA_MINIBROWSER) return process.env.KELVORA_MINIBROWSER;
  // In the library folder of the system's architecture: /usr/lib/x86_64-linux-gnu on Debian.
  for (const folder of ['.', ...readdirSync('/usr/lib')]) {
    const candidate = path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser');
    if (existsSync(candidate)) return candidate;
  }
  throw new Error('no WebKitGTK MiniBrowser found (script/bootstrap --web installs libwebkit2gtk-4.1-0)');
}

// WebDriver's names for the keys the tests press; characters stand for themselves.
const KEYS = {
  Escape: '\uE00C', Shift: '\uE008', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015', Enter: '\uE007', Tab: '\uE004',
  Control: '\uE009', Alt: '\uE00A', Meta: '\uE03D',
};

function keyValue(name) {
  if (KEYS[name]) return KEYS[name];
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver key for ${name}`);
}

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ends a process started detached, with everything in its process group.
export function killGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // gone already
  }
}

// Those groups are killed by the tests' exit handlers, which Node leaves out when a signal
// ends it: Ctrl+C, or a TERM from whatever runs the tests, is made an ordinary exit instead.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => process.exit(128 + os.constants.signals[signal]));
}

// A D-Bus session bus of its own, for one browser: whatever the browser starts on it (the
// accessibility bus's launcher and registry) is in its process group, and ends with it. Its
// socket is made in `folder`, which goes when the run ends: a bus in /tmp, as the system's
// configuration has it, leaves its socket there when it is killed.
// env: the session's own environment, which the services the bus starts on demand inherit
// (the accessibility bus among them, which makes its socket in the session's runtime folder).
export async function sessionBus(folder, env = process.env) {
  // An address escapes every byte but a few: a space or an accent in TMPDIR included.
  const escaped = [...Buffer.from(folder)].map((byte) => {
    const char = String.fromCharCode(byte);
    return /[-0-9A-Za-z_/.\\*]/.test(char) ? char : `%${byte.toString(16).padStart(2, '0')}`;
  }).join('');
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1',
    `--address=unix:dir=${escaped}`], { stdio: ['ignore', 'pipe', 'pipe'], detached: true, env });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    bus.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    bus.stderr.on('data', (chunk) => { err += chunk; });
    bus.on('error', (error) => reject(new Error(`dbus-daemon did not start (${error.message}): ` +
      'script/bootstrap --web installs it')));
    bus.on('exit', () => reject(new Error(`dbus-daemon ended at once: ${err}`)));
  });
  return { bus, address };
}

class WebDriverError extends Error {}

// One WebKitWebDriver process, with one session and its MiniBrowser window.
export class WebKitBrowser {
  // args: the MiniBrowser's own options, besides the one that lets WebDriver drive it.
  static async launch({ width, height }, { args = [] } = {}) {
    const browser = new WebKitBrowser();
    browser.viewport = { width, height };
    browser.browserArgs = args;
    // A private runtime folder and session bus, and no accessibility bridge. The driver and
    // its browser in a process group of their own, so that nothing of theirs outlives the
    // tests, even when the test process ends without closing them. WebKit paints the page
    // with the GPU from threads of its own, and on Debian 12's Mesa (22.3) one of those threads
    // now and then crashed the page's process inside the software renderer; painting from the
    // compositing thread alone (no painting threads) keeps the GPU path without that crash.
    browser.runtime = mkdtempSync(path.join(os.tmpdir(), 'kelvora-webkit-'));
    const { bus, address } = await sessionBus(browser.runtime);
    browser.bus = bus;
    const port = await freePort();
    browser.base = `http://127.0.0.1:${port}`;
    browser.driver = spawn('WebKitWebDriver', [`--host=127.0.0.1`, `--port=${port}`], {
      stdio: ['ignore', 'ignore', 'pipe'], detached: true,
      env: { ...process.env, XDG_RUNTIME_DIR: browser.runtime, NO_AT_BRIDGE: '1',
        DBUS_SESSION_BUS_ADDRESS: address, WEBKIT_SKIA_GPU_PAINTING_THREADS: '0' },
    });
    browser.killAll = () => {
      killGroup(browser.driver);
      killGroup(browser.bus);
    };
    process.once('exit', browser.killAll);
    browser.driverLog = '';
    browser.driver.stderr.on('data', (chunk) => { browser.driverLog += chunk; });
    const exited = new Promise((resolve) => browser.driver.on('exit', resolve));
    const deadline = Date.now() + 30000;
    for (;;) {
      try {
        const status = await browser.call('GET', '/status');
        if (status.ready) break;
      } catch (error) {
        if (!(error instanceof TypeError)) throw error; // not listening yet
      }
      if (Date.now() > deadline || await Promise.race([exited.then(() => true), sleep(100)])) {
        await browser.close();
        throw new Error(`WebKitWebDriver did not start: ${browser.driverLog}`);
      }
    }
    return browser;
  }

  async call(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) {
      // A MiniBrowser that crashed or hung takes its session with it: the error says so, with
      // what the driver and the browser last printed, and the next page gets a session, and
      // so a browser, of its own.
      const lost = value?.error === 'invalid session id';
      if (lost) this.session = null;
      throw new WebDriverError(`${method} ${route}: ${value?.error}: ${value?.message}` +
        (lost ? `; the MiniBrowser crashed or hung, and the log of WebKitWebDriver and its ` +
          `browser ends: ${this.driverLog.slice(-3000)}` : ''));
    }
    return value;
  }

  async version() {
    await this.newPage().then((page) => page.close());
    return `WebKitGTK/${this.capabilities.browserVersion}`;
  }

  // WebKitWebDriver keeps one session at a time: its window is every page in turn, each
  // closed by leaving it for a blank one.
  async newPage() {
    // (A page whose browser crashed is no longer open, whether or not its row closed it.)
    if (this.open && this.open.id === this.session) {
      throw new Error('WebKitWebDriver drives one page at a time');
    }
    if (!this.session) {
      const session = await this.call('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: miniBrowserPath(),
              args: ['--automation', ...this.browserArgs] },
          },
        },
      });
      this.session = session.sessionId;
      this.capabilities = session.capabilities;
    }
    // Every page starts at the browser's size, whatever the one before it was resized to.
    await this.call('POST', `/session/${this.session}/window/rect`, this.viewport);
    this.open = new WebKitPage(this, this.session);
    return this.open;
  }

  // Ends the session first: its MiniBrowser would otherwise outlive the driver.
  async close() {
    if (this.session) {
      await this.call('DELETE', `/session/${this.session}`).catch(() => {});
    }
    this.driver.stderr.destroy();
    this.killAll();
    process.removeListener('exit', this.killAll);
    rmSync(this.runtime, { recursive: true, force: true });
  }
}

class WebKitPage {
  constructor(browser, id) {
    Object.assign(this, { browser, id });
    this.keyboard = {
      press: (key) => this.keys([['keyDown', key], ['keyUp', key]]),
      down: (key) => this.keys([['keyDown', key]]),
      up: (key) => this.keys([['keyUp', key]]),
    };
  }

  call(method, route, body) {
    return this.browser.call(method, `/session/${this.id}${route}`, body);
  }

  keys(steps) {
    return this.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard',
        actions: steps.map(([type, key]) => ({ type, value: keyValue(key) })) }],
    });
  }

  // No console events over plain WebDriver.
  on() {}

  // The window's size: WebDriver sets the outer window's, so the page gets a little less.
  async setViewport({ width, height }) {
    await this.call('POST', '/window/rect', { width, height });
  }

  async click(selector) {
    const element = await this.call('POST', '/element', { using: 'css selector', value: selector });
    await this.call('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  async goto(url) {
    await this.call('POST', '/url', { url });
  }

  title() {
    return this.call('GET', '/title');
  }

  // Runs fn(...args) in the page and returns its (awaited, JSON) result, as puppeteer does.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (error) => done({ error: String(error) }));`;
    const result = await this.call('POST', '/execute/async', { script, args });
    if (result.error !== undefined) throw new Error(result.error);
    return result.value;
  }

  async $eval(selector, fn) {
    return this.evaluate(`(selector) => (${fn})(document.querySelector(selector))`, selector);
  }

  async waitForFunction(fn, { timeout = 30000, polling = 50 } = {}, ...args) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > deadline) throw new Error(`Waiting failed: ${timeout}ms exceeded`);
      await sleep(polling);
    }
  }

  // A page whose session was lost has nothing to leave: the browser is free for the next.
  async close() {
    try {
      if (this.browser.session === this.id) await this.goto('about:blank');
    } finally {
      this.browser.open = null;
    }
  }
}
