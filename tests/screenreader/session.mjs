// A screen reader session of its own, as a blind visitor's desktop has it, for one test: an X
// display with a window manager, a D-Bus session bus (and on it the accessibility bus), Speech
// Dispatcher and Orca on its default settings. What Orca says goes through Speech Dispatcher
// to an output module that writes each utterance as a line of a file, which the test reads.
//
// Nothing is shared with the machine's own desktop: the display, the buses, the home folder
// (Orca's settings, Speech Dispatcher's configuration, the sound device) and the runtime folder
// are the session's, in one temporary folder, and every process is in a process group that
// ends with the session, or with the test process.
//
// What was learnt while making it:
// - Speech Dispatcher 0.11 gives up on its output module when it finds no sound device: the
//   session's home has an ALSA "null" device.
// - Orca allows one instance per user. Its launcher names its own process "orca" first
//   (prctl), whatever started it, then looks for the user's other processes of that name
//   (pgrep, in /proc) and refuses to run if it finds one: a visitor's own screen reader, or
//   the Orca of another test run on the same machine (a chroot shares the process ids). Orca
//   is started here in a process space of its own, a PID namespace with its own /proc, where
//   it is the only Orca there is; everything else it talks to (the display, the buses) it
//   reaches as before. As root that is `unshare --pid`; a normal user needs a user namespace
//   too, and Orca runs there as that same user, so that the buses still know it.
// - Orca's debug log is block-buffered: it is for reading after the fact, never for waiting on.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync }
  from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { killGroup, sessionBus } from '../web/webkit.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function need(program, hint = 'script/bootstrap --test installs it') {
  try {
    return execFileSync('sh', ['-c', `command -v "$0"`, program]).toString().trim();
  } catch {
    throw new Error(`${program} is not installed (${hint})`);
  }
}

// Waits until check() gives something, polling the evidence; fails with what() once timeout
// has passed without it. The bound is generous: on a loaded machine Orca takes its time over
// the events a browser sends as it starts.
async function until(check, what, timeout = 90000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = await check();
    if (found) return found;
    if (Date.now() > deadline) throw new Error(what());
    await sleep(25);
  }
}

// An Orca that ended before it said it was on.
export class OrcaEnded extends Error {}

