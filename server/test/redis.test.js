'use strict';

// Two server processes sharing rooms through Redis. Runs only where a Redis
// answers on 127.0.0.1:6379; elsewhere it skips.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const h = require('./helpers');

const REDIS_URL = 'redis://127.0.0.1:6379';

function redisReachable() {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port: 6379 });
    const done = (ok) => {
      s.destroy();
      resolve(ok);
    };
    s.setTimeout(1000, () => done(false));
    s.once('error', () => done(false));
    s.once('data', (d) => done(d.toString().startsWith('+PONG')));
    s.once('connect', () => s.write('PING\r\n'));
  });
}

describe('several servers through Redis', async () => {
  const reachable = await redisReachable();
  // A namespace of its own keeps this run apart from anything else on that Redis.
  const ns = `cuewise.test.${process.pid}`;
  let one, two, a, b;

  before(async () => {
    if (!reachable) return;
    one = await h.startServer({ namespaces: [ns], redisUrl: REDIS_URL });
    two = await h.startServer({ namespaces: [ns], redisUrl: REDIS_URL });
    a = await h.client(one, ns);
    b = await h.client(two, ns);
  });
  after(async () => {
    if (!reachable) return;
    a.close();
    b.close();
    await Promise.all([one.close(), two.close()]);
  });

  it('shares member lists and relays between processes', { skip: !reachable && 'no Redis on 127.0.0.1:6379' }, async () => {
    await h.join(a, 'R', { isConsole: true }, ns);
    await h.join(b, 'R', { isConsole: false }, ns);
    const both = [
      { id: a.id, data: { isConsole: true } },
      { id: b.id, data: { isConsole: false } },
    ];
    const byId = (m) => [...m].sort((x, y) => x.id.localeCompare(y.id));

    const [success] = await h.nextEvent(a, `${ns}:room:join:success`, (m) => m.data[0].members.length === 2);
    assert.deepEqual(byId(success.data[0].members), byId(both));
    const member = await h.request(a, `${ns}:room:member`, { rooms: ['R'] });
    assert.equal(member.total, 2);
    assert.deepEqual(byId(member.data[0].members), byId(both));

    const env = h.envelope(['R'], `${ns}:update`);
    const ack = await h.request(b, `${ns}:notification`, env);
    assert.equal(ack.total, 2);
    for (const s of [a, b]) assert.deepEqual((await h.nextEvent(s, `${ns}:update`))[0], env);
  });
});
