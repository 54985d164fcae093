'use strict';

// Show control: HTTP routes and OSC addresses that reach a room's consoles, the answers, the key,
// the rate limit and hostile OSC packets. The consoles here are socket.io clients that act as the
// devices do: carry the command out, send the new state to the room, answer "command:done".

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const dgram = require('node:dgram');
const h = require('./helpers');
const { createRoomsState } = require('../lib/rooms-state');
const { parseCommand, createRateLimiter } = require('../lib/commands');
const { loadCodec } = require('../lib/osc');
const { NS } = h;

const asConsole = (id) => ({ isConsole: true, deviceUUID: id, system: 'windows' });
const asDisplay = (id) => ({ isConsole: false, deviceUUID: id, system: 'windows' });

// A console that obeys: `reply` (command) gives { ok, error } and the state it then sends.
function obey(socket, room, reply = () => ({ ok: true, state: { currentTime: 300, reminderTime: 60, running: true } })) {
  socket.on(`${NS}:command`, async (cmd) => {
    try {
      const { ok, error = null, state } = reply(cmd);
      if (state) await h.request(socket, `${NS}:notification`, h.envelope([room], `${NS}:update`, state, ['c1']));
      await h.request(socket, `${NS}:command:done`, { id: cmd.id, ok, error });
    } catch (err) {
      // A test may end once the command arrived, and its fixture then closes the
      // socket while this answer is still waiting for its acknowledgement.
      if (socket.connected) throw err;
    }
  });
}

