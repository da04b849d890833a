// The browser version against the floor page (bench/baseline.cpp built for the web the same
// way), in headless Chromium on SwiftShader: the pages run in turn, A B A B ..., each in a
// fresh tab, and the figures are the medians of the pairwise ratios. Prints Markdown tables.
//
// CPU per frame is the main thread's: Chromium's own count of the time its tasks took
// (TaskDuration), over the frames after a warm-up. The first frame is timed from the moment
// the page was asked for.
//
// Usage: node bench/web_bench.mjs WEB_BUILD [--pairs N] [--frames N]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';

import { launch, serve } from '../tests/web/harness.mjs';

const { values, positionals } = parseArgs({ allowPositionals: true,
  options: { pairs: { type: 'string', default: '5' }, frames: { type: 'string', default: '300' } } });
const build = path.resolve(positionals[0] ?? 'build/web');
const pairs = Number(values.pairs);
const frames = Number(values.frames);
const warmup = 30;

async function measure(browser, url) {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const framesAtLeast = (n) => page.waitForFunction((m) => Module.frames >= m,
    { polling: 10, timeout: 120000 }, n);
  await framesAtLeast(warmup);
  const firstFrame = await page.evaluate(() => Module.firstFrameAt);
  const before = { metrics: await page.metrics(), frames: await page.evaluate(() => Module.frames),
    time: performance.now() };
  await framesAtLeast(before.frames + frames);
  const after = { metrics: await page.metrics(), frames: await page.evaluate(() => Module.frames),
    time: performance.now() };
  await page.close();
  const drawn = after.frames - before.frames;
  return {
    cpuPerFrame: (after.metrics.TaskDuration - before.metrics.TaskDuration) / drawn,
    firstFrame: firstFrame / 1000,
    framesPerSecond: drawn / ((after.time - before.time) / 1000),
  };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await serve(build);
const browser = await launch();
const runs = [];
try {
  for (let i = 0; i < pairs; i++) {
    const floor = await measure(browser, `${server.url}bench/baseline.html`);
    const demo = await measure(browser, server.url);
    runs.push([floor, demo]);
  }
} finally {
  await browser.close();
  server.close();
}

console.log(`\nThe page in headless Chromium ` +
  `(SwiftShader's WebGL 2); ${pairs} pairs of ${frames} frames.\n`);
console.log('| The page (kelvora / floor page) | kelvora | floor | ratio (median) | range |');
console.log('|---|---|---|---|---|');
for (const [key, label, unit, scale] of [['cpuPerFrame', 'Main-thread CPU per frame', 'ms', 1e3],
  ['firstFrame', 'Request to first frame', 'ms', 1e3], ['framesPerSecond', 'Frames per second', '', 1]]) {
  const ratios = runs.map(([a, b]) => b[key] / a[key]);
  const show = (v) => `${(v * scale).toFixed(key === 'framesPerSecond' ? 1 : 3)}${unit ? ` ${unit}` : ''}`;
  console.log(`| ${label} | ${show(median(runs.map(([, b]) => b[key])))} | ` +
    `${show(median(runs.map(([a]) => a[key])))} | ${median(ratios).toFixed(3)} | ` +
    `${Math.min(...ratios).toFixed(3)} to ${Math.max(...ratios).toFixed(3)} |`);
}

// What a visitor downloads, file by file, beside the floor page's own files (the same page
// around a program that only clears), raw and gzipped.
const sizes = (file) => {
  const data = readFileSync(path.join(build, file));
  return [data.length, gzipSync(data, { level: 9 }).length];
};
const files = [['kelvora.wasm', 'bench/kelvora_baseline.wasm'], ['kelvora.js', 'bench/kelvora_baseline.js'],
  ['index.html', 'bench/baseline.html'], ['page.js', 'bench/page.js'], ['page.css', 'bench/page.css']];
console.log('\n| File | bytes | gzipped | floor page: bytes | gzipped |');
console.log('|---|---|---|---|---|');
const total = [0, 0, 0, 0];
for (const [file, floor] of files) {
  const row = [...sizes(file), ...sizes(floor)];
  row.forEach((n, i) => { total[i] += n; });
  console.log(`| ${file} | ${row.join(' | ')} |`);
}
console.log(`| all | ${total.join(' | ')} |`);
