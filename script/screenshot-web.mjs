// Takes the docs' pictures of the browser version, in headless Chromium, paused on a day
// when every body shows: the whole page on a desktop, with the buttons and the console below
// the canvas; and the top of the page on a phone held upright (390 x 844 CSS pixels, three
// device pixels to each).
// Usage: node script/screenshot-web.mjs WEB_BUILD OUT_PNG PHONE_PNG
import path from 'node:path';

import { DemoPage, launch, serve, stepUntilEveryBodyShows } from '../tests/web/harness.mjs';

const [build, out, phoneOut] = process.argv.slice(2);
const server = await serve(path.resolve(build));
const browser = await launch();

async function pausedWithEveryBody(viewport) {
  const demo = await DemoPage.open(browser, server.url, { viewport });
  await demo.waitForFrames();
  await demo.key('r');
  // 512 days on, the planets stand apart; the Downs wait for that step's frame.
  await demo.key(...Array(9).fill('ArrowUp'), 's');
  await demo.key(...Array(9).fill('ArrowDown'));
  await stepUntilEveryBodyShows(demo);
  return demo;
}

try {
  const desktop = await pausedWithEveryBody();
  await desktop.page.setViewport({ width: 832, height: 600 });
  await desktop.page.screenshot({ path: out, fullPage: true });
  console.log(`wrote ${out}`);
  const phone = await pausedWithEveryBody(
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await phone.page.screenshot({ path: phoneOut });
  console.log(`wrote ${phoneOut}`);
} finally {
  await browser.close();
  server.close();
}
