// Drives the browser build of the real program the way a visitor meets it: its page served
// on 127.0.0.1, opened in headless Chromium (puppeteer-core), keys pressed on the page, the
// console read from the browser's own console and from the page, the canvas's pixels taken
// from screenshots.
//
// Environment: KELVORA_WEB_BUILD, the web build's folder (index.html, kelvora.js and .wasm);
// KELVORA_NPM, the folder whose node_modules holds puppeteer-core; KELVORA_CHROMIUM, the
// browser to run (default: chromium on PATH).
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before } from 'node:test';

const require = createRequire(path.join(process.env.KELVORA_NPM || '.', 'package.json'));
const puppeteer = require('puppeteer-core');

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

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// A static server for one folder, on a free port of 127.0.0.1 only.
export async function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

function chromiumPath() {
  if (process.env.KELVORA_CHROMIUM) return process.env.KELVORA_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium found (script/bootstrap --test --web installs it)');
}

// Headless Chromium with WebGL 2 on SwiftShader, its CPU renderer, and no traffic of its own.
export async function launch(extraArgs = []) {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', ...extraArgs];
  // Chromium refuses to start as root with its sandbox on; visitors never run it so.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
    defaultViewport: { width: 1000, height: 1000 } });
}

// For a test file: a server of the web build and one browser for all its tests, started
// before them and stopped after; the returned object's server and browser are set then.
export function serverAndBrowser(extraArgs = []) {
  const shared = {};
  before(async () => {
    shared.server = await serve(WEB_BUILD);
    shared.browser = await launch(extraArgs);
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

// The page of the program, in a tab of its own; console holds every console message.
export class DemoPage {
  static async open(browser, url, { beforeLoad } = {}) {
    const demo = new DemoPage();
    demo.page = await browser.newPage();
    demo.console = [];
    demo.page.on('console', (message) => demo.console.push({ type: message.type(), text: message.text() }));
    demo.page.on('pageerror', (error) => demo.console.push({ type: 'pageerror', text: String(error) }));
    if (beforeLoad) await demo.page.evaluateOnNewDocument(beforeLoad);
    await demo.page.goto(url, { waitUntil: 'load' });
    return demo;
  }

  // The console messages the program printed, as its console would show them.
  printed() {
    return this.console.filter((m) => m.type === 'log' || m.type === 'error')
      .map((m) => m.text + '\n').join('');
  }

  frames() {
    return this.page.evaluate(() => Module.frames);
  }

  // Waits until the program has drawn some frames (or ended, or the time is up).
  async waitForFrames(count = 3, timeout = 30000) {
    await this.page.waitForFunction((n) => Module.frames >= n, { timeout, polling: 50 }, count);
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

  // The canvas as the visitor sees it, as RGB pixels.
  async screenshot() {
    const canvas = await this.page.$('#canvas');
    const png = await canvas.screenshot({ encoding: 'base64' });
    const rgba = await this.page.evaluate(async (data) => {
      const blob = await (await fetch(`data:image/png;base64,${data}`)).blob();
      const bitmap = await createImageBitmap(blob);
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height);
      let text = '';
      for (let i = 0; i < pixels.data.length; i += 0x8000) {
        text += String.fromCharCode(...pixels.data.subarray(i, i + 0x8000));
      }
      return { width: bitmap.width, height: bitmap.height, data: btoa(text) };
    }, png);
    return new Image(rgba.width, rgba.height, Buffer.from(rgba.data, 'base64'));
  }

  async close() {
    await this.page.close();
  }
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
