// The venue servers' CPU per console action when two servers share a room through Redis: a
// console on the first, DISPLAYS displays on the second, every display answering each state with a
// receipt to the room as the devices do. The clients are socket.io-client sockets in this process;
// the servers' CPU is read from /proc. Everything on loopback; every wait bounded.
//
//   node bench/room/redis_relay_cpu.mjs [--displays N] [--actions K]
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(source, 'server/package.json'));
const { io } = require('socket.io-client');
const cluster = require('./test/cluster.js');

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const displays = Number(option('--displays', '50'));
const actions = Number(option('--actions', '30'));
const ns = 'com.larkspire.timer';
const room = 'stage';

const cpuMs = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(f[11]) + Number(f[12])) * 1000) / 100;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(condition, what, ms = 60000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(10);
  }
}
const envelope = (socketEvent, payload, from) => ({ destinations: [room], payload, socketEvent, sources: [from], tenantCode: null });

async function member(url, isConsole) {
  const s = io(`${url}/${ns}`, { transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise((resolve, reject) => {
    s.once('connect', resolve);
    s.once('connect_error', reject);
  });
  await s.timeout(30000).emitWithAck(`${ns}:room:join`, { rooms: [room], data: { isConsole }, sources: [s.id] });
  return s;
}

if (!cluster.redisInstalled()) {
  console.log('redis-server is not installed (scripts/install-deps): skipped');
  process.exit(0);
}
const redis = await cluster.startRedis();
const [one, two] = await Promise.all([cluster.startServer(redis.url), cluster.startServer(redis.url)]);
const sockets = [];
try {
  const console_ = await member(one.url, true);
  sockets.push(console_);
  let updates = 0;
  let receipts = 0;
  for (let i = 0; i < displays; i++) {
    const d = await member(two.url, false);
    sockets.push(d);
    d.on(`${ns}:update`, (msg) => {
      updates++;
      d.emit(`${ns}:notification`, envelope(`${ns}:update:receive`, msg.payload, d.id), () => {});
    });
  }
  console_.on(`${ns}:update:receive`, () => receipts++);
  const before = [cpuMs(one.process.pid), cpuMs(two.process.pid)];
  const started = Date.now();
  for (let a = 1; a <= actions; a++) {
    await console_.timeout(30000).emitWithAck(`${ns}:notification`, envelope(`${ns}:update`, { currentTime: a }, console_.id));
    await until(() => updates >= a * displays && receipts >= a * displays, `the receipts of action ${a}`);
  }
  const wall = Date.now() - started;
  const used = [cpuMs(one.process.pid) - before[0], cpuMs(two.process.pid) - before[1]];
  console.log(`${displays} displays on the second server, console on the first, ${actions} actions in ${wall} ms`);
  console.log(`  CPU per action: first server ${(used[0] / actions).toFixed(1)} ms, second ${(used[1] / actions).toFixed(1)} ms`);
} finally {
  for (const s of sockets) s.close();
  await Promise.all([one.stop(), two.stop()]);
  await redis.stop();
}
