'use strict';

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');
const { NS } = h;

describe('rooms', () => {
  let server;
  const sockets = [];
  const open = async (ns) => {
    const s = await h.client(server, ns);
    sockets.push(s);
    return s;
  };
  before(async () => {
    server = await h.startServer();
  });
  after(async () => {
    for (const s of sockets) s.close();
    await server.close();
  });

  it('acknowledges a join in the response form, keys in order', async () => {
    const c = await open();
    const ack = await h.join(c, 'hall-a');
    assert.deepEqual(Object.keys(ack), h.ACK_KEYS);
    assert.deepEqual(ack.data, [{ room: 'hall-a' }]);
    assert.equal(ack.total, 1);
    assert.equal(ack.isNew, false);
    assert.equal(typeof ack.message, 'string');
    assert.equal(ack.version, '1');
    assert.ok(Number.isInteger(ack.timestampBegin) && ack.timestampBegin <= ack.timestampEnd);
    assert.ok(server.lines.some((l) => l.startsWith('join /com.larkspire.timer ') && l.includes(c.id)));
  });

  it("sends join:success with the member list to the room's consoles only, joiners in order", async () => {
    const consoleData = { isConsole: true, deviceUUID: 'console-1', system: 'windows' };
    const displayData = { isConsole: false, deviceUUID: 'display-1', system: 'windows' };
    const console1 = await open();
    const display = await open();
    const elsewhere = await open();
    await h.join(elsewhere, 'other-room');
    await h.join(console1, 'hall-b', consoleData);
    await h.join(display, 'hall-b', displayData);

    const expected = {
      data: [
        {
          room: 'hall-b',
          members: [
            { id: console1.id, data: consoleData },
            { id: display.id, data: displayData },
          ],
        },
      ],
    };
    const twoMembers = (m) => m.data[0].members.length === 2;
    const [msg] = await h.nextEvent(console1, `${NS}:room:join:success`, twoMembers);
    assert.deepEqual(msg, expected);
    // Later relays arrive after any stray join:success would have.
    for (const [s, room] of [[elsewhere, 'other-room'], [display, 'hall-b']]) {
      await h.request(s, `${NS}:notification`, h.envelope([room], 'mark'));
      await h.nextEvent(s, 'mark');
    }
    assert.deepEqual(elsewhere.received.filter((r) => r.args[0]?.data?.[0]?.room === 'hall-b'), []);
    assert.deepEqual(display.received.filter((r) => r.event === `${NS}:room:join:success`), []);

    // A display set up again as a console starts getting the lists; the console turned display
    // stops.
    await h.join(display, 'hall-b', consoleData);
    await h.join(console1, 'hall-b', displayData);
    const swapped = (m) => m.data[0].members.every((x) => x.data.isConsole === (x.id === display.id));
    const [toNewConsole] = await h.nextEvent(display, `${NS}:room:join:success`, swapped);
    assert.equal(toNewConsole.data[0].members.length, 2);
    await h.request(console1, `${NS}:notification`, h.envelope(['hall-b'], 'mark2'));
    await h.nextEvent(console1, 'mark2');
    assert.deepEqual(console1.received.filter((r) => r.event === `${NS}:room:join:success` && swapped(r.args[0])), []);
  });

  it('answers a member request with the list and its size; a rejoin replaces the data, a leaver drops out', async () => {
    const a = await open();
    const b = await open();
    await h.join(a, 'hall-c', { isConsole: true });
    await h.join(b, 'hall-c', { isConsole: false });
    // The devices join twice on their first connection; the second data wins.
    await h.join(a, 'hall-c', { isConsole: true, again: 1 });

    let ack = await h.request(a, `${NS}:room:member`, { rooms: ['hall-c'], sources: ['a'] });
    assert.deepEqual(Object.keys(ack), h.ACK_KEYS);
    assert.equal(ack.total, 2);
    assert.deepEqual(ack.data, [
      {
        room: 'hall-c',
        members: [
          { id: a.id, data: { isConsole: true, again: 1 } },
          { id: b.id, data: { isConsole: false } },
        ],
      },
    ]);

    const bId = b.id;
    b.close();
    await h.until(() => !server.io.of(`/${NS}`).sockets.has(bId), 'the server to see the leaver go');
    ack = await h.request(a, `${NS}:room:member`, { rooms: ['hall-c'] });
    assert.equal(ack.total, 1);
    assert.deepEqual(ack.data[0].members.map((m) => m.id), [a.id]);
  });

  it("sends the member list to the room's consoles when a member disconnects", async () => {
    const consoleSocket = await open();
    const display = await open();
    await h.join(consoleSocket, 'hall-f', { isConsole: true });
    await h.join(display, 'hall-f', { isConsole: false });
    await h.nextEvent(consoleSocket, `${NS}:room:join:success`, (m) => m.data[0].members.length === 2);
    consoleSocket.received.length = 0;
    display.close();
    const [msg] = await h.nextEvent(consoleSocket, `${NS}:room:join:success`, (m) => m.data[0].members.length === 1);
    assert.deepEqual(msg, { data: [{ room: 'hall-f', members: [{ id: consoleSocket.id, data: { isConsole: true } }] }] });
  });

  it('keeps the join data of each room apart', async () => {
    const c = await open();
    await h.join(c, 'hall-d', { isConsole: true });
    await h.join(c, 'hall-e', { isConsole: false });
    for (const [room, isConsole] of [['hall-d', true], ['hall-e', false]]) {
      const ack = await h.request(c, `${NS}:room:member`, { rooms: [room] });
      assert.deepEqual(ack.data[0].members, [{ id: c.id, data: { isConsole } }], room);
    }
  });

  it('lists no members for a room nobody joined', async () => {
    const c = await open();
    const ack = await h.request(c, `${NS}:room:member`, { rooms: ['empty-room', 'hall-a'], sources: [] });
    assert.equal(ack.err, undefined);
    assert.equal(ack.total, 0);
    assert.deepEqual(ack.data, [{ room: 'empty-room', members: [] }]);
  });
});

