#!/usr/bin/env node
'use strict';

// A TCP proxy in front of several venue servers, as a venue's load balancer would be: each
// connection goes to the first server in the list that accepts it. When that server dies, its
// connections close, the devices reconnect, and the next server in the list takes them.
//
//   node tools/failover-proxy.js [--port P] [--host H] HOST:PORT [HOST:PORT ...]
//
// Prints "listening on HOST:PORT" once it accepts connections; stops on SIGINT or SIGTERM.

const net = require('node:net');

// A server that neither accepts nor refuses within this long is passed over.
const CONNECT_TIMEOUT_MS = 1000;

function parseBackend(text) {
  const m = /^(.+):(\d+)$/.exec(String(text));
  const port = m ? Number(m[2]) : NaN;
  if (!m || port < 1 || port > 65535) throw new Error(`a server is HOST:PORT, got "${text}"`);
  return { host: m[1].replace(/^\[(.*)\]$/, '$1'), port };
}

function connectFirst(backends, index = 0) {
  if (index >= backends.length) return Promise.resolve(null);
  return new Promise((resolve) => {
    const upstream = net.connect(backends[index]);
    const give = (socket) => {
      upstream.setTimeout(0);
      upstream.removeAllListeners('error');
      resolve(socket);
    };
    upstream.setTimeout(CONNECT_TIMEOUT_MS, () => {
      upstream.destroy();
      give(null);
    });
    upstream.once('error', () => give(null));
    upstream.once('connect', () => give(upstream));
  }).then((socket) => socket ?? connectFirst(backends, index + 1));
}

// Starts the proxy; resolves once it listens. `backends` are { host, port } or "HOST:PORT".
async function createProxy({ backends, port = 0, host = '127.0.0.1' }) {
  const targets = backends.map((b) => (typeof b === 'string' ? parseBackend(b) : b));
  if (targets.length === 0) throw new Error('no server to forward to');
  const open = new Set();
  const server = net.createServer({ pauseOnConnect: true }, async (client) => {
    open.add(client);
    client.on('error', () => {});
    client.once('close', () => open.delete(client));
    const upstream = await connectFirst(targets);
    if (!upstream || client.destroyed) {
      upstream?.destroy();
      client.destroy();
      return;
    }
    open.add(upstream);
    upstream.on('error', () => {});
    // One side gone ends the other: a device must see its server's death at once.
    upstream.once('close', () => {
      open.delete(upstream);
      client.destroy();
    });
    client.once('close', () => upstream.destroy());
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
  return {
    port: server.address().port,
    host,
    close() {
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
