'use strict';
// A display that knows only the room protocol (socket.io-client, no show control) beside a real
// console (cuewise-device) carrying out an HTTP command: it sees the usual "update" in the usual
// envelope and key order, and none of the added events.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');
const { DEVICE, startDevice } = require('./browser');
const fs = require('node:fs');

const ROOM = 'Peer Hall';
const UPDATE_KEYS = ['currentTime', 'reminderTime', 'running', 'beeping', 'blinking', 'member', 'payload', 'presets', 'presenter'];

describe('a protocol-only display beside show control', { skip: fs.existsSync(DEVICE) ? false : `no ${DEVICE}` }, () => {
  let server;
  let console_;
  before(async () => {
    server = await h.startServer();
  });
  after(async () => {
    if (console_) await console_.stop();
    if (server) await server.close();
  });

  it('gets the console\'s update in the envelope it always had', async () => {
    console_ = startDevice(`${server.url}/${h.NS}`, ROOM, 'Console');
    await console_.waitFor((s) => s.room === ROOM, 'the console joined');
    const display = await h.client(server);
    await h.join(display, ROOM);
    await console_.waitFor((s) => s.displays === 1, 'the console counts the display');
    display.received.length = 0;

    const res = await fetch(`${server.url}/api/v1/rooms/${encodeURIComponent(ROOM)}/start`);
    assert.equal(res.status, 200);
    await h.until(() => display.received.some((r) => r.event === `${h.NS}:update`), 'an update');
    const update = display.received.find((r) => r.event === `${h.NS}:update`).args[0];
    assert.deepEqual(Object.keys(update), ['destinations', 'payload', 'socketEvent', 'sources', 'tenantCode']);
    assert.deepEqual(Object.keys(update.payload), UPDATE_KEYS);
    assert.equal(update.payload.running, true);
    assert.deepEqual(
      display.received.filter((r) => !r.event.endsWith(':update')).map((r) => r.event),
      [],
      'nothing but updates reached the display',
    );
    display.close();
  });
});
