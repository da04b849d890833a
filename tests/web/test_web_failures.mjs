// Browsers that lack what the program needs: the page always says what happened.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { BODY_COLOURS, DemoPage, ENGINE, WEB_BUILD, launchEngine, serve } from './harness.mjs';

let server;
before(async () => {
  server = await serve(WEB_BUILD);
});
after(() => server?.close());

// A WebGL 2 context that the browser will not give.
const refuseWebGl2 = () => {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
  };
};

test('without WebGL 2 the program says so and ends with a non-zero status', async () => {
  // Chromium's own switch and Firefox's. WebKitGTK's (its enable-webgl setting) takes away
  // the whole WebGL interface, and the program then prints nothing at all; there the page
  // is given a browser that refuses the context instead.
  const browser = await launchEngine(undefined, { webgl2: false });
  try {
    const demo = await DemoPage.open(browser, server.url, { webgl2: false,
      beforeLoad: ENGINE === 'webkit' ? refuseWebGl2 : undefined });
    await demo.waitForText('Kelvora ended with status');
    const page = await demo.pageConsole();
    assert.match(page, /^Failed to create GLFW window!\n/m);
    assert.match(page, /Kelvora ended with status -1\.\n$/);
  } finally {
    await browser.close();
  }
});

// Firefox's WebGL 2, and WebKit's on Mesa: everything but the extension. In Chromium, which
// has it, it is hidden from the program, and the wireframes it draws there are the reference.
const hideExtension = () => {
  const name = 'WEBGL_polygon_mode';
  const proto = WebGL2RenderingContext.prototype;
  const getExtension = proto.getExtension;
  proto.getExtension = function (wanted) {
    return wanted === name ? null : getExtension.call(this, wanted);
  };
  const supported = proto.getSupportedExtensions;
  proto.getSupportedExtensions = function () {
    return supported.call(this)?.filter((e) => e !== name) ?? null;
  };
};

test('without WEBGL_polygon_mode the page says so and the spheres draw filled', async () => {
  const browser = await launchEngine();
  try {
    const first = await DemoPage.open(browser, server.url);
    await first.waitForFrames();
    let lines = null;
    let demo = first;
    if (await first.hasPolygonMode()) {
      await first.key('r');
      lines = await first.screenshot();
      demo = await DemoPage.open(browser, server.url, { beforeLoad: hideExtension });
      await demo.waitForFrames();
    }
    await demo.key('r');
    const notice = await demo.page.$eval('#notice', (n) => n.textContent);
    assert.match(notice, /WEBGL_polygon_mode/);
    assert.match(notice, /Chromium/);
    assert.match(notice, /Firefox/);
    // Still a picture: the same bodies, their triangles filled instead of outlined. Lines
    // cover many pixels only in part, and multisampling blends those with the black behind;
    // filled, nearly every lit pixel is a body's own colour.
    const filled = await demo.screenshot();
    assert.deepEqual(filled.missingBodies({ withMoons: false }), []);
    const ownColour = (shot) => Object.values(BODY_COLOURS)
      .reduce((n, colour) => n + shot.pointsOf(colour).length, 0) / shot.litPixels();
    if (lines) assert.ok(ownColour(lines) < 0.6, `wireframes: ${ownColour(lines)} of lit pixels in a body's colour`);
    assert.ok(ownColour(filled) > 0.8, `filled: ${ownColour(filled)} of lit pixels in a body's colour`);
    assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
  } finally {
    await browser.close();
  }
});
