// The wireframes, the same in every engine: one fixed frame (paused on the first, then 512
// days on, when the bodies stand apart), its lines where they belong and culled by C.
//
// The bounds come from that frame in Chromium with WEBGL_polygon_mode, the extension the
// page used to draw lines with: 10,031 lit pixels with every face and 7,452 culled, 41 % and
// 29 % of them at full colour. The page's own lines lit 10,173 and 7,736 there (44 % and 33 %
// at full colour), and 10,914 and 8,731 in Firefox and WebKit on Mesa (46 % and 33 %); every
// lit pixel within a pixel of one the extension lit, and the other way round.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';

import { BODY_COLOURS, DemoPage, pausedAtFirstFrame, serverAndBrowser } from './harness.mjs';

const shared = serverAndBrowser();
let demo;
// The page, paused on its first frame and moved on 512 days in one step.
async function openAtTheFixedFrame(beforeLoad = []) {
  const page = await DemoPage.open(shared.browser, shared.server.url,
    { beforeLoad: [pausedAtFirstFrame, ...beforeLoad] });
  await page.waitForFrames();
  await page.key(...Array(9).fill('ArrowUp'), 's');
  await page.key(...Array(9).fill('ArrowDown'));
  return page;
}

beforeEach(async () => {
  demo = await openAtTheFixedFrame();
});
afterEach(async () => {
  assert.doesNotMatch(await demo.printed(), /OpenGL ERROR/);
  await demo.close();
});

// Lines cover many pixels only in part, and multisampling blends those with the black behind;
// filled, nearly every lit pixel would be a body's own colour.
const fullColour = (shot) => Object.values(BODY_COLOURS)
  .reduce((n, colour) => n + shot.pointsOf(colour).length, 0) / shot.litPixels();

test('the bodies are drawn as lines, and C hides the back faces\' lines', async () => {
  const all = await demo.screenshot();
  assert.deepEqual(all.missingBodies(), []);
  assert.ok(all.litPixels() > 9000 && all.litPixels() < 12500, `${all.litPixels()} lit pixels`);
  assert.ok(fullColour(all) > 0.3 && fullColour(all) < 0.6, `${fullColour(all)} at full colour`);

  await demo.key('c');
  const culled = await demo.screenshot();
  assert.deepEqual(culled.missingBodies({ withMoons: false }), []);
  assert.ok(culled.litPixels() < all.litPixels() * 0.85,
    `${culled.litPixels()} lit pixels culled, ${all.litPixels()} with every face`);
  assert.ok(culled.litPixels() > all.litPixels() * 0.6, `${culled.litPixels()} lit pixels culled`);
  assert.ok(fullColour(culled) < 0.6, `${fullColour(culled)} at full colour culled`);
});

// The lines do not come from WEBGL_polygon_mode, where an engine has it: hidden, the picture
// is the same to the last bit. (Emscripten enables every extension a context offers; Chromium
// warns once the extension is used, and it never is.)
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

test('the lines need no WEBGL_polygon_mode', async () => {
  const shot = await demo.screenshot();
  assert.doesNotMatch(JSON.stringify(demo.console), /WEBGL_polygon_mode/);
  await demo.close();
  demo = await openAtTheFixedFrame([hideExtension]);
  assert.ok((await demo.screenshot()).same(shot), 'the picture changed with the extension hidden');
});

// What C must leave: the lines of the faces turned towards the viewer, the near halves of the
// bodies, and not merely fewer lines. The reference is worked out in the page by the depth test instead of by culling: a
// wrapper round the drawing of each body's lines first draws its surfaces into the depth
// buffer alone (pushed a little back, so that a surface's own lines lie in front of it), then
// its lines of every face with culling off. The far halves' lines then lie behind the near
// surface and are hidden; the near ones show. Neither the triangles' winding nor culling
// enters that picture, so a glue that culls the wrong faces is told from one that culls the
// right ones: its far halves' lines mostly lie elsewhere.
const hiddenLineReference = () => {
  const proto = WebGL2RenderingContext.prototype;
  const drawArrays = proto.drawArrays;
  window.kelvoraHiddenLines = false;
  proto.drawArrays = function (mode, first, count) {
    // The glue draws a body's lines as triangles with alpha to coverage; nothing else does.
    if (!window.kelvoraHiddenLines || mode !== this.TRIANGLES ||
        !this.isEnabled(this.SAMPLE_ALPHA_TO_COVERAGE)) {
      drawArrays.call(this, mode, first, count);
      return;
    }
    const culling = this.isEnabled(this.CULL_FACE);
    this.disable(this.CULL_FACE);
    // The surfaces: with the corners' attribute off (all zeros), the fragment shader keeps
    // every fragment, and only depth is written.
    const corners = 7;
    this.disable(this.SAMPLE_ALPHA_TO_COVERAGE);
    this.disableVertexAttribArray(corners);
    this.colorMask(false, false, false, false);
    this.enable(this.POLYGON_OFFSET_FILL);
    this.polygonOffset(1, 1);
    drawArrays.call(this, mode, first, count);
    this.disable(this.POLYGON_OFFSET_FILL);
    this.colorMask(true, true, true, true);
    this.enableVertexAttribArray(corners);
    this.enable(this.SAMPLE_ALPHA_TO_COVERAGE);
    drawArrays.call(this, mode, first, count);
    if (culling) this.enable(this.CULL_FACE);
  };
};

// The share of one picture's lit pixels that are lit in the other too.
function sharedShare(image, other) {
  let lit = 0;
  let shared = 0;
  for (let i = 0; i < image.data.length; i += 4) {
    if (!(image.data[i] || image.data[i + 1] || image.data[i + 2])) continue;
    lit++;
    if (other.data[i] || other.data[i + 1] || other.data[i + 2]) shared++;
  }
  return shared / lit;
}

// At the fixed frame, culled and referenced pictures share 96-97 % of the culled one's lit
// pixels and all but a few of the reference's, in all three engines (the rest are lines at
// the bodies' rims, which culling keeps and the depth test half hides). With the faces that
// face away kept instead, they share 67-77 %.
test('C leaves the near halves\' lines: the picture the depth test leaves', async () => {
  await demo.close();
  demo = await openAtTheFixedFrame([hiddenLineReference]);
  await demo.page.evaluate(() => { window.kelvoraHiddenLines = true; });
  await demo.nextFrames(3);
  const reference = await demo.screenshot();
  await demo.page.evaluate(() => { window.kelvoraHiddenLines = false; });
  await demo.key('c');
  const culled = await demo.screenshot();
  const shares = [sharedShare(culled, reference), sharedShare(reference, culled)];
  assert.ok(shares[0] > 0.9 && shares[1] > 0.9, `C must leave the near halves' lines: ` +
    `${culled.litPixels()} lit pixels culled, ${reference.litPixels()} in the depth test's ` +
    `picture, sharing ${shares.map((x) => (x * 100).toFixed(1) + ' %').join(' and ')} of them`);
});