describe('notification relay', () => {
  let server;
  let sender, inA, inBoth, outside;
  before(async () => {
    server = await h.startServer();
    [sender, inA, inBoth, outside] = await Promise.all([1, 2, 3, 4].map(() => h.client(server)));
    await h.join(sender, 'A');
    await h.join(inA, 'A');
    await h.request(inBoth, `${NS}:room:join`, { rooms: ['A', 'B'], data: {}, sources: [] });
    await h.join(outside, 'C');
  });
  after(async () => {
    for (const s of [sender, inA, inBoth, outside]) s.close();
    await server.close();
  });

  it('delivers the envelope unchanged to each socket of the rooms once, sender included, and counts them', async () => {
    // A console's state, as the devices send it: nulls kept, key order fixed.
    const env = {
      destinations: ['A', 'B'],
      payload: {
        currentTime: -12,
        reminderTime: 60,
        running: true,
        beeping: 0,
        blinking: null,
        member: [],
        payload: { destinations: ['A'], socketEvent: 'update:receive', tenantCode: '' },
        presets: [{ id: 1, minutes: 5 }],
        presenter: null,
      },
      socketEvent: `${NS}:update`,
      sources: ['console-uuid'],
      tenantCode: null,
    };
    const ack = await h.request(sender, `${NS}:notification`, env);
    assert.deepEqual(Object.keys(ack), h.ACK_KEYS);
    assert.equal(ack.total, 3);
    assert.deepEqual(ack.data, []);

    // A second relay to every room marks the end of what the first could have caused.
    await h.request(sender, `${NS}:notification`, h.envelope(['A', 'B', 'C'], 'mark'));
    for (const s of [sender, inA, inBoth]) {
      await h.nextEvent(s, 'mark');
      const got = s.received.filter((r) => r.event === `${NS}:update`);
      assert.equal(got.length, 1, 'each socket gets the relay once');
      assert.equal(got[0].args.length, 1);
      assert.equal(JSON.stringify(got[0].args[0]), JSON.stringify(env));
    }
    await h.nextEvent(outside, 'mark');
    assert.deepEqual(outside.received.filter((r) => r.event === `${NS}:update`), []);
  });

  it('relays under the event name exactly as given, and leaves a sender outside the rooms out', async () => {
    const env = h.envelope(['B'], 'update:request', { destinations: 'C', socketEvent: `${NS}:update`, tenantCode: '' });
    const ack = await h.request(outside, `${NS}:notification`, env);
    assert.equal(ack.total, 1);
    const [got] = await h.nextEvent(inBoth, 'update:request');
    assert.deepEqual(got, env);
    await h.request(outside, `${NS}:notification`, h.envelope(['C'], 'mark-2'));
    await h.nextEvent(outside, 'mark-2');
    assert.deepEqual(outside.received.filter((r) => r.event === 'update:request'), []);
  });

  it('counts zero for rooms nobody is in, without error', async () => {
    const ack = await h.request(sender, `${NS}:notification`, h.envelope(['nobody-here'], `${NS}:blink`));
    assert.equal(ack.err, undefined);
    assert.equal(ack.total, 0);
  });
});

