'use strict';

// A throw-away Redis and venue-server processes for the tests of several servers: everything on
// loopback, every wait bounded, every process killed by the test that started it.

const net = require('node:net');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const h = require('./helpers');

const ENTRY = path.join(__dirname, '..', 'index.js');

function redisInstalled() {
  return !spawnSync('redis-server', ['--version']).error;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function ping(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    const done = (ok) => {
      s.destroy();
      resolve(ok);
    };
    s.setTimeout(500, () => done(false));
    s.once('error', () => done(false));
    s.once('data', (d) => done(d.toString().startsWith('+PONG')));
    s.once('connect', () => s.write('PING\r\n'));
  });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGCONT');
  child.kill('SIGKILL');
  await h.withLimit(exited(child), 'a process to end');
}

// A Redis with nothing saved, on a free port. Another program may take the port between the probe
// and the start: then it tries again on another.
async function startRedis() {
  let why = '';
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = await freePort();
    const child = spawn('redis-server', ['--save', '', '--appendonly', 'no', '--port', String(port), '--bind', '127.0.0.1'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    for (let i = 0; i < 50 && child.exitCode === null; i++) {
      if (await ping(port)) {
        return { port, url: `redis://127.0.0.1:${port}`, process: child, stop: () => stopProcess(child) };
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    await stopProcess(child);
    why = output.slice(-500);
  }
  throw new Error(`redis-server did not start: ${why}`);
}

// A venue server process (node index.js) on a free port, sharing rooms through the Redis at url.
async function startServer(redisUrl, env = {}) {
  const child = spawn(process.execPath, [ENTRY], {
    env: { ...process.env, PORT: '0', HOST: '127.0.0.1', REDIS_URL: redisUrl, OSC_PORT: 'off', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  readline.createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
  try {
    // Loading the Redis client alone takes seconds on a busy machine.
    for (let i = 0; i < 300 && lines.length === 0 && child.exitCode === null; i++) await new Promise((r) => setTimeout(r, 100));
  } catch (e) {
    await stopProcess(child);
    throw e;
  }
  const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)$/.exec(lines[0] ?? '');
  if (!m) {
    await stopProcess(child);
    throw new Error(`the server did not start: ${lines[0] ?? ''} ${stderr}`);
  }
  const port = Number(m[1]);
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    address: { host: '127.0.0.1', port },
    process: child,
    lines,
    stop: () => stopProcess(child),
  };
}

module.exports = { redisInstalled, startRedis, startServer, freePort };
