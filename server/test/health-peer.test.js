'use strict';
// A display that knows only the room protocol (socket.io-client) beside a real console and a real
// display (cuewise-device) that measure their sync, locate and show the time of day: it gets
// every state the console sends, in the usual envelope, and none of the added events; the console
// lists it without ever marking it.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./helpers');
const { DEVICE, startDevice } = require('./browser');

const ROOM = 'Health Hall';

describe('a protocol-only display beside display health', { skip: fs.existsSync(DEVICE) ? false : `no ${DEVICE}` }, () => {
  let server;
  const devices = [];
  before(async () => {
    server = await h.startServer();
  });
  after(async () => {
    for (const d of devices) await d.stop();
    if (server) await server.close();
  });

  it('gets every state and nothing added', async () => {
    const url = `${server.url}/${h.NS}`;
    const console_ = startDevice(url, ROOM, 'Console');
    devices.push(console_);
    await console_.waitFor((s) => s.room === ROOM, 'the console joined');
    const display = startDevice(url, ROOM, 'Display', ['--name', 'new']);
    devices.push(display);
    await display.waitFor((s) => s.room === ROOM, 'the display joined');
    const old = await h.client(server);
    await h.join(old, ROOM);
    await console_.waitFor((s) => s.displays === 2, 'the console counts both displays');
    old.received.length = 0;

    const steps = [
      ['digit 1 +1', (u) => u.currentTime === 60 && u.running === false],
      ['start', (u) => u.running === true],
      ['time-of-day on', null],
      ['locate new', null],
      ['pause', (u) => u.running === false],
    ];
    for (const [command, expected] of steps) {
      console_.send(command);
      if (expected) await h.until(() => old.received.some((r) => r.event === `${h.NS}:update` && expected(r.args[0].payload)), command);
    }
    await display.waitFor((s) => s.timeOfDay === true && s.running === false, 'the display follows');
    await console_.waitFor((s) => s.displaysHealth.some((r) => r.name === 'new' && r.lagMs !== null), 'a lag from the new display');

    const events = old.received.map((r) => r.event);
    assert.deepEqual([...new Set(events)], [`${h.NS}:update`], 'only updates reached the old display');
    assert.equal(events.length, 3, 'one update per state the console sent');
    for (const r of old.received) {
      assert.deepEqual(Object.keys(r.args[0]), ['destinations', 'payload', 'socketEvent', 'sources', 'tenantCode']);
    }
    const rows = console_.state.displaysHealth;
    assert.equal(rows.length, 2);
    const oldRow = rows.find((r) => r.name !== 'new');
    assert.deepEqual(oldRow, { name: oldRow.name, lagMs: null, rttMs: null, stale: false });
    old.close();
  });
});
