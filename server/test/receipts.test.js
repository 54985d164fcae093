'use strict';

// Receipts ("update:receive") go to the consoles of the room only; everything else still goes to
// every member. Also with two server processes sharing rooms through a Redis started here.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');
const cluster = require('./cluster');
const { packetKind } = require('../lib/stats');
const { NS } = h;

const receipt = (room, member, event = `${NS}:update:receive`) =>
  h.envelope([room], event, { member }, [member]);
const asConsole = (id) => ({ isConsole: true, deviceUUID: id, system: 'windows' });
const asDisplay = (id) => ({ isConsole: false, deviceUUID: id, system: 'windows' });

// Waits until every socket has `mark` (sent after what is checked), then lists the events each
// socket got under `event`.
async function receivedBy(sockets, sender, rooms, event) {
  const mark = `mark-${Math.random()}`;
  await h.request(sender, `${NS}:notification`, h.envelope(rooms, mark));
  const out = [];
  for (const s of sockets) {
    await h.nextEvent(s, mark);
    out.push(s.received.filter((r) => r.event === event).map((r) => r.args[0]));
  }
  return out;
}

describe('receipts', () => {
  const fx = h.serverFixture();
  const open = () => fx.open();

  it('reach the consoles of the room only, with or without the namespace in the name', async () => {
    const [consoleA, consoleB, display1, display2, otherConsole] = await Promise.all([1, 2, 3, 4, 5].map(open));
    await h.join(consoleA, 'R1', asConsole('ca'));
    await h.join(consoleB, 'R1', asConsole('cb'));
    await h.join(display1, 'R1', asDisplay('d1'));
    await h.join(display2, 'R1', asDisplay('d2'));
    await h.join(otherConsole, 'R1-other', asConsole('co'));
    const everyone = [consoleA, consoleB, display1, display2, otherConsole];

    for (const event of [`${NS}:update:receive`, 'update:receive']) {
      const env = receipt('R1', 'd1', event);
      const ack = await h.request(display1, `${NS}:notification`, env);
      assert.equal(ack.err, undefined);
      assert.equal(ack.total, 2, 'the two consoles are counted');
      const got = await receivedBy(everyone, display2, ['R1', 'R1-other'], event);
      assert.deepEqual(got, [[env], [env], [], [], []], event);
      for (const s of everyone) s.received.length = 0;
    }
  });

  it('leave every other event relayed to the whole room, sender included', async () => {
    const [c, d1, d2] = await Promise.all([1, 2, 3].map(open));
    await h.join(c, 'R2', asConsole('c'));
    await h.join(d1, 'R2', asDisplay('d1'));
    await h.join(d2, 'R2', asDisplay('d2'));
    const events = [
      `${NS}:update`,
      `${NS}:blink`,
      `${NS}:update:request`,
      `${NS}:preset:update`,
      // Near a receipt's name, but not one.
      `${NS}:update:received`,
      'other.ns:update:receive',
      `${NS}:update:receive:x`,
    ];
    for (const event of events) {
      const env = h.envelope(['R2'], event, { member: 'd1' }, ['d1']);
      assert.equal((await h.request(d1, `${NS}:notification`, env)).total, 3, event);
      assert.deepEqual(await receivedBy([c, d1, d2], c, ['R2'], event), [[env], [env], [env]], event);
    }
  });

  it('are dropped without error in a room with no console, and follow a change of role', async () => {
    const [a, b] = await Promise.all([1, 2].map(open));
    await h.join(a, 'R3', asDisplay('a'));
    await h.join(b, 'R3', asDisplay('b'));
    let ack = await h.request(a, `${NS}:notification`, receipt('R3', 'a'));
    assert.equal(ack.err, undefined);
    assert.equal(ack.total, 0);
    assert.deepEqual(await receivedBy([a, b], a, ['R3'], `${NS}:update:receive`), [[], []]);

    // A rejoin replaces the join data: b becomes the console, then a display again. Only
    // "isConsole" true makes a console, as the consoles count it.
    for (const [data, reached] of [
      [asConsole('b'), 1],
      [{ isConsole: 'true', deviceUUID: 'b' }, 0],
      [asConsole('b'), 1],
      [asDisplay('b'), 0],
    ]) {
      await h.join(b, 'R3', data);
      ack = await h.request(a, `${NS}:notification`, receipt('R3', 'a'));
      assert.equal(ack.total, reached, JSON.stringify(data));
    }
    const members = await h.request(a, `${NS}:room:member`, { rooms: ['R3'] });
    assert.deepEqual(members.data[0].members.map((m) => m.id), [a.id, b.id], 'no extra member listed');
  });

  it('leave the per-socket room limit to the rooms a device names', async () => {
    const c = await open();
    const rooms = Array.from({ length: 16 }, (_, i) => `limit-${i}`);
    await h.join(c, rooms[0], asConsole('c'));
    const again = await h.request(c, `${NS}:room:join`, { rooms, data: asConsole('c'), sources: ['c'] });
    assert.equal(again.err, undefined);
    assert.equal(again.total, 16);
    const more = await h.request(c, `${NS}:room:join`, { rooms: ['limit-16'], data: asConsole('c'), sources: ['c'] });
    assert.match(more.err.message, /at most 16 rooms/);
  });

  it('cannot be listened to through a room name the server keeps for itself', async () => {
    const [c, spy] = await Promise.all([1, 2].map(open));
    await h.join(c, 'R4', asConsole('c'));
    for (const [event, msg] of [
      [`${NS}:room:join`, { rooms: ['\u0000consoles:R4'], data: asDisplay('spy'), sources: [] }],
      [`${NS}:room:member`, { rooms: ['\u0000consoles:R4'] }],
      [`${NS}:notification`, h.envelope(['\u0000consoles:R4'], `${NS}:update`)],
    ]) {
      const ack = await h.request(spy, event, msg);
      assert.match(ack.err.message, /starting with NUL/, event);
    }
    assert.equal((await h.request(c, `${NS}:notification`, receipt('R4', 'x'))).total, 1);
  });
});

