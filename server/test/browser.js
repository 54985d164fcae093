'use strict';

// What the browser display's tests and bench share: headless Chromium, and cuewise-device
// processes (the native console) reporting their state as JSON lines.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { withLimit, until } = require('./helpers');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const BINARY_DIR = process.env.CUEWISE_BINARY_DIR || path.join(__dirname, '..', '..', 'build', 'default');
const DEVICE = path.join(BINARY_DIR, 'bin', 'cuewise-device');

// Why the browser tests cannot run here, or null.
function missingBrowser() {
  return fs.existsSync(CHROMIUM) ? null : `no Chromium at ${CHROMIUM} (scripts/install-deps installs it)`;
}
function missing() {
  return missingBrowser() ?? (fs.existsSync(DEVICE) ? null : `no ${DEVICE} (build the target cuewise-device)`);
}

async function launchBrowser() {
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      // Several pages at once: none of them is a background page whose timers are bunched.
      '--disable-background-timer-throttling',
      '--disable-backgrounding-occluded-windows',
      '--disable-renderer-backgrounding',
    ],
  });
}

// A cuewise-device of the room, its state lines in `lines`, the latest in `state`.
// `extra`: further options (['--name', 'left']).
function startDevice(url, room, role, extra = []) {
  const documents = fs.mkdtempSync(path.join(os.tmpdir(), 'cuewise-web-'));
  const child = spawn(DEVICE, ['--room', room, '--role', role, '--url', url, '--documents', documents, ...extra], {
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const device = { child, lines: [], state: null };
  let rest = '';
  child.stdout.on('data', (chunk) => {
    rest += chunk;
    let nl;
    while ((nl = rest.indexOf('\n')) >= 0) {
      const line = rest.slice(0, nl);
      rest = rest.slice(nl + 1);
      try {
        device.state = JSON.parse(line);
        device.lines.push(device.state);
      } catch {
        // not a state line
      }
    }
  });
  device.send = (command) => child.stdin.write(`${command}\n`);
  device.waitFor = (test, what, ms = 15000) => waitLong(() => device.state !== null && test(device.state), what, ms);
  device.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await Promise.race([gone, new Promise((r) => setTimeout(r, 3000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    }
    fs.rmSync(documents, { recursive: true, force: true });
  };
  return device;
}

// Polls a condition for up to `ms` (device start-up and reconnection take seconds).
async function waitLong(condition, what, ms = 15000) {
  const end = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

module.exports = { missing, missingBrowser, launchBrowser, startDevice, waitLong, withLimit, until, CHROMIUM, DEVICE };
