'use strict';

// The server's clock, the displays' health reports (to consoles only) and a console's "locate"
// (to the one display it names); a peer of the old protocol meanwhile sees only what it knew.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');
const { NS } = h;

const asConsole = (id) => ({ isConsole: true, deviceUUID: id, system: 'windows' });
const asDisplay = (id) => ({ isConsole: false, deviceUUID: id, system: 'windows' });

// Lists the events each socket got under `event`, once a mark sent after them reached it.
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

describe('display health', () => {
  const fx = h.serverFixture();
  const open = () => fx.open();

  it('answers the time request with the wall clock in ms, as any request is refused or answered', async () => {
    const s = await open();
    const before = Date.now();
    const ack = await h.request(s, `${NS}:time`, {});
    const after = Date.now();
    assert.equal(ack.err, undefined);
    assert.deepEqual(Object.keys(ack), ['data', 'isNew', 'message', 'total', 'version', 'timestampBegin', 'timestampEnd']);
    const { now } = ack.data[0];
    assert.equal(typeof now, 'number');
    assert.ok(now >= before && now <= after + 1, `${before} <= ${now} <= ${after}`);
    // Like every request, it takes a single object.
    const bad = await h.request(s, `${NS}:time`, 'now');
    assert.match(bad.err.message, /single JSON object/);
    // A device cannot relay a notification under it either: the server answers it.
    const faked = await h.request(s, `${NS}:notification`, h.envelope(['T'], `${NS}:time`));
    assert.equal(faked.err, undefined, 'a room event of the same name is plain data');
  });

  it('relays health reports to the consoles of the room only, the additions to those that asked', async () => {
    const [c1, c2, d1, d2, old, otherConsole] = await Promise.all([1, 2, 3, 4, 5, 6].map(open));
    await h.join(c1, 'H1', asConsole('c1'));
    await h.join(c2, 'H1', asConsole('c2'));
    await h.join(d1, 'H1', asDisplay('d1'));
    await h.join(d2, 'H1', asDisplay('d2'));
    await h.join(old, 'H1', asDisplay('old'));
    await h.join(otherConsole, 'H1-other', asConsole('co'));
    const everyone = [c1, c2, d1, d2, old, otherConsole];

    const report = h.envelope(['H1'], `${NS}:display:health`, { name: 'd1', lagMs: 3 }, ['d1']);
    const ack = await h.request(d1, `${NS}:notification`, report);
    assert.equal(ack.total, 2, 'two consoles reached');
    assert.deepEqual(await receivedBy(everyone, d2, ['H1', 'H1-other'], `${NS}:display:health`), [[report], [report], [], [], [], []]);

    // d1 and d2 ask for the added events (d2 also names a room it is not in); `old` never does.
    for (const [s, rooms, total] of [
      [d1, ['H1'], 1],
      [d2, ['H1', 'H1-other'], 1],
    ]) {
      const ack = await h.request(s, `${NS}:room:features`, { rooms });
      assert.equal(ack.err, undefined);
      assert.equal(ack.total, total);
    }
    assert.match((await h.request(d1, `${NS}:room:features`, { rooms: ['\u0000consoles:H1'] })).err.message, /NUL/);
    for (const event of [`${NS}:update:sent`, `${NS}:display:options`]) {
      const env = h.envelope(['H1'], event, { sentAt: 1, seq: 1 }, ['c1']);
      assert.equal((await h.request(c1, `${NS}:notification`, env)).total, 2, event);
      assert.deepEqual(await receivedBy(everyone, c1, ['H1', 'H1-other'], event), [[], [], [env], [env], [], []], event);
    }
    // The companion room counts for nothing a device joins.
    const rooms = Array.from({ length: 15 }, (_, i) => `H1-${i}`);
    assert.equal((await h.request(d1, `${NS}:room:join`, { rooms, data: asDisplay('d1'), sources: [] })).err, undefined);
  });

  it('sends a locate to the display it names only, and takes it from a console of the room only', async () => {
    const [c, d1, d2, twin, elsewhere] = await Promise.all([1, 2, 3, 4, 5].map(open));
    await h.join(c, 'L1', asConsole('c'));
    await h.join(d1, 'L1', asDisplay('d1'));
    await h.join(d2, 'L1', asDisplay('d2'));
    await h.join(elsewhere, 'L2', asDisplay('d1'));
    await h.join(twin, 'L3', asDisplay('twin'));
    const all = [c, d1, d2, twin, elsewhere];
    const locate = (target) => h.envelope(['L1'], `${NS}:display:locate`, { target }, ['c']);

    let ack = await h.request(c, `${NS}:notification`, locate('d1'));
    assert.equal(ack.err, undefined);
    assert.equal(ack.total, 1);
    assert.deepEqual(await receivedBy(all, c, ['L1', 'L2', 'L3'], `${NS}:display:locate`), [[], [locate('d1')], [], [], []]);

    for (const [sender, env, error] of [
      [d2, locate('d1'), /only a console of "L1"/],
      [twin, locate('d1'), /only a console/],
      [c, h.envelope(['L1'], `${NS}:display:locate`, { target: 7 }, ['c']), /target/],
      [c, h.envelope(['L1'], `${NS}:display:locate`, null, ['c']), /target/],
    ]) {
      ack = await h.request(sender, `${NS}:notification`, env);
      assert.match(ack.err.message, error);
    }
    ack = await h.request(c, `${NS}:notification`, locate('nobody'));
    assert.equal(ack.total, 0);
    assert.deepEqual(await receivedBy(all, c, ['L1', 'L2', 'L3'], `${NS}:display:locate`), [[], [locate('d1')], [], [], []]);
  });
});