async function api(server, path, init = {}) {
  const res = await fetch(`${server.url}${path}`, init);
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

const commandsTo = (socket) => socket.received.filter((r) => r.event === `${NS}:command`).map((r) => r.args[0]);

describe('room state', () => {
  it('reports the relayed state with the time left computed when asked', () => {
    let now = 1_000_000;
    const state = createRoomsState({ now: () => now });
    const update = (payload) => state.relayed(NS, h.envelope(['R'], `${NS}:update`, payload));
    const cases = [
      // [what, relayed payload or blink, ms later, expected subset]
      ['running, 3.5 s later', { currentTime: 65, reminderTime: 30, running: true }, 3500, { currentTime: 62, remaining: '01:02', phase: 'green', running: true }],
      ['at the reminder', { currentTime: 30, reminderTime: 30, running: false }, 5000, { currentTime: 30, remaining: '00:30', phase: 'yellow', running: false }],
      ['into overrun while running', { currentTime: 2, reminderTime: 30, running: true }, 7000, { currentTime: -5, remaining: '-00:05', phase: 'red' }],
      ['a preset list alone keeps the time and stops', { presets: [] }, 1000, { currentTime: -5, running: false }],
      ['blink on', { blink: 99 }, 0, { blinking: true, currentTime: -5 }],
      ['a new state ends the blink', { currentTime: 5999, reminderTime: 60, running: false }, 0, { blinking: false, remaining: '99:59' }],
    ];
    for (const [what, payload, later, expected] of cases) {
      if (payload.blink !== undefined) state.relayed(NS, h.envelope(['R'], `${NS}:blink`, { blinking: payload.blink }));
      else update(payload);
      now += later;
      const view = state.view(NS, 'R', { consoles: 1, displays: 2 });
      assert.deepEqual(Object.keys(view), ['room', 'consoles', 'displays', 'running', 'currentTime', 'reminderTime', 'remaining', 'phase', 'blinking', 'message', 'updatedAt']);
      for (const [k, v] of Object.entries(expected)) assert.deepEqual(view[k], v, `${what}: ${k}`);
    }
    // Receipts and other events are not states.
    state.relayed(NS, h.envelope(['Q'], `${NS}:update:receive`, { member: 'd' }));
    assert.equal(state.has(NS, 'Q'), false);
  });
});

describe('command arguments', () => {
  it('are whole numbers within what the clock holds', () => {
    const cases = [
      ['set', { seconds: '90' }, { seconds: 90 }],
      ['set', { seconds: 5999 }, { seconds: 5999 }],
      ['set', { seconds: '6000' }, 400],
      ['set', { seconds: '-1' }, 400],
      ['set', {}, 400],
      ['set', { seconds: 'abc' }, 400],
      ['set', { seconds: '1e3' }, 400],
      ['add', { seconds: '+60' }, { seconds: 60 }],
      ['add', { seconds: '-60' }, { seconds: -60 }],
      ['add', { seconds: 59.6 }, { seconds: 60 }],
      ['add', { seconds: ' 30 ' }, { seconds: 30 }],
      ['add', { seconds: 'Infinity' }, 400],
      ['preset', { index: '0' }, { index: 0 }],
      ['preset', { index: '-1' }, 400],
      ['start', { seconds: 'ignored' }, {}],
      ['launch', {}, 404],
      ['__proto__', {}, 404],
      // The speaker message: its text checked as the devices check it, the colour optional.
      ['message', { text: ' Wrap up ' }, { text: 'Wrap up' }],
      ['message', { text: 'Mic off', color: '#ff8800' }, { text: 'Mic off', color: '#ff8800' }],
      ['message', { text: 'Mic off', color: '' }, { text: 'Mic off' }],
      ['message', { text: 'x'.repeat(280) }, { text: 'x'.repeat(280) }],
      ['message', { text: 'x'.repeat(281) }, 400],
      ['message', { text: 'a\u0007b' }, 400],
      ['message', { text: '   ' }, 400],
      ['message', {}, 400],
      ['message', { text: 'hi', color: 'blue' }, 400],
      ['message', { text: 5 }, 400],
      ['message/hide', { text: 'ignored' }, {}],
      ['focus', { on: '1' }, { on: true }],
      ['focus', { on: 0 }, { on: false }],
      ['blackout', { on: 1.0 }, { on: true }],
      ['blackout', { on: '0.6' }, 400],
      ['blackout', { on: '2' }, 400],
      ['focus', {}, 400],
      ['until', { time: '14:30' }, { time: '14:30' }],
      ['until', { time: ' 9:05 ' }, { time: '09:05' }],
      ['until', { time: '00:00' }, { time: '00:00' }],
      ['until', { time: '23:59' }, { time: '23:59' }],
      ['until', { time: '24:00' }, 400],
      ['until', { time: '12:60' }, 400],
      ['until', { time: '1430' }, 400],
      ['until', { time: '14:30:00' }, 400],
      ['until', { time: 1430 }, 400],
      ['until', {}, 400],
    ];
    for (const [command, raw, expected] of cases) {
      let got;
      try {
        got = parseCommand(command, raw);
      } catch (e) {
        got = e.status;
      }
      assert.deepEqual(got, expected, `${command} ${JSON.stringify(raw)}`);
    }
  });
});

describe('rate limit', () => {
  it('lets 20 commands a second through per address', () => {
    let now = 0;
    const allow = createRateLimiter({ limit: 20, now: () => now });
    const first = Array.from({ length: 25 }, () => allow('10.0.0.1'));
    assert.equal(first.filter(Boolean).length, 20);
    assert.equal(allow('10.0.0.2'), true, 'another address has its own budget');
    now += 1000;
    assert.equal(allow('10.0.0.1'), true, 'the next second starts afresh');
  });
});

describe('show control over HTTP', () => {
  const fx = h.serverFixture({ commandTimeoutMs: 300, commandsPerSecond: 1000 });

  it('has a console carry the command out and answers with the new state; displays get no command', async () => {
    const [c, d] = await Promise.all([fx.open(), fx.open()]);
    await h.join(c, 'Main Hall/1', asConsole('c1'));
    await h.join(d, 'Main Hall/1', asDisplay('d1'));
    obey(c, 'Main Hall/1');
    for (const [path, init] of [['start', {}], ['add?seconds=-60', { method: 'POST' }], ['until?time=9:30', {}]]) {
      const { status, body } = await api(fx.server, `/api/v1/rooms/${encodeURIComponent('Main Hall/1')}/${path}`, init);
      assert.equal(status, 200, path);
      assert.equal(body.ok, true);
      assert.equal(body.state.room, 'Main Hall/1');
      assert.equal(body.state.consoles, 1);
      assert.equal(body.state.displays, 1);
      assert.equal(body.state.running, true);
      assert.match(body.state.remaining, /^0[45]:[0-5]\d$/);
    }
    assert.deepEqual(commandsTo(c).map((x) => [x.command, x.args]), [
      ['start', {}],
      ['add', { seconds: -60 }],
      ['until', { time: '09:30' }],
    ]);
    assert.deepEqual(Object.keys(commandsTo(c)[0]), ['id', 'command', 'args']);
    const mark = await h.request(d, `${NS}:notification`, h.envelope(['Main Hall/1'], 'mark'));
    assert.equal(mark.err, undefined);
    await h.nextEvent(d, 'mark');
    assert.deepEqual(commandsTo(d), []);

    const one = await api(fx.server, `/api/v1/rooms/${encodeURIComponent('Main Hall/1')}`);
    assert.equal(one.status, 200);
    assert.equal(one.body.running, true);
    const all = await api(fx.server, '/api/v1/rooms');
    assert.ok(all.body.rooms.some((r) => r.room === 'Main Hall/1' && r.consoles === 1 && r.displays === 1));
    assert.ok(!all.body.rooms.some((r) => r.room === c.id || r.room.startsWith('\u0000')), 'no socket or console rooms');
  });

  it('refuses what it cannot do, and relays nothing for it', async () => {
    const [c, d, quiet] = await Promise.all([fx.open(), fx.open(), fx.open()]);
    await h.join(c, 'R-refuse', asConsole('c1'));
    obey(c, 'R-refuse', (cmd) => (cmd.command === 'preset' ? { ok: false, error: 'no preset 7' } : { ok: true }));
    await h.join(d, 'R-display-only', asDisplay('d1'));
    await h.join(quiet, 'R-quiet', asConsole('c2'));
    const cases = [
      ['/api/v1/rooms/nowhere/start', 404, /unknown room/],
      ['/api/v1/rooms/R-refuse/launch', 404, /unknown command/],
      ['/api/v1/rooms/R-refuse/message', 400, /"text" is required/],
      [`/api/v1/rooms/R-refuse/message?text=${'x'.repeat(281)}`, 400, /281 characters/],
      ['/api/v1/rooms/R-refuse/message?text=a%0Ab', 400, /control characters/],
      ['/api/v1/rooms/R-refuse/message?text=hi&color=blue', 400, /"color"/],
      ['/api/v1/rooms/R-refuse/focus?on=yes', 400, /"on" must be 1 or 0/],
      ['/api/v1/rooms/R-refuse/message/show', 404, /unknown command/],
      ['/api/v1/nothing', 404, /Not found/],
      ['/api/v1/rooms/R-refuse/set', 400, /"seconds" is required/],
      ['/api/v1/rooms/R-refuse/set?seconds=6000', 400, /from 0 to 5999/],
      ['/api/v1/rooms/R-refuse/preset?index=x', 400, /"index" must be a number/],
      ['/api/v1/rooms/R-refuse/until?time=25:00', 400, /"time" must be a time of day as HH:MM/],
      ['/api/v1/rooms/R-display-only/start', 409, /no console in room/],
      ['/api/v1/rooms/R-refuse/preset?index=7', 409, /no preset 7/],
      ['/api/v1/rooms/R-quiet/start', 504, /no console answered/],
      ['/api/v1/rooms/%E0%A4%A/start', 404, /Not found/],
    ];
    for (const [path, status, error] of cases) {
      const got = await api(fx.server, path);
      assert.equal(got.status, status, path);
      assert.equal(got.body.ok, false, path);
      assert.match(got.body.error, error, path);
    }
    assert.equal((await api(fx.server, '/api/v1/rooms/R-refuse/start', { method: 'PUT' })).status, 405);
    // Only the preset and the unanswered start reached a console.
    assert.deepEqual(commandsTo(c).map((x) => x.command), ['preset']);
    assert.deepEqual(commandsTo(quiet).map((x) => x.command), ['start']);
    assert.deepEqual(commandsTo(d), []);
  });

  it('takes the answer of a console of the room only, and devices cannot send commands themselves', async () => {
    const [c, other] = await Promise.all([fx.open(), fx.open()]);
    await h.join(c, 'R-own', asConsole('c1'));
    await h.join(other, 'R-else', asConsole('c2'));
    // The other room's console answers every command it hears of; it hears of none here.
    c.on(`${NS}:command`, (cmd) => h.request(other, `${NS}:command:done`, { id: cmd.id, ok: true, error: null }));
    assert.equal((await api(fx.server, '/api/v1/rooms/R-own/start')).status, 504);
    const malformed = await h.request(c, `${NS}:command:done`, { id: 5, ok: 'yes' });
    assert.match(malformed.err.message, /"id" must be a text/);
    for (const event of [`${NS}:command`, `${NS}:command:done`]) {
      const ack = await h.request(other, `${NS}:notification`, h.envelope(['R-own'], event, { id: 'x', command: 'start', args: {} }));
      assert.match(ack.err.message, /reserved name/, event);
    }
  });

  it('streams the state as Server-Sent Events', async () => {
    const c = await fx.open();
    await h.join(c, 'R-sse', asConsole('c1'));
    obey(c, 'R-sse', () => ({ ok: true, state: { currentTime: 120, reminderTime: 30, running: false } }));
    const controller = new AbortController();
    const res = await fetch(`${fx.server.url}/api/v1/rooms/R-sse/events`, { signal: controller.signal });
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/event-stream/);
    const reader = res.body.getReader();
    const events = [];
    let text = '';
    const readEvents = async (n) => {
      while (events.length < n) {
        const { value, done } = await h.withLimit(reader.read(), 'an event');
        if (done) break;
        text += Buffer.from(value).toString();
        let end;
        while ((end = text.indexOf('\n\n')) >= 0) {
          const block = text.slice(0, end);
          text = text.slice(end + 2);
          if (block.startsWith('data: ')) events.push(JSON.parse(block.slice(6)));
        }
      }
    };
    await readEvents(1);
    assert.equal(events[0].room, 'R-sse');
    assert.equal((await api(fx.server, '/api/v1/rooms/R-sse/set?seconds=120')).status, 200);
    await readEvents(2);
    assert.equal(events[1].remaining, '02:00');
    controller.abort();
  });
});