describe('validation', () => {
  let server, sender, watcher;
  before(async () => {
    server = await h.startServer();
    sender = await h.client(server);
    watcher = await h.client(server);
    await h.join(sender, 'R');
    await h.join(watcher, 'R');
  });
  after(async () => {
    sender.close();
    watcher.close();
    await server.close();
  });

  const note = `${NS}:notification`;
  const good = () => h.envelope(['R'], 'relayed');
  const deep = () => {
    let v = {};
    for (let i = 0; i < 100; i++) v = { v };
    return v;
  };
  const cases = [
    // [name, event, args, error text contains]
    ['text instead of object', note, ['hello'], 'single JSON object'],
    ['list instead of object', note, [[good()]], 'single JSON object'],
    ['null message', note, [null], 'single JSON object'],
    ['two arguments', note, [good(), good()], 'single JSON object'],
    ['no argument', note, [], 'single JSON object'],
    ['destinations missing', note, [{ ...good(), destinations: undefined }], '"destinations"'],
    ['destinations a text', note, [{ ...good(), destinations: 'R' }], '"destinations"'],
    ['destinations empty', note, [{ ...good(), destinations: [] }], '"destinations"'],
    ['destinations holding a number', note, [{ ...good(), destinations: ['R', 7] }], '"destinations"'],
    ['destinations holding null', note, [{ ...good(), destinations: [null] }], '"destinations"'],
    ['destinations holding ""', note, [{ ...good(), destinations: [''] }], '"destinations"'],
    ['payload a number', note, [{ ...good(), payload: 5 }], '"payload"'],
    ['payload a list', note, [{ ...good(), payload: [] }], '"payload"'],
    ['socketEvent missing', note, [{ ...good(), socketEvent: undefined }], '"socketEvent"'],
    ['socketEvent a number', note, [{ ...good(), socketEvent: 7 }], '"socketEvent"'],
    ['socketEvent empty', note, [{ ...good(), socketEvent: '' }], '"socketEvent"'],
    ...['connect', 'connect_error', 'disconnect', 'disconnecting', 'newListener', 'removeListener', 'error'].map(
      (name) => [`socketEvent reserved "${name}"`, note, [{ ...good(), socketEvent: name }], 'reserved'],
    ),
    ['socketEvent faking the server join:success', note, [{ ...good(), socketEvent: `${NS}:room:join:success` }], 'reserved'],
    ['sources a text', note, [{ ...good(), sources: 'dev' }], '"sources"'],
    ['sources holding a number', note, [{ ...good(), sources: [1] }], '"sources"'],
    ['tenantCode a number', note, [{ ...good(), tenantCode: 3 }], '"tenantCode"'],
    ['oversize', note, [{ ...good(), payload: { blob: 'x'.repeat(64 * 1024) } }], 'exceeds 65536 bytes'],
    ['nested too deep', note, [{ ...good(), payload: deep() }], 'nests deeper'],
    ['binary payload', note, [{ ...good(), payload: { b: Buffer.from('ab') } }], 'binary'],
    ['join: rooms missing', `${NS}:room:join`, [{ data: {}, sources: [] }], '"rooms"'],
    ['join: rooms a text', `${NS}:room:join`, [{ rooms: 'R', data: {}, sources: [] }], '"rooms"'],
    ['join: data missing', `${NS}:room:join`, [{ rooms: ['R'], sources: [] }], '"data"'],
    ['join: data a text', `${NS}:room:join`, [{ rooms: ['R'], data: 'console', sources: [] }], '"data"'],
    ['join: sources a number', `${NS}:room:join`, [{ rooms: ['R'], data: {}, sources: 1 }], '"sources"'],
    ['member: rooms missing', `${NS}:room:member`, [{ sources: [] }], '"rooms"'],
    ['member: rooms empty', `${NS}:room:member`, [{ rooms: [], sources: [] }], '"rooms"'],
    ['unknown event', `${NS}:room:leave`, [{ rooms: ['R'] }], 'unknown event'],
    ['event of another namespace', 'other.ns:notification', [good()], 'unknown event'],
    ['unknown event with a line break', 'forged\nerror line', [good()], 'unknown event'],
  ];

  it('refuses each bad request with an error acknowledgement', async () => {
    for (const [name, event, args, text] of cases) {
      const ack = await h.request(sender, event, ...args.map((a) => (a && typeof a === 'object' ? structuredClone(a) : a)));
      assert.deepEqual(Object.keys(ack), h.ERR_ACK_KEYS, name);
      assert.equal(ack.err.hasError, true, name);
      assert.ok(ack.err.message.includes(text), `${name}: "${ack.err.message}" lacks "${text}"`);
      assert.deepEqual([ack.data, ack.total], [[], 0], name);
    }
    assert.ok(server.lines.some((l) => l.startsWith('error /com.larkspire.timer ')));
    assert.ok(server.lines.every((l) => !/[\r\n]/.test(l)), 'each log entry stays one line');
  });

  it('relays nothing for a refused request, and a bad join joins nothing', async () => {
    const outsider = await h.client(server);
    try {
      await h.request(outsider, `${NS}:room:join`, { rooms: ['R2'], data: 'bad' });
      await h.request(sender, note, { ...good(), payload: 5 });
      await h.request(sender, note, { ...good(), socketEvent: 'error' });
      const member = await h.request(sender, `${NS}:room:member`, { rooms: ['R2'] });
      assert.equal(member.total, 0);
      await h.request(sender, note, h.envelope(['R'], 'mark'));
      await h.nextEvent(watcher, 'mark');
      const relayed = watcher.received.map((r) => r.event).filter((e) => e !== `${NS}:room:join:success`);
      assert.deepEqual(relayed, ['mark']);
    } finally {
      outsider.close();
    }
  });

  it('accepts a message of exactly 64 KiB and refuses one byte more', async () => {
    const base = good();
    base.payload = { blob: '' };
    const pad = 64 * 1024 - Buffer.byteLength(JSON.stringify(base));
    const atLimit = { ...base, payload: { blob: 'é'.repeat(pad / 2) } }; // two bytes each in UTF-8
    assert.equal(Buffer.byteLength(JSON.stringify(atLimit)), 64 * 1024);
    assert.equal((await h.request(sender, note, atLimit)).total, 2);
    const over = { ...base, payload: { blob: `${'é'.repeat(pad / 2)}x` } };
    assert.equal((await h.request(sender, note, over)).err.hasError, true);
  });

  it('survives requests sent without an acknowledgement callback and still acts on good ones', async () => {
    const c = await h.client(server);
    try {
      c.emit(note, 'bad');
      c.emit(note, { destinations: 5 });
      c.emit(`${NS}:room:join`, { rooms: ['quiet'], data: { isConsole: true }, sources: [] });
      c.emit(`${NS}:room:member`, { rooms: ['quiet'] }, 'not a callback');
      c.emit('no-such-event');
      c.emit(note, h.envelope(['R'], 'no-ack-relay'));
      await h.nextEvent(watcher, 'no-ack-relay');
      const ack = await h.request(c, `${NS}:room:member`, { rooms: ['quiet'] });
      assert.deepEqual(ack.data[0].members, [{ id: c.id, data: { isConsole: true } }]);
    } finally {
      c.close();
    }
  });
});

