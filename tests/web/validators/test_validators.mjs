// The built page as the web's validators see it: the Nu Html Checker (the W3C's, on Java) on
// the page and its styles as served, and html-validate on the page. Each must find nothing,
// warnings included; what either leaves out is in its file beside this one, with the reason.
// Neither needs a browser: this runs once, not in each engine.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { WEB_BUILD, serve } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const npm = path.resolve(process.env.KELVORA_NPM || '.', 'node_modules');
const run = promisify(execFile);

let server;
before(async () => {
  server = await serve(WEB_BUILD);
});
after(() => server?.close());

// Each validator's command, and how its report reads as a list of findings (empty: none).
const VALIDATORS = [
  {
    // Over HTTP, as a host serves it: checked from a file, the page's own policy ('self')
    // would seem to refuse its own files. The server is this machine's own, which the checker
    // refuses to ask unless told it may. Without its performance counters, Java leaves no
    // hsperfdata folder in /tmp.
    name: 'the Nu Html Checker',
    command: () => ['java', ['-XX:-UsePerfData', '-Dnu.validator.servlet.allow-forbidden-hosts=true',
      '-jar', path.join(npm, 'vnu-jar/build/dist/vnu.jar'),
      '--filterfile', path.join(here, 'vnu-filter.txt'), '--also-check-css',
      '--Werror', '--format', 'json', server.url, `${server.url}page.css`]],
    findings: ({ stderr }) => JSON.parse(stderr).messages
      .map((m) => `${m.url}:${m.lastLine}: ${m.type}${m.subType ? ` ${m.subType}` : ''}: ${m.message}`),
  },
  {
    name: 'html-validate',
    command: () => [process.execPath, [path.join(npm, 'html-validate/bin/html-validate.mjs'),
      '--config', path.join(here, 'htmlvalidate.mjs'), '--formatter', 'json',
      path.join(WEB_BUILD, 'index.html')]],
    findings: ({ stdout }) => JSON.parse(stdout)
      .flatMap((file) => file.messages.map((m) => `${m.line}:${m.column}: ${m.ruleId}: ${m.message}`)),
  },
];

for (const validator of VALIDATORS) {
  test(`${validator.name} finds nothing in the page`, async () => {
    const [file, args] = validator.command();
    // Both exit non-zero on a finding; their reports say what it was.
    const output = await run(file, args, { maxBuffer: 1 << 24 })
      .catch((error) => {
        if (error.stdout === undefined) throw error;
        return error;
      });
    assert.deepEqual(validator.findings(output), []);
  });
}
