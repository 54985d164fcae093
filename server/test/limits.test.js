'use strict';

// What a hostile or slow peer can do to the relay: names that reach JavaScript prototypes,
// unbounded join state, oversize frames, a cluster that is slow to count.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const h = require('./helpers');
const { NS } = h;

const note = `${NS}:notification`;
const joinEvent = `${NS}:room:join`;

describe('limits', () => {
  const fx = h.serverFixture();
  const open = () => fx.open();

  it('refuses socketEvent names of JavaScript object prototypes', async () => {
    const c = await open();
    await h.join(c, 'proto');
    for (const name of ['__proto__', 'constructor', 'toString', 'hasOwnProperty', 'valueOf']) {
      const ack = await h.request(c, note, h.envelope(['proto'], name));
      assert.equal(ack.err?.hasError, true, name);
      assert.match(ack.err.message, /reserved/, name);
    }
    await h.request(c, note, h.envelope(['proto'], 'mark'));
    await h.nextEvent(c, 'mark');
    assert.deepEqual(
      c.received.map((r) => r.event).filter((e) => e !== `${NS}:room:join:success`),
      ['mark'],
    );
  });

  it('bounds the rooms per socket and the join data kept for each', async () => {
    const c = await open();
    const rooms = (n, prefix) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);
    const cases = [
      // [rooms, data, refused]
      [rooms(17, 'a'), {}, /more than 16 rooms/],
      [['big'], { blob: 'x'.repeat(5000) }, /"data" exceeds 4096 bytes/],
    ];
    for (const [list, data, text] of cases) {
      const ack = await h.request(c, joinEvent, { rooms: list, data, sources: [] });
      assert.match(ack.err?.message ?? '', text);
    }
    // Up to the bound, one join at a time; rejoining a room is not a new one.
    for (const room of rooms(16, 'b')) assert.equal((await h.join(c, room)).err, undefined);
    assert.equal((await h.join(c, 'b3')).err, undefined);
    const over = await h.join(c, 'one-too-many');
    assert.match(over.err?.message ?? '', /at most 16 rooms/);
    const member = await h.request(c, `${NS}:room:member`, { rooms: ['one-too-many'] });
    assert.equal(member.total, 0);
  });

  it('closes a connection whose frame is far beyond the message limit, before buffering it', async () => {
    const c = await open();
    const closed = new Promise((resolve) => c.once('disconnect', resolve));
    c.emit(note, h.envelope(['x'], 'e', { blob: 'x'.repeat(256 * 1024) }), () => {});
    assert.equal(await h.withLimit(closed, 'disconnect'), 'transport close');
  });

  it('does not serve the browser client bundle', async () => {
    const status = await h.withLimit(
      new Promise((resolve, reject) => {
        http.get(`${fx.server.url}/socket.io/socket.io.js`, (res) => {
          res.resume();
          resolve(res.statusCode);
        }).on('error', reject);
      }),
      'HTTP answer',
    );
    assert.notEqual(status, 200);
  });

  it('relays before the cluster counts the receivers, and a slow count holds back no later relay', async () => {
    const sender = await open();
    const watcher = await open();
    await h.join(sender, 'slow');
    await h.join(watcher, 'slow');
    const adapter = fx.server.io.of(`/${NS}`).adapter;
    const original = adapter.fetchSockets;
    // A peer server that never answers in time: the adapter gives up after a while.
    adapter.fetchSockets = () =>
      new Promise((_, reject) => setTimeout(() => reject(new Error('timeout reached')), 400));
    try {
      const acks = [];
      const first = sender.emitWithAck(note, h.envelope(['slow'], 'first')).then((a) => acks.push(a));
      const second = sender.emitWithAck(note, h.envelope(['slow'], 'second')).then((a) => acks.push(a));
      await h.nextEvent(watcher, 'first');
      await h.nextEvent(watcher, 'second');
      assert.equal(acks.length, 0, 'both relays arrive before either count');
      await h.withLimit(Promise.all([first, second]), 'acknowledgements');
      // This server's own count stands in for the cluster's.
      assert.deepEqual(acks.map((a) => [a.err, a.total]), [[undefined, 2], [undefined, 2]]);
    } finally {
      adapter.fetchSockets = original;
    }
  });
});