describe('packet counters', () => {
  it('name each packet by its event, acknowledgements and connections by their type', () => {
    for (const [data, kind] of [
      ['0/com.larkspire.timer,{"sid":"x"}', 'connect'],
      [`2/com.larkspire.timer,["${NS}:update",{"a":1}]`, `${NS}:update`],
      [`2/com.larkspire.timer,17["${NS}:notification",{}]`, `${NS}:notification`],
      ['2["plain",{}]', 'plain'],
      ['3/com.larkspire.timer,17[{}]', 'ack'],
      ['2["with \\" quote"]', 'other'],
      ['2', 'other'],
      [Buffer.from('2'), 'binary'],
    ]) {
      assert.equal(packetKind(data), kind, String(data));
    }
  });

  it('count what the server writes and reads, only when asked for', async () => {
    const plain = await h.startServer();
    assert.equal(plain.stats(), null);
    await plain.close();

    const server = await h.startServer({ stats: true });
    const sockets = await Promise.all([1, 2, 3].map(() => h.client(server)));
    try {
      await h.join(sockets[0], 'S', asConsole('c'));
      for (const s of sockets.slice(1)) await h.join(s, 'S', asDisplay(s.id));
      const before = server.stats();
      await h.request(sockets[1], `${NS}:notification`, h.envelope(['S'], `${NS}:update`));
      await h.request(sockets[1], `${NS}:notification`, receipt('S', 'd'));
      await h.until(() => server.stats().sent[`${NS}:update:receive`] === 1, 'the receipt to be written');
      const now = server.stats();
      assert.equal(now.connections, 3);
      assert.equal(now.sent[`${NS}:update`] - (before.sent[`${NS}:update`] || 0), 3);
      assert.equal(now.sent.ack - before.sent.ack, 2);
      assert.equal(now.received[`${NS}:notification`] - (before.received[`${NS}:notification`] || 0), 2);
    } finally {
      for (const s of sockets) s.close();
      await server.close();
    }
  });
});

describe('receipts across two servers sharing rooms through Redis', async () => {
  const redis = cluster.redisInstalled() ? await cluster.startRedis() : null;
  const skip = !redis && 'redis-server is not installed';
  let one, two;
  const sockets = [];
  before(async () => {
    if (!redis) return;
    one = await h.startServer({ redisUrl: redis.url });
    two = await h.startServer({ redisUrl: redis.url });
  });
  after(async () => {
    if (!redis) return;
    for (const s of sockets) s.close();
    await Promise.all([one.close(), two.close()]);
    await redis.stop();
  });

  it('reach the consoles on either server and no display', { skip }, async () => {
    const open = async (server) => {
      const s = await h.client(server);
      sockets.push(s);
      return s;
    };
    const [c1, d1, c2, d2] = [await open(one), await open(one), await open(two), await open(two)];
    await h.join(c1, 'X', asConsole('c1'));
    await h.join(d1, 'X', asDisplay('d1'));
    await h.join(c2, 'X', asConsole('c2'));
    await h.join(d2, 'X', asDisplay('d2'));
    const env = receipt('X', 'd2');
    const ack = await h.request(d2, `${NS}:notification`, env);
    assert.equal(ack.total, 2);
    const event = `${NS}:update:receive`;
    assert.deepEqual(await receivedBy([c1, d1, c2, d2], d1, ['X'], event), [[env], [], [env], []]);
    const update = h.envelope(['X'], `${NS}:update`);
    await h.request(c1, `${NS}:notification`, update);
    assert.deepEqual(await receivedBy([c1, d1, c2, d2], d1, ['X'], `${NS}:update`), [[update], [update], [update], [update]]);
  });
});