describe('show control with a key', () => {
  const fx = h.serverFixture({ apiKey: 's3cret', commandTimeoutMs: 300 });

  it('answers 401 without the right key and relays nothing; takes it as header or query', async () => {
    const c = await fx.open();
    await h.join(c, 'R-key', asConsole('c1'));
    obey(c, 'R-key');
    const refused = [
      ['/api/v1/rooms/R-key/start', {}],
      ['/api/v1/rooms/R-key/start?key=wrong', {}],
      ['/api/v1/rooms/R-key/start', { headers: { Authorization: 'Bearer wrong' } }],
      ['/api/v1/rooms/R-key/start', { headers: { 'X-Api-Key': 's3cre' } }],
      ['/api/v1/rooms', {}],
      ['/api/v1/rooms/R-key/events', {}],
    ];
    for (const [path, init] of refused) assert.equal((await api(fx.server, path, init)).status, 401, JSON.stringify(init));
    assert.deepEqual(commandsTo(c), []);
    const accepted = [
      ['/api/v1/rooms/R-key/start?key=s3cret', {}],
      ['/api/v1/rooms/R-key/pause', { headers: { Authorization: 'Bearer s3cret' } }],
      ['/api/v1/rooms/R-key/reset', { method: 'POST', headers: { 'X-Api-Key': 's3cret' } }],
    ];
    for (const [path, init] of accepted) assert.equal((await api(fx.server, path, init)).status, 200, path);
    assert.deepEqual(commandsTo(c).map((x) => x.command), ['start', 'pause', 'reset']);
    // The event documents need no key.
    assert.equal((await fetch(`${fx.server.url}/events/DEMO2026.json`)).status, 200);
  });
});

