#!/usr/bin/env node
'use strict';

// A TCP proxy in front of several venue servers, as a venue's load balancer would be: each
// connection goes to the first server in the list that accepts it. When that server dies, its
// connections close, the devices reconnect, and the next server in the list takes them.
//
// A frozen server (a stopped process, a stuck event loop) still accepts connections, since the
// kernel completes the handshake, but answers nothing. So each server is also asked for an HTTP
// answer every second: one that does not answer gets no new connection while another answers,
// and after three missed answers in a row its connections are closed so that its devices move.
//
//   node tools/failover-proxy.js [--port P] [--host H] HOST:PORT [HOST:PORT ...]
//
// Prints "listening on HOST:PORT" once it accepts connections; stops on SIGINT or SIGTERM.

const net = require('node:net');

// A server that neither accepts nor refuses within this long is passed over.
const CONNECT_TIMEOUT_MS = 1000;
const PROBE_INTERVAL_MS = 1000;
const PROBE_TIMEOUT_MS = 1000;
const MISSES_BEFORE_CUT = 3;

function parseBackend(text) {
  const m = /^(.+):(\d+)$/.exec(String(text));
  const port = m ? Number(m[2]) : NaN;
  if (!m || port < 1 || port > 65535) throw new Error(`a server is HOST:PORT, got "${text}"`);
  return { host: m[1].replace(/^\[(.*)\]$/, '$1'), port };
}

// Resolves to the upstream socket of the first of `order` (indexes into `targets`) that accepts,
// with its index, or null.
function connectFirst(targets, order, at = 0) {
  if (at >= order.length) return Promise.resolve(null);
  return new Promise((resolve) => {
    const upstream = net.connect(targets[order[at]]);
    const give = (socket) => {
      upstream.setTimeout(0);
      upstream.removeAllListeners('error');
      resolve(socket && { socket, index: order[at] });
    };
    upstream.setTimeout(CONNECT_TIMEOUT_MS, () => {
      upstream.destroy();
      give(null);
    });
    upstream.once('error', () => give(null));
    upstream.once('connect', () => give(upstream));
  }).then((found) => found ?? connectFirst(targets, order, at + 1));
}

// Whether the server answers an HTTP request within `timeoutMs`; any answer will do.
function answers(target, timeoutMs) {
  return new Promise((resolve) => {
    const socket = net.connect(target);
    const done = (ok) => {
      socket.destroy();
      resolve(ok);
    };
    socket.setTimeout(timeoutMs, () => done(false));
    socket.once('error', () => done(false));
    // Closed without a word is no answer either; a pending probe would stop all later ones.
    socket.once('close', () => done(false));
    socket.once('connect', () => socket.write('HEAD / HTTP/1.0\r\n\r\n'));
    socket.once('data', () => done(true));
  });
}

// Starts the proxy; resolves once it listens. `backends` are { host, port } or "HOST:PORT".
async function createProxy({
  backends,
  port = 0,
  host = '127.0.0.1',
  probeIntervalMs = PROBE_INTERVAL_MS,
  probeTimeoutMs = PROBE_TIMEOUT_MS,
}) {
  const targets = backends.map((b) => (typeof b === 'string' ? parseBackend(b) : b));
  if (targets.length === 0) throw new Error('no server to forward to');
  const open = new Set();
  // Per server: missed answers in a row, and the devices' connections it carries.
  const health = targets.map(() => ({ misses: 0, clients: new Set() }));
  const answering = () => targets.map((_, i) => i).filter((i) => health[i].misses === 0);

  let probing = false;
  const probe = async () => {
    if (probing) return;
    probing = true;
    const results = await Promise.all(targets.map((t) => answers(t, probeTimeoutMs)));
    probing = false;
    results.forEach((ok, i) => (health[i].misses = ok ? 0 : health[i].misses + 1));
    // With no server answering there is nowhere better to go.
    if (answering().length === 0) return;
    for (const h of health) if (h.misses >= MISSES_BEFORE_CUT) for (const c of h.clients) c.destroy();
  };

  const server = net.createServer({ pauseOnConnect: true }, async (client) => {
    open.add(client);
    client.on('error', () => {});
    client.once('close', () => open.delete(client));
    // The servers that answer first, in list order; the others only when none of those accepts.
    const first = answering();
    const order = [...first, ...targets.map((_, i) => i).filter((i) => !first.includes(i))];
    const found = await connectFirst(targets, order);
    if (!found || client.destroyed) {
      found?.socket.destroy();
      client.destroy();
      return;
    }
    const upstream = found.socket;
    const carried = health[found.index].clients;
    carried.add(client);
    open.add(upstream);
    upstream.on('error', () => {});
    // One side gone ends the other: a device must see its server's death at once.
    upstream.once('close', () => {
      open.delete(upstream);
      client.destroy();
    });
    client.once('close', () => {
      carried.delete(client);
      upstream.destroy();
    });
    client.pipe(upstream);
    upstream.pipe(client);
    client.resume();
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const timer = setInterval(probe, probeIntervalMs);
  return {
    port: server.address().port,
    host,
    close() {
      clearInterval(timer);
      for (const s of open) s.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

async function main(argv) {
  const backends = [];
  let port = 0;
  let host = '127.0.0.1';
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--port') port = Number(argv[++i]);
    else if (argv[i] === '--host') host = argv[++i];
    else backends.push(argv[i]);
  }
  let proxy;
  try {
    if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('--port must be from 0 to 65535');
    proxy = await createProxy({ backends, port, host });
  } catch (e) {
    console.error(`error starting: ${e && e.message}`);
    process.exit(1);
  }
  console.log(`listening on ${host}:${proxy.port}`);
  const stop = () => {
    setTimeout(() => process.exit(1), 2000).unref();
    proxy.close().then(() => process.exit(0));
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

if (require.main === module) main(process.argv.slice(2));

module.exports = { createProxy };