// Whether a Unix socket answers: a connection made, not only a file there.
function answers(socketPath) {
  return new Promise((resolve) => {
    const socket = net.connect(socketPath);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// The answer of one D-Bus method call, or null while nothing on the bus answers it yet.
const run = promisify(execFile);
async function busCall(env, bus, destination, objectPath, method, ...args) {
  try {
    const { stdout } = await run('dbus-send', [bus, '--print-reply=literal', '--reply-timeout=5000',
      `--dest=${destination}`, objectPath, method, ...args], { env });
    return stdout.trim();
  } catch {
    return null;
  }
}

// Prints the roles of the children of the element with the id given, as AT-SPI has them in
// the browsers' accessibility trees: what Orca reads. Run by Orca's own interpreter, which has
// the bindings.
const CHILD_ROLES = `
import json, sys, pyatspi

def find(obj):
    for child in obj:
        if child is None or child.getState().contains(pyatspi.STATE_DEFUNCT):
            continue
        if 'id:' + sys.argv[1] in child.getAttributes():
            return child
        found = find(child)
        if found:
            return found

for app in pyatspi.Registry.getDesktop(0):
    element = app and find(app)
    if element:
        print(json.dumps([child.getRoleName() for child in element]))
        break
else:
    print('null')
`;

// Prints the focused address bar of the active browser window, as the browser's own
// accessibility tree has it: {"text", "selection": [start, end]}, or null where no address bar
// has the focus. Keys sent to the browser go into the address bar once it has the focus with
// nothing in it but what typing replaces (empty, or all selected), whatever Orca says of it;
// and what was typed has reached the tree once its text is there.
const ADDRESS_BAR = `
import json
import pyatspi

def focused(obj, depth=0):
    if obj is None or depth > 40:
        return None
    state = obj.getState()
    if state.contains(pyatspi.STATE_FOCUSED) and state.contains(pyatspi.STATE_EDITABLE):
        return obj
    if obj.getRole() in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME):
        return None
    for child in obj:
        found = focused(child, depth + 1)
        if found:
            return found

bar = None
for app in pyatspi.Registry.getDesktop(0):
    if app is None or not app.name or app.name.lower() not in ('firefox', 'chromium'):
        continue
    for window in app:
        if window is None or not window.getState().contains(pyatspi.STATE_ACTIVE):
            continue
        found = focused(window)
        if found:
            text = found.queryText()
            count = text.characterCount
            bar = {'text': text.getText(0, count),
                   'selection': list(text.getSelection(0)) if text.getNSelections() else [0, 0]}
print(json.dumps(bar))
`;

export class ScreenReader {
  // isolated: false starts Orca as a desktop does, in the machine's own process space, as a
  // visitor's own screen reader runs beside the tests.
  static async start({ isolated = true } = {}) {
    const [orca] = ['orca', 'Xvfb', 'openbox', 'speech-dispatcher', 'xdotool', 'unshare', 'mount',
      'pgrep'].map((p) => need(p));
    // Orca's own interpreter, from its first line: the Python on PATH may be another one.
    const python = readFileSync(orca, 'utf8').split('\n')[0].replace(/^#!\s*/, '').split(/\s+/);
    const session = new ScreenReader();
    session.processes = [];
    session.root = mkdtempSync(path.join(os.tmpdir(), 'kelvora-orca-'));
    process.once('exit', () => session.killAll());
    try {
      await session.startAll(python, orca, isolated);
    } catch (error) {
      error.message += `\n${session.logs()}`;
      await session.close();
      throw error;
    }
    return session;
  }

  async startAll(python, orca, isolated) {
    this.python = python;
    const home = path.join(this.root, 'home');
    const runtime = path.join(this.root, 'runtime');
    const speechd = path.join(this.root, 'speech-dispatcher');
    for (const folder of [home, runtime, path.join(speechd, 'modules')]) {
      mkdirSync(folder, { recursive: true });
    }
    chmodSync(runtime, 0o700);
    writeFileSync(path.join(home, '.asoundrc'), 'pcm.!default { type null }\n');
    this.spokenFile = path.join(this.root, 'spoken.txt');
    writeFileSync(this.spokenFile, '');
    this.env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'), LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8',
      SPEECHD_ADDRESS: `unix_socket:${path.join(speechd, 'socket')}` };
    delete this.env.NO_AT_BRIDGE;

    // The display: its number once it is ready, written to the descriptor it is given.
    const xvfb = this.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24',
      '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    const display = await new Promise((resolve, reject) => {
      let out = '';
      xvfb.stdio[3].on('data', (chunk) => {
        out += chunk;
        if (out.includes('\n')) resolve(`:${out.trim()}`);
      });
      xvfb.on('exit', () => reject(new Error('Xvfb ended at once')));
    });
    this.env.DISPLAY = display;

    // The bus gets the session's environment, for the services it starts to inherit: the
    // accessibility bus would otherwise put its socket where the test process's home or
    // runtime folder says (~/.cache/at-spi/bus), one path for every session of the user, so
    // that a second session (the bystander Orca's, another run's) took the first one's bus.
    const { bus, address } = await sessionBus(this.root,
      { ...this.env, DBUS_SESSION_BUS_ADDRESS: undefined });
    this.processes.push(bus);
    this.env.DBUS_SESSION_BUS_ADDRESS = address;
    // The accessibility bus, which Orca, the browser and pyatspi each ask the session bus for,
    // is started on the first demand, by D-Bus activation, and each asker gives up after its
    // own time-out: started here, and waited for until it answers with its address and its
    // registry is on it, however long a loaded machine takes, so that none of them meets it
    // starting.
    const a11y = await until(() => busCall(this.env, '--session', 'org.a11y.Bus', '/org/a11y/bus',
      'org.a11y.Bus.GetAddress'), () => 'the accessibility bus never answered the session bus');
    // The registry, started on the accessibility bus on the first demand too: a ping is one.
    await until(async () => (await busCall(this.env, `--bus=${a11y}`, 'org.a11y.atspi.Registry',
      '/org/a11y/atspi/accessible/root', 'org.freedesktop.DBus.Peer.Ping')) !== null,
    () => `the accessibility registry never answered on the accessibility bus (${a11y})`);

    // The window manager, which gives a new window the focus, as a desktop does; its start-up
    // command says it is ready.
    const wm = this.spawn('openbox', ['--sm-disable', '--startup', 'echo ready'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    await new Promise((resolve, reject) => {
      wm.stdout.on('data', (chunk) => { if (String(chunk).includes('ready')) resolve(); });
      wm.on('exit', () => reject(new Error('openbox ended at once')));
    });

    // Speech Dispatcher, with one output module: the generic one, whose command appends the
    // text to the file, one utterance a line, in UTF-8. It would cut a text at its sentences
    // (and a stop would then drop the rest): its one delimiter is a sign the page never uses.
    writeFileSync(path.join(speechd, 'speechd.conf'), [
      'AddModule "transcript" "sd_generic" "transcript.conf"',
      'DefaultModule transcript',
      'AudioOutputMethod "alsa"',
      'LogLevel 3', ''].join('\n'));
    writeFileSync(path.join(speechd, 'modules', 'transcript.conf'), [
      `GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> '${this.spokenFile}'"`,
      'GenericMaxChunkLength 100000',
      'GenericDelimiters "§"',
      'GenericLanguage "en" "en" "utf-8"',
      'AddVoice "en" "MALE1" "transcript"', ''].join('\n'));
    const speech = this.spawn('speech-dispatcher', ['--run-single', '--timeout', '0',
      '--config-dir', speechd, '--communication-method', 'unix_socket',
      '--socket-path', path.join(speechd, 'socket'), '--log-dir', speechd],
    { stdio: ['ignore', 'ignore', 'pipe'] });
    // Ready once its socket takes a connection; a Speech Dispatcher that ended will never be,
    // and says why in its log.
    const speechLog = () => {
      const log = path.join(speechd, 'speech-dispatcher.log');
      return existsSync(log) ? readFileSync(log, 'utf8').slice(-2000) : '(no log)';
    };
    await until(async () => {
      if (speech.exitCode !== null || speech.signalCode !== null) {
        throw new Error(`Speech Dispatcher ended (${speech.exitCode ?? speech.signalCode}) ` +
          `before its socket answered: ${speech.log} ${speechLog()}`);
      }
      return answers(path.join(speechd, 'socket'));
    }, () => `Speech Dispatcher's socket did not answer; it runs, and its log ends: ${speechLog()}`);

    this.orcaDebug = path.join(this.root, 'orca-debug.txt');
    const orcaArgs = [orca, '--user-prefs', path.join(this.root, 'orca'),
      '--debug-file', this.orcaDebug];
    // The namespace's own /proc is mounted over the machine's in a mount namespace of its own,
    // made private there first so that nothing of it reaches the machine's. That is done for
    // /proc alone, not for the whole tree as unshare's --mount-proc does: in a chroot the root
    // is no mount point, and making it private fails.
    // As a normal user, mount needs root: the namespaces are made as root of a user namespace
    // of their own, and Orca is started as the user again, in one more, nested within it.
    const asUser = process.getuid() === 0 ? '' :
      `unshare --user --map-user=${process.getuid()} --map-group=${process.getgid()} `;
    const ownSpace = ['--pid', '--fork', '--kill-child', '--mount', '--propagation', 'unchanged',
      'sh', '-c', `mount --make-private /proc && mount -t proc proc /proc && exec ${asUser}"$0" "$@"`];
    if (process.getuid() !== 0) ownSpace.unshift('--user', '--map-root-user');
    const [program, ...args] = isolated ? ['unshare', ...ownSpace, ...orcaArgs] : orcaArgs;
    const reader = this.spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    this.reader = reader;
    // An Orca that ended (its launcher refuses where it finds another Orca of the user) will
    // never say it is on: that is said at once, with what it printed.
    await until(() => {
      if (reader.exitCode !== null || reader.signalCode !== null) {
        throw new OrcaEnded(`Orca ended (${reader.exitCode ?? reader.signalCode}) before it ` +
          `said it was on: ${reader.log.trim()}`);
      }
      return this.spoken().includes('Screen reader on.');
    }, () => `Orca did not say it was on; it said: ${JSON.stringify(this.spoken())}`);
  }

  spawn(program, args, options) {
    const child = spawn(program, args, { env: this.env, detached: true, ...options });
    child.log = '';
    child.stderr?.on('data', (chunk) => { child.log += chunk; });
    child.on('error', (error) => { child.log += String(error); });
    child.name = program;
    this.processes.push(child);
    return child;
  }

  logs() {
    return this.processes.filter((p) => p.log).map((p) => `${p.name}: ${p.log.trim()}`)
      .join('\n');
  }

  // Everything spoken so far, an utterance a line.
  spoken() {
    return readFileSync(this.spokenFile, 'utf8').split('\n').slice(0, -1);
  }

  // Waits for an utterance that matches, said after the first `from` utterances.
  async waitForSpeech(matches, what, { from = 0, timeout = 90000 } = {}) {
    return until(() => this.spoken().slice(from).some(matches),
      () => `Orca did not say ${what}; it said: ${JSON.stringify(this.spoken().slice(from))}`,
      timeout);
  }

  // The roles of the children of the page's element with this id, in the tree Orca reads;
  // null where there is no such element.
  childRoles(id) {
    return JSON.parse(this.runPython(CHILD_ROLES, id));
  }

  // The active browser window's focused address bar (its text and selection), or null.
  addressBar() {
    return JSON.parse(this.runPython(ADDRESS_BAR));
  }

  // Waits until the active browser window's address bar has the focus, ready to be typed into.
  async waitForAddressBar() {
    await until(() => {
      const bar = this.addressBar();
      return bar && (bar.text.length === 0 ||
        (bar.selection[0] === 0 && bar.selection[1] === bar.text.length));
    }, () => `the browser's address bar never took the focus: ${JSON.stringify(this.addressBar())}`,
    60000);
  }

  // Waits until the focused address bar holds this text, as the browser's tree has it.
  async waitForAddressBarText(text) {
    await until(() => this.addressBar()?.text === text,
      () => `the address bar never held ${JSON.stringify(text)}: ${JSON.stringify(this.addressBar())}`,
      60000);
  }

  // What a script prints, run by Orca's own interpreter on the session's buses.
  runPython(script, ...args) {
    return execFileSync(this.python[0], [...this.python.slice(1), '-c', script, ...args],
      { env: this.env, timeout: 60000 }).toString();
  }

  // Keys as the X server has them from a keyboard (xdotool's names), so that Orca hears them
  // first, as it does a visitor's.
  key(...names) {
    execFileSync('xdotool', ['key', '--delay', '50', ...names], { env: this.env });
  }

  keyDown(name) {
    execFileSync('xdotool', ['keydown', name], { env: this.env });
  }

  keyUp(name) {
    execFileSync('xdotool', ['keyup', name], { env: this.env });
  }

  // Waits for a visible window whose class matches, and makes it the active one.
  activate(windowClass) {
    execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--class', windowClass,
      'windowactivate', '--sync'], { env: this.env, timeout: 60000 });
  }

  type(text) {
    execFileSync('xdotool', ['type', '--delay', '20', text], { env: this.env });
  }

  // Stops Orca where it is, and lets it go on: what the browser tells it meanwhile waits for
  // it, as for a screen reader on a busy machine that is slow to get to it. A stopped Orca
  // hears nothing more: every stop is followed by a go on.
  stopOrca() {
    process.kill(-this.reader.pid, 'SIGSTOP');
  }

  continueOrca() {
    process.kill(-this.reader.pid, 'SIGCONT');
  }

  killAll() {
    for (const child of this.processes ?? []) killGroup(child);
  }

  async close() {
    this.killAll();
    await Promise.all(this.processes.map((child) => (child.exitCode === null &&
      child.signalCode === null ? new Promise((resolve) => child.once('exit', resolve)) : null)));
    if (process.env.KELVORA_KEEP_ORCA_LOGS) {
      console.log(`the screen reader's session, kept: ${this.root}`);
      return;
    }
    rmSync(this.root, { recursive: true, force: true });
  }
}