describe('show control rate limit over HTTP', () => {
  const fx = h.serverFixture({ commandsPerSecond: 3 });

  it('answers 429 above the limit and relays nothing for those', async () => {
    const d = await fx.open();
    await h.join(d, 'R-busy', asDisplay('d1'));
    const answers = await Promise.all(Array.from({ length: 10 }, () => api(fx.server, '/api/v1/rooms/R-busy/start')));
    const statuses = answers.map((a) => a.status);
    assert.ok(statuses.includes(429), statuses.join());
    assert.ok(statuses.every((s) => s === 429 || s === 409), statuses.join());
  });
});

// A UDP client on loopback that records the OSC messages it receives.
async function oscClient() {
  const osc = await loadCodec();
  const udp = dgram.createSocket('udp4');
  await new Promise((resolve) => udp.bind(0, '127.0.0.1', resolve));
  const received = [];
  udp.on('message', (buf) => {
    try {
      received.push(osc.fromBuffer(buf));
    } catch {
      received.push(null);
    }
  });
  const send = (port, packet) =>
    new Promise((resolve) => {
      const bytes = Buffer.isBuffer(packet) ? packet : Buffer.from(osc.toBuffer(packet).buffer);
      udp.send(bytes, port, '127.0.0.1', resolve);
    });
  return { udp, received, send, port: udp.address().port, close: () => udp.close() };
}

