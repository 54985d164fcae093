// Failover between two venue servers sharing rooms through Redis: a console (cuewise-device) on
// the first server, DISPLAYS cuewise-device displays through the failover proxy, which sends them
// to the second. The second is killed (SIGKILL) while the clock runs and the console pauses at
// once; each display must come back through the proxy to the first server and show the paused
// time. Prints, per round, the time from the kill to each display rejoined and to each showing the
// console's state. Everything on loopback; every wait bounded.
//
//   node bench/room/redis_failover.mjs [--displays N] [--rounds K] [--build DIR] [--verbose]
// --verbose prints the slowest display's state lines and log after the kill.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../..');
const require = createRequire(path.join(source, 'server/package.json'));
const cluster = require('./test/cluster.js');
const { createProxy } = require('./tools/failover-proxy.js');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const displays = Number(option('--displays', '20'));
const rounds = Number(option('--rounds', '3'));
const build = path.resolve(option('--build', 'build/release'));
const deviceBinary = path.join(build, 'bin/cuewise-device');
const verbose = args.includes('--verbose');
const WAIT_MS = 60000;

// CLOCK_MONOTONIC in microseconds, the clock of the devices' "t_us".
const nowUs = () => Number(process.hrtime.bigint() / 1000n);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(condition, what, ms = WAIT_MS) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(20);
  }
}

function device(url, role, dir) {
  const child = spawn(deviceBinary, ['--room', 'stage', '--role', role, '--url', url, '--documents', dir], {
    stdio: ['pipe', 'pipe', verbose ? 'pipe' : 'ignore'],
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
  });
  const d = { child, lines: [], log: [], send: (c) => child.stdin.write(`${c}\n`) };
  if (verbose) readline.createInterface({ input: child.stderr }).on('line', (l) => d.log.push(`${nowUs()} ${l}`));
  readline.createInterface({ input: child.stdout }).on('line', (l) => {
    try {
      d.lines.push(JSON.parse(l));
    } catch {}
  });
  d.state = () => d.lines[d.lines.length - 1] ?? {};
  const exited = new Promise((resolve) => child.once('exit', resolve));
  d.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.stdin.end('quit\n');
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await exited;
    clearTimeout(timer);
  };
  return d;
}

// CPU time (user + system) a process has used, in ms.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}
const summary = (ms) => {
  const s = [...ms].sort((a, b) => a - b);
  return `p50 ${quantile(s, 0.5).toFixed(0)} ms, p99 ${quantile(s, 0.99).toFixed(0)} ms, max ${s[s.length - 1].toFixed(0)} ms`;
};

