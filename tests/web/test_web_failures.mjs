// Browsers that lack what the program needs: the page always says what happened.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { BODY_COLOURS, DemoPage, WEB_BUILD, launch, serve } from './harness.mjs';

let server;
before(async () => {
  server = await serve(WEB_BUILD);
});
after(() => server?.close());

test('without WebGL 2 the program says so and ends with a non-zero status', async () => {
  const browser = await launch(['--disable-webgl2']);
  try {
    const demo = await DemoPage.open(browser, server.url);
    await demo.waitForText('Kelvora ended with status');
    const page = await demo.page.$eval('#console', (c) => c.textContent);
    assert.match(page, /^Failed to create GLFW window!\n/m);
    assert.match(page, /Kelvora ended with status -1\.\n$/);
  } finally {
    await browser.close();
  }
});

test('without WEBGL_polygon_mode the page says so and the spheres draw filled', async () => {
  const browser = await launch();
  try {
    // Firefox's WebGL 2: everything but the extension.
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
    const wireframe = await DemoPage.open(browser, server.url);
    await wireframe.waitForFrames();
    await wireframe.key('r');
    const lines = await wireframe.screenshot();

    const demo = await DemoPage.open(browser, server.url, { beforeLoad: hideExtension });
    await demo.waitForFrames();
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
    assert.ok(ownColour(lines) < 0.6, `wireframes: ${ownColour(lines)} of lit pixels in a body's colour`);
    assert.ok(ownColour(filled) > 0.8, `filled: ${ownColour(filled)} of lit pixels in a body's colour`);
    assert.doesNotMatch(demo.printed(), /OpenGL ERROR/);
  } finally {
    await browser.close();
  }
});
