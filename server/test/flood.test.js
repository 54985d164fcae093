'use strict';

// A peer that floods the room: each socket's room events are bounded, well above what a console
// sends, and the venue's log names the socket.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const h = require('./helpers');
const { EVENT_RATE } = require('../lib/relay');
const { NS } = h;

const note = `${NS}:notification`;

describe('room event rate', () => {
  const fx = h.serverFixture();

  it("relays a busy operator's burst in full", async () => {
    const consoleSocket = await fx.open();
    const watcher = await fx.open();
    await h.join(consoleSocket, 'busy');
    await h.join(watcher, 'busy');
    // Forty digit presses as fast as the client sends them: far more than hands make.
    const acks = await Promise.all(
      Array.from({ length: 40 }, (_, i) => h.request(consoleSocket, note, h.envelope(['busy'], 'press', { i }))),
    );
    assert.deepEqual(acks.filter((a) => a.err), []);
    await h.until(() => watcher.received.filter((r) => r.event === 'press').length === 40, 'every press');
  });

  it('refuses a flood past the rate, says so in the log, and serves the socket again after a pause', async () => {
    const flooder = await fx.open();
    const watcher = await fx.open();
    await h.join(flooder, 'flood');
    await h.join(watcher, 'flood');
    const sent = 20 * EVENT_RATE.burst;
    const acks = await h.withLimit(
      Promise.all(Array.from({ length: sent }, (_, i) => flooder.emitWithAck(note, h.envelope(['flood'], 'tick', { i })))),
      'the flood acknowledged',
    );
    const refused = acks.filter((a) => a.err && /^rate limit/.test(a.err.message));
    const accepted = acks.filter((a) => !a.err);
    assert.equal(refused.length + accepted.length, sent);
    assert.ok(accepted.length < sent / 4, `${accepted.length} of ${sent} relayed`);
    assert.ok(fx.server.lines.some((l) => l.startsWith(`rate limit /${NS} ${flooder.id} `)), fx.server.lines.join('\n'));

    // Refilled after a pause: the socket is served again, and what was refused never reached
    // the room (the relay keeps each socket's order, so "again" comes after every accepted tick).
    await new Promise((r) => setTimeout(r, 200));
    const ack = await h.request(flooder, note, h.envelope(['flood'], 'again'));
    assert.equal(ack.err, undefined);
    await h.nextEvent(watcher, 'again');
    assert.equal(watcher.received.filter((r) => r.event === 'tick').length, accepted.length);
  });
});

describe('HTTP connections', () => {
  const fx = h.serverFixture({ httpTimeouts: { headersMs: 300, requestMs: 600 }, maxConnectionsPerAddress: 8 });

  // A connection that sends half a request and then nothing; resolves when the server closes it.
  function halfOpen(port) {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.resume();
    socket.write('GET /events/E1.json HTTP/1.1\r\nHost: x\r\n');
    socket.gone = new Promise((resolve) => socket.on('close', resolve));
    return socket;
  }

  it('closes half-open requests within seconds', async () => {
    const sockets = Array.from({ length: 5 }, () => halfOpen(fx.server.port));
    try {
      await h.withLimit(Promise.all(sockets.map((s) => s.gone)), 'the server to close half-open requests');
    } finally {
      for (const s of sockets) s.destroy();
    }
  });

  it('refuses connections past the per-address cap, and takes new ones once some close', async () => {
    const held = Array.from({ length: 8 }, () => halfOpen(fx.server.port));
    await h.until(() => held.every((s) => s.readyState === 'open'), 'the held connections');
    const extra = halfOpen(fx.server.port);
    try {
      await h.withLimit(extra.gone, 'the connection past the cap to be closed');
      assert.ok(held.every((s) => !s.destroyed), 'the first eight stay');
      assert.ok(fx.server.lines.some((l) => l.startsWith('connection limit: ')), fx.server.lines.join('\n'));
      for (const s of held) s.destroy();
      await Promise.all(held.map((s) => s.gone));
      const c = await fx.open();
      assert.ok(c.connected);
    } finally {
      for (const s of [...held, extra]) s.destroy();
    }
  });
});
