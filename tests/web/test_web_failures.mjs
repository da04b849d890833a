// Whatever keeps the demo from running, the page says so over the canvas, where it is seen
// without scrolling, naming what is needed and what to try; the controls that cannot work are
// disabled, and Run again is offered only where running again can help. Each failure is made
// with the engine's own switch where it has one, otherwise with a copy of the page or of the
// site made for the test.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { DemoPage, ENGINE, WEB_BUILD, launchEngine, refuseWebGl2, serve } from './harness.mjs';

let server;
const sites = {};
const folders = [];
// A copy of the site with its WebAssembly file left out, or something else in its place.
function siteWith(wasm) {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'kelvora-site-'));
  folders.push(folder);
  for (const file of ['index.html', 'page.js', 'page.css', 'kelvora.js']) {
    copyFileSync(path.join(WEB_BUILD, file), path.join(folder, file));
  }
  if (wasm !== null) writeFileSync(path.join(folder, 'kelvora.wasm'), wasm);
  return serve(folder);
}
before(async () => {
  server = await serve(WEB_BUILD);
  sites.withoutWasm = await siteWith(null);
  sites.htmlForWasm = await siteWith('<!doctype html><title>Not found</title><p>No such page.');
});
after(() => {
  for (const site of [server, ...Object.values(sites)]) site?.close();
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

// A promise rejected that nothing handles, once the program is under way.
const rejectUnhandled = () => {
  window.addEventListener('load', () => setTimeout(() => {
    Promise.reject(new Error('a promise the test rejected'));
  }, 500));
};

const FAILURES = [
  { name: 'no WebGL at all', launch: { webgl: false },
    says: /^Kelvora needs WebGL 2, and this browser has no WebGL at all: .* Turn on WebGL .* and reload this page, or open this page in a current Firefox, Chrome, Edge or Safari\.$/ },
  { name: 'WebGL without WebGL 2', launch: { webgl2: false },
    beforeLoad: ENGINE === 'webkit' ? refuseWebGl2 : undefined,
    says: /^Kelvora needs WebGL 2, and this browser offers only WebGL 1\. Turn on WebGL 2 .* reload this page/,
    // The program's own words stay, in the console.
    console: /^Failed to create GLFW window!\n(.*\n)*Kelvora ended with status -1\.\n$/ },
  { name: 'the page opened from a file', url: () => `file://${path.resolve(WEB_BUILD, 'index.html')}`,
    says: /^This page was opened from a file, .* script\/run --web; or in this folder, any static web server/ },
  { name: 'its WebAssembly file missing', url: () => sites.withoutWasm.url,
    says: /^Kelvora could not load its WebAssembly file, kelvora\.wasm: the server answered 404\b.* put kelvora\.wasm beside this page/ },
  { name: 'its WebAssembly file not WebAssembly', url: () => sites.htmlForWasm.url,
    says: /^kelvora\.wasm is not WebAssembly: the server sent 55 bytes of application\/wasm\. The site may be incomplete or damaged/ },
  { name: 'a promise that nothing handles', beforeLoad: rejectUnhandled, runAgain: true,
    says: /^Kelvora stopped on an error: a promise the test rejected\. Reloading the page may help/ },
];

for (const failure of FAILURES) {
  test(`${failure.name}: the page says so over the canvas`, async () => {
    const browser = failure.launch ? await launchEngine(ENGINE, failure.launch) : null;
    const demo = await DemoPage.open(browser ?? await sharedBrowser(),
      failure.url ? failure.url() : server.url, { webgl2: false, beforeLoad: failure.beforeLoad });
    try {
      // The message at once; the focus leaves the loading line as the page settles, and the
      // line is out of sight from the first.
      await demo.page.waitForFunction(() => document.getElementById('notice').textContent !== '' &&
        document.activeElement !== document.getElementById('loading'),
      { timeout: 30000, polling: 50 });
      const page = await demo.page.evaluate(() => {
        const notice = document.getElementById('notice').getBoundingClientRect();
        const canvas = document.getElementById('canvas').getBoundingClientRect();
        return {
          notice: document.getElementById('notice').textContent,
          seen: notice.top >= 0 && notice.bottom <= innerHeight && notice.top >= canvas.top &&
            notice.bottom <= canvas.bottom,
          loading: document.getElementById('loading').getBoundingClientRect().width > 1,
          enabled: [...document.querySelectorAll('#controls [data-key]')].filter((b) => !b.disabled)
            .map((b) => b.dataset.key),
          runAgain: !document.getElementById('run-again').hidden,
        };
      });
      assert.match(page.notice, failure.says);
      assert.deepEqual({ ...page, notice: undefined },
        { notice: undefined, seen: true, loading: false, enabled: [], runAgain: Boolean(failure.runAgain) },
        page.notice);
      if (failure.console) {
        await demo.waitForText('Kelvora ended with status');
        assert.match(await demo.pageConsole(), failure.console);
      }
    } finally {
      await demo.close();
      await browser?.close();
    }
  });
}

// JavaScript off: the page's <noscript> says what to do. Chromium's switch, per page; the
// other two drivers run their own commands as page scripts and have none.
test('JavaScript off: the page says so', { skip: ENGINE !== 'chromium' &&
  `${ENGINE}: the driver needs the page's JavaScript` }, async () => {
  const page = await (await sharedBrowser()).newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(server.url, { waitUntil: 'load' });
  const text = await page.evaluate(() => document.body.innerText);
  assert.match(text, /Kelvora runs in JavaScript, which is turned off in this browser\. Turn JavaScript on for this page and reload it\./);
  await page.close();
});

// One browser of the engine for the cases that need no switch of their own.
let shared = null;
async function sharedBrowser() {
  shared ??= await launchEngine(ENGINE);
  return shared;
}
after(() => shared?.close());