const msg = (address, ...args) => ({ address, args });

describe('show control over OSC', () => {
  const fx = h.serverFixture({ oscPort: 0, commandTimeoutMs: 300 });

  it('runs commands with numbers as int, float or text, and feeds the state back to subscribers', async (t) => {
    const client = await oscClient();
    t.after(() => client.close());
    const c = await fx.open();
    await h.join(c, 'R-osc', asConsole('c1'));
    obey(c, 'R-osc');
    const port = fx.server.oscPort;
    await client.send(port, msg('/cuewise/subscribe', { type: 'string', value: 'R-osc' }));
    await client.send(port, msg('/cuewise/start', { type: 'string', value: 'R-osc' }));
    await client.send(port, msg('/cuewise/add', { type: 'string', value: 'R-osc' }, { type: 'integer', value: 60 }));
    await client.send(port, msg('/cuewise/add', { type: 'string', value: 'R-osc' }, { type: 'float', value: -30 }));
    await client.send(port, msg('/cuewise/set', { type: 'string', value: 'R-osc' }, { type: 'string', value: '90' }));
    const room = { type: 'string', value: 'R-osc' };
    await client.send(port, msg('/cuewise/message', room, { type: 'string', value: 'Wrap up' }));
    await client.send(port, msg('/cuewise/message', room, { type: 'string', value: 'Mic off' }, { type: 'string', value: 'red' }));
    // Refused: no text; a colour that is none of ours.
    await client.send(port, msg('/cuewise/message', room));
    await client.send(port, msg('/cuewise/message', room, { type: 'string', value: 'x' }, { type: 'string', value: 'blue' }));
    await client.send(port, msg('/cuewise/focus', room, { type: 'integer', value: 1 }));
    await client.send(port, msg('/cuewise/blackout', room, { type: 'float', value: 0 }));
    await client.send(port, msg('/cuewise/message/hide', room));
    await client.send(port, msg('/cuewise/until', { type: 'string', value: 'R-osc' }, { type: 'string', value: '14:30' }));
    await h.until(() => commandsTo(c).length === 10, 'ten commands');
    assert.deepEqual(commandsTo(c).map((x) => [x.command, x.args]), [
      ['start', {}],
      ['add', { seconds: 60 }],
      ['add', { seconds: -30 }],
      ['set', { seconds: 90 }],
      ['message', { text: 'Wrap up' }],
      ['message', { text: 'Mic off', color: 'red' }],
      ['focus', { on: true }],
      ['blackout', { on: false }],
      ['message/hide', {}],
      ['until', { time: '14:30' }],
    ]);
    const states = () => client.received.filter((m) => m && m.address === '/cuewise/state');
    await h.until(() => states().some((m) => m.args[3].value === 1), 'a running state');
    const last = states().at(-1);
    assert.deepEqual(last.args.map((a) => a.type), ['string', 'string', 'string', 'integer']);
    assert.equal(last.args[0].value, 'R-osc');
    assert.match(last.args[1].value, /^0[45]:[0-5]\d$/);
    assert.equal(last.args[2].value, 'green');
  });

  it('drops and counts malformed packets and keeps serving', async (t) => {
    const client = await oscClient();
    t.after(() => client.close());
    const c = await fx.open();
    await h.join(c, 'R-bad', asConsole('c1'));
    obey(c, 'R-bad');
    const osc = await loadCodec();
    let nested = msg('/cuewise/start', { type: 'string', value: 'R-bad' });
    for (let i = 0; i < 12; i++) nested = { timetag: [0, 1], elements: [nested] };
    const before = fx.server.oscCounters().malformed;
    const bad = [
      Buffer.alloc(0),
      Buffer.from('not osc at all'),
      Buffer.from([0x2f, 0x63, 0, 0, 0x2c, 0x69, 0, 0, 0, 0]), // an int argument cut short
      msg('/cuewise/start'), // no room
      msg('/cuewise/start', { type: 'integer', value: 5 }), // room not a text
      msg('/cuewise/subscribe', { type: 'string', value: 'R-bad' }, { type: 'integer', value: 70000 }),
      msg('/other/start', { type: 'string', value: 'R-bad' }),
      Buffer.from(osc.toBuffer(nested).buffer),
    ];
    for (const packet of bad) await client.send(fx.server.oscPort, packet);
    await client.send(fx.server.oscPort, msg('/cuewise/blink', { type: 'string', value: 'R-bad' }));
    await h.until(() => commandsTo(c).length === 1, 'the good command');
    assert.equal(fx.server.oscCounters().malformed - before, bad.length);
    assert.deepEqual(commandsTo(c).map((x) => x.command), ['blink']);
  });
});

