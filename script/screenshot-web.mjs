// Takes the README's picture of the browser version: the whole page, in headless Chromium,
// paused on a day when every body shows, with the console below the canvas.
// Usage: node script/screenshot-web.mjs WEB_BUILD OUT_PNG
import path from 'node:path';

import { DemoPage, launch, serve, stepUntilEveryBodyShows } from '../tests/web/harness.mjs';

const [build, out] = process.argv.slice(2);
const server = await serve(path.resolve(build));
const browser = await launch();
try {
  const demo = await DemoPage.open(browser, server.url);
  await demo.waitForFrames();
  await demo.key('r');
  // 512 days on, the planets stand apart; the Downs wait for that step's frame.
  await demo.key(...Array(9).fill('ArrowUp'), 's');
  await demo.key(...Array(9).fill('ArrowDown'));
  await stepUntilEveryBodyShows(demo);
  await demo.page.setViewport({ width: 832, height: 600 });
  await demo.page.screenshot({ path: out, fullPage: true });
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
  server.close();
}
