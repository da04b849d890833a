// Lighthouse's audits of the page as a host serves it (with the hosting guide's headers): its
// accessibility, best practices and SEO, on a desktop and on a phone, must find nothing.
// Performance is left out: it measures this machine's software renderer, not the page, and
// Lighthouse's trace reading fails on this Chromium. Lighthouse drives Chromium only.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { CONTENT_SECURITY_POLICY, ENGINE, WEB_BUILD, launch, serve } from './harness.mjs';

const skip = ENGINE !== 'chromium' && `${ENGINE}: Lighthouse audits pages in Chromium only`;
const require = createRequire(path.resolve(process.env.KELVORA_NPM || '.', 'package.json'));
const lighthouseEntry = pathToFileURL(require.resolve('lighthouse')).href;
const CATEGORIES = ['accessibility', 'best-practices', 'seo'];

let server;
let browser;
before(async () => {
  if (skip) return;
  server = await serve(WEB_BUILD, { headers: { 'Content-Security-Policy': CONTENT_SECURITY_POLICY } });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const FORMS = [
  { name: 'a phone', config: async () => undefined },
  { name: 'a desktop',
    config: async () => (await import(new URL('config/desktop-config.js', lighthouseEntry))).default },
];
for (const form of FORMS) {
  test(`Lighthouse finds nothing on ${form.name}`, { skip }, async () => {
    const { default: lighthouse } = await import(lighthouseEntry);
    const flags = { port: Number(new URL(browser.wsEndpoint()).port), output: 'json',
      logLevel: 'error', onlyCategories: CATEGORIES, throttlingMethod: 'provided' };
    const { lhr } = await lighthouse(server.url, flags, await form.config());
    assert.equal(lhr.runtimeError, undefined, lhr.runtimeError?.message);
    const found = [];
    for (const category of Object.values(lhr.categories)) {
      for (const ref of category.auditRefs) {
        const audit = lhr.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
          found.push(`${category.id}: ${audit.id} (${audit.title})`);
        }
      }
    }
    assert.deepEqual(found, []);
    assert.deepEqual(Object.fromEntries(CATEGORIES.map((id) => [id, lhr.categories[id].score])),
      Object.fromEntries(CATEGORIES.map((id) => [id, 1])));
  });
}