describe('show control over OSC with a key', () => {
  const fx = h.serverFixture({ oscPort: 0, apiKey: 'k', oscAllow: ['192.0.2.10'] });

  it('takes OSC only from the allowed addresses', async (t) => {
    const client = await oscClient();
    t.after(() => client.close());
    const c = await fx.open();
    await h.join(c, 'R-allow', asConsole('c1'));
    await client.send(fx.server.oscPort, msg('/cuewise/start', { type: 'string', value: 'R-allow' }));
    await h.until(() => fx.server.oscCounters().refused === 1, 'the refusal');
    const mark = await fx.open();
    await h.join(mark, 'R-allow', asDisplay('m'));
    await h.request(mark, `${NS}:notification`, h.envelope(['R-allow'], 'mark'));
    await h.nextEvent(c, 'mark');
    assert.deepEqual(commandsTo(c), []);
  });
});

describe('show control settings', () => {
  it('reads OSC_PORT, API_KEY and OSC_ALLOW from the environment', () => {
    const { optionsFromEnv } = require('..');
    const cases = [
      [{}, { oscPort: 9000, apiKey: undefined, oscAllow: undefined }],
      [{ OSC_PORT: 'off' }, { oscPort: null }],
      [{ OSC_PORT: '9100', API_KEY: 'k', OSC_ALLOW: '10.0.0.5, 10.0.0.6' }, { oscPort: 9100, apiKey: 'k', oscAllow: ['10.0.0.5', '10.0.0.6'] }],
    ];
    for (const [env, expected] of cases) {
      const options = optionsFromEnv(env);
      for (const [k, v] of Object.entries(expected)) assert.deepEqual(options[k], v, `${JSON.stringify(env)} ${k}`);
    }
    assert.throws(() => optionsFromEnv({ OSC_PORT: 'nine' }), /OSC_PORT/);
  });

  it('keeps relaying when the OSC port is taken', async (t) => {
    const taken = dgram.createSocket('udp4');
    await new Promise((resolve) => taken.bind(0, '127.0.0.1', resolve));
    t.after(() => taken.close());
    const server = await h.startServer({ oscPort: taken.address().port });
    t.after(() => server.close());
    assert.equal(server.oscPort, null);
    assert.ok(server.lines.some((l) => l.startsWith('error osc: cannot listen on UDP port')));
    assert.equal((await api(server, '/api/v1/rooms')).status, 200);
  });
});
