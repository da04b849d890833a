// Browsers that lack what the program needs: the page always says what happened.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { DemoPage, ENGINE, WEB_BUILD, launchEngine, serve } from './harness.mjs';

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
