'use strict';

// A peer that floods the room: each socket's room events are bounded, well above what a console
// sends, and the venue's log names the socket.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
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