async function round(redis, tmp, n) {
  const started = [];
  try {
    const [one, two] = await Promise.all([cluster.startServer(redis.url), cluster.startServer(redis.url)]);
    started.push(one, two);
    const proxy = await createProxy({ backends: [two.address, one.address] });
    started.push({ stop: () => proxy.close() });
    const proxied = `http://127.0.0.1:${proxy.port}/com.larkspire.timer`;

    const console_ = device(`${one.url}/com.larkspire.timer`, 'Console', path.join(tmp, `c${n}`));
    started.push(console_);
    await until(() => console_.state().room === 'stage', 'the console to join');
    console_.send('digit 1 +1');
    await until(() => console_.state().currentTime === 60, 'the console to set 60 s');
    const shown = [];
    for (let i = 0; i < displays; i++) {
      const d = device(proxied, 'Display', path.join(tmp, `d${n}-${i}`));
      started.push(d);
      shown.push(d);
    }
    await until(() => shown.every((d) => d.state().room === 'stage' && d.state().currentTime === 60), 'every display to join');
    await until(() => console_.state().displays === displays, 'the console to count every display');
    console_.send('start');
    await until(() => shown.every((d) => d.state().running === true), 'every display to run');
    await sleep(1500);

    const from = shown.map((d) => d.lines.length);
    const consoleFrom = console_.lines.length;
    const cpuBefore = cpuMs(one.process.pid);
    const devicesCpu = () => shown.reduce((sum, d) => sum + cpuMs(d.child.pid), 0);
    const devicesBefore = devicesCpu();
    const consoleBefore = cpuMs(console_.child.pid);
    const killedUs = nowUs();
    two.process.kill('SIGKILL');
    console_.send('pause');
    await until(() => console_.state().running === false, 'the console to pause');
    const paused = console_.state().currentTime;

    const rejoinMs = [];
    const stateMs = [];
    await until(
      () =>
        shown.every((d, i) => {
          const after = d.lines.slice(from[i]);
          const lost = after.findIndex((s) => s.connected === false);
          if (lost < 0) return false;
          const back = after.findIndex((s, k) => k > lost && s.connected === true && s.room === 'stage');
          if (back < 0) return false;
          return after.some((s, k) => k >= back && s.running === false && s.currentTime === paused);
        }),
      'every display back with the paused time',
      30000,
    );
    shown.forEach((d, i) => {
      const after = d.lines.slice(from[i]);
      const lost = after.findIndex((s) => s.connected === false);
      const back = after.findIndex((s, k) => k > lost && s.connected === true && s.room === 'stage');
      const state = after.findIndex((s, k) => k >= back && s.running === false && s.currentTime === paused);
      rejoinMs.push((after[back].t_us - killedUs) / 1000);
      stateMs.push((after[state].t_us - killedUs) / 1000);
    });
    // The count drops as the dead server's displays are missed, and climbs back as they rejoin.
    const recount = () => {
      const after = console_.lines.slice(consoleFrom);
      const dropped = after.findIndex((s) => s.displays < displays);
      return dropped < 0 ? null : after.find((s, k) => k > dropped && s.displays === displays);
    };
    await until(() => recount(), 'the console to count every display again', 30000);
    if (verbose) {
      const slowest = stateMs.indexOf(Math.max(...stateMs));
      const rel = (us) => ((us - killedUs) / 1000).toFixed(0);
      console.log(`  slowest display, ms after the kill:`);
      for (const l of shown[slowest].lines.slice(from[slowest])) console.log(`    ${rel(l.t_us)} ${JSON.stringify(l)}`);
      for (const l of shown[slowest].log) console.log(`    ${rel(Number(l.split(' ')[0]))} ${l.slice(l.indexOf(' ') + 1)}`);
    }
    const countedMs = (recount().t_us - killedUs) / 1000;
    const serverCpu = cpuMs(one.process.pid) - cpuBefore;
    const displaysCpu = devicesCpu() - devicesBefore;
    const consoleCpu = cpuMs(console_.child.pid) - consoleBefore;
    const wallMs = (nowUs() - killedUs) / 1000;
    console.log(`round ${n}: ${displays} displays`);
    console.log(`  kill -> rejoined on the other server: ${summary(rejoinMs)}`);
    console.log(`  kill -> showing the console's paused time: ${summary(stateMs)}`);
    console.log(`  kill -> console counts all ${displays} again: ${countedMs.toFixed(0)} ms`);
    console.log(`  CPU meanwhile, in ${wallMs.toFixed(0)} ms: the surviving server ${serverCpu.toFixed(0)} ms, the console ${consoleCpu.toFixed(0)} ms, the displays ${displaysCpu.toFixed(0)} ms together`);
    return Math.max(...stateMs);
  } finally {
    for (const s of started.reverse()) await s.stop();
  }
}

const { mkdtempSync, rmSync } = await import('node:fs');
const os = await import('node:os');
if (!cluster.redisInstalled()) {
  console.log('redis-server is not installed (scripts/install-deps): skipped');
  process.exit(0);
}
const tmp = mkdtempSync(path.join(os.tmpdir(), 'cuewise-failover-'));
const redis = await cluster.startRedis();
const worst = [];
try {
  for (let n = 1; n <= rounds; n++) worst.push(await round(redis, tmp, n));
  console.log(`every display showing the console's state again, slowest of each round: ${summary(worst)}`);
} finally {
  await redis.stop();
  rmSync(tmp, { recursive: true, force: true });
}