describe('namespaces', () => {
  let server;
  const sockets = [];
  before(async () => {
    server = await h.startServer({ namespaces: [NS, 'venue.two'] });
  });
  after(async () => {
    for (const s of sockets) s.close();
    await server.close();
  });

  it('serves every configured namespace under its own event names, rooms kept apart', async () => {
    const one = await h.client(server, NS);
    const two = await h.client(server, 'venue.two');
    sockets.push(one, two);
    await h.join(one, 'R');
    const ack = await h.join(two, 'R', { isConsole: true }, 'venue.two');
    assert.deepEqual(ack.data, [{ room: 'R' }]);
    const [success] = await h.nextEvent(two, 'venue.two:room:join:success');
    assert.deepEqual(success.data[0].members, [{ id: two.id, data: { isConsole: true } }]);

    const relay = await h.request(two, 'venue.two:notification', h.envelope(['R'], 'venue.two:update'));
    assert.equal(relay.total, 1, 'the room of the same name in the other namespace is not reached');
    await h.nextEvent(two, 'venue.two:update');
    const wrong = await h.request(two, `${NS}:room:join`, { rooms: ['R'], data: {}, sources: [] });
    assert.match(wrong.err.message, /unknown event/);
  });

  it('refuses a namespace that is not configured, and the main one', async () => {
    for (const path of ['not.configured', '']) {
      await assert.rejects(h.client(server, path), { message: 'Invalid namespace' }, `/${path}`);
    }
    assert.equal(server.io._nsps.has('/not.configured'), false);
  });
});
