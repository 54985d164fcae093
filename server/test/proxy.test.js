'use strict';

// The failover proxy's health check, against plain TCP servers standing in for venue servers.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { createProxy } = require('../tools/failover-proxy');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A server that accepts and then does what `onConnection` does; counts its connections.
async function backend(onConnection) {
  const server = net.createServer((s) => {
    server.connections++;
    onConnection(s);
  });
  server.connections = 0;
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, address: { host: '127.0.0.1', port: server.address().port } };
}

describe('failover proxy', () => {
  it('keeps checking a server that hangs up without answering', async () => {
    const mute = await backend((s) => s.end());
    const proxy = await createProxy({ backends: [mute.address], probeIntervalMs: 100, probeTimeoutMs: 100 });
    try {
      await sleep(650);
      assert.ok(mute.server.connections >= 4, `${mute.server.connections} checks in 650 ms`);
    } finally {
      await proxy.close();
      mute.server.close();
    }
  });

  it('sends new connections past a server that accepts but never answers', async () => {
    const silent = await backend((s) => s.on('error', () => {}));
    const answering = await backend((s) => s.once('data', () => s.end('HTTP/1.0 404 Not Found\r\n\r\n')));
    const proxy = await createProxy({ backends: [silent.address, answering.address], probeIntervalMs: 100, probeTimeoutMs: 100 });
    try {
      await sleep(350);
      const reply = await new Promise((resolve, reject) => {
        const c = net.connect(proxy.port, '127.0.0.1', () => c.write('GET / HTTP/1.0\r\n\r\n'));
        let text = '';
        c.on('data', (d) => (text += d));
        c.on('end', () => resolve(text));
        c.on('error', reject);
        c.setTimeout(3000, () => reject(new Error('no answer through the proxy')));
      });
      assert.match(reply, /^HTTP\/1.0 404/);
    } finally {
      await proxy.close();
      for (const b of [silent, answering]) {
        b.server.close();
      }
    }
  });
});
