'use strict';

// Several server processes sharing rooms through a Redis this test starts on a free loopback
// port. Skips only where redis-server is not installed (scripts/install-deps installs it).

const { describe, it, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { io: connect } = require('socket.io-client');
const h = require('./helpers');
const { createProxy } = require('../tools/failover-proxy');
const cluster = require('./cluster');

const NS = h.NS;
const ROOM = 'R';
const byId = (members) => [...members].sort((x, y) => x.id.localeCompare(y.id));

// A device as the real ones behave: reconnects by itself and joins its room on every connect.
async function device(url, data) {
  const socket = connect(`${url}/${NS}`, {
    transports: ['websocket'],
    forceNew: true,
    reconnectionDelay: 100,
    reconnectionDelayMax: 500,
  });
  socket.received = [];
  socket.onAny((event, ...args) => socket.received.push({ event, args }));
  socket.joins = 0;
  socket.on('connect', () => {
    // A join still waiting when the test closes the socket is rejected; the count
    // it never raised is what the test checks.
    socket.emitWithAck(`${NS}:room:join`, { rooms: [ROOM], data, sources: [socket.id] }).then(
      () => socket.joins++,
      () => {},
    );
  });
  try {
    await h.until(() => socket.joins > 0, 'the first join');
  } catch (e) {
    socket.close(); // else it would keep reconnecting after the test
    throw e;
  }
  return socket;
}

// Resolves once the socket receives a member list of the room with exactly these ids.
function membersBecome(socket, ids) {
  const want = [...ids].sort().join(',');
  return h.nextEvent(socket, `${NS}:room:join:success`, (m) => m.data[0].members.map((x) => x.id).sort().join(',') === want);
}

describe('servers sharing rooms through Redis', { skip: !cluster.redisInstalled() && 'redis-server is not installed (scripts/install-deps)' }, () => {
  let redis;
  // What a test started, stopped when it ends, the last started first.
  let closers = [];
  const later = (fn) => closers.push(fn);

  before(async () => {
    redis = await cluster.startRedis();
  });
  afterEach(async () => {
    for (const close of closers.reverse()) await close();
    closers = [];
  });
  after(() => redis?.stop());

  async function twoServers() {
    const servers = await Promise.all([cluster.startServer(redis.url), cluster.startServer(redis.url)]);
    for (const s of servers) later(() => s.stop());
    return servers;
  }
  async function dev(url, data) {
    const socket = await device(url, data);
    later(() => socket.close());
    return socket;
  }

  it('keeps a console on one server and displays on the other in step, counted together', async () => {
    const [one, two] = await twoServers();
    const consoleSocket = await dev(one.url, { isConsole: true });
    const a = await dev(two.url, { isConsole: false });
    const b = await dev(two.url, { isConsole: false });
    const everyone = [consoleSocket, a, b];

    const [list] = await membersBecome(consoleSocket, everyone.map((s) => s.id));
    assert.deepEqual(
      byId(list.data[0].members),
      byId([
        { id: consoleSocket.id, data: { isConsole: true } },
        { id: a.id, data: { isConsole: false } },
        { id: b.id, data: { isConsole: false } },
      ]),
    );
    const member = await h.request(a, `${NS}:room:member`, { rooms: [ROOM] });
    assert.equal(member.total, 3);

    // Both ways: the console's state to the displays, a display's receipt to the console.
    const update = h.envelope([ROOM], `${NS}:update`, { currentTime: 60 }, [consoleSocket.id]);
    assert.equal((await h.request(consoleSocket, `${NS}:notification`, update)).total, 3);
    for (const s of [a, b]) assert.deepEqual((await h.nextEvent(s, `${NS}:update`))[0], update);
    const receipt = h.envelope([ROOM], `${NS}:update:receive`, { currentTime: 60 }, [a.id]);
    await h.request(a, `${NS}:notification`, receipt);
    assert.deepEqual((await h.nextEvent(consoleSocket, `${NS}:update:receive`))[0], receipt);
  });

  // A frozen process keeps its connections open and answers nothing: the cluster questions wait
  // for it until their bound, but nothing a device needs at once may.
  for (const frozen of ['the other server', 'Redis']) {
    it(`relays at once and bounds the join and the count while ${frozen} is frozen`, async () => {
      const [one, two] = await twoServers();
      const consoleSocket = await dev(one.url, { isConsole: true });
      const local = await dev(one.url, { isConsole: false });
      const remote = await dev(two.url, { isConsole: false });
      await membersBecome(consoleSocket, [consoleSocket.id, local.id, remote.id]);

      const target = frozen === 'Redis' ? redis.process : two.process;
      target.kill('SIGSTOP');
      let thawed = false;
      const thaw = () => thawed || ((thawed = true), target.kill('SIGCONT'));
      later(thaw);

      const update = h.envelope([ROOM], `${NS}:update`, { currentTime: 42 }, [consoleSocket.id]);
      const acked = h.request(consoleSocket, `${NS}:notification`, update);
      let ackedFirst = false;
      acked.then(() => (ackedFirst = !local.received.some((r) => r.event === `${NS}:update`)));
      assert.deepEqual((await h.nextEvent(local, `${NS}:update`))[0], update);
      // This server's own count once the cluster does not answer.
      assert.equal((await acked).total, 2);
      assert.equal(ackedFirst, false, 'the relay waited for the acknowledgement');

      const late = await dev(one.url, { isConsole: false });
      const [list] = await membersBecome(consoleSocket, [consoleSocket.id, local.id, late.id]);
      assert.equal(list.data[0].room, ROOM);
      assert.equal((await h.request(late, `${NS}:room:member`, { rooms: [ROOM] })).total, 3);
      assert.ok(one.lines.some((l) => l.includes("listing this server's only")), one.lines.join('\n'));

      thaw();
      await h.until(() => remote.received.some((r) => r.event === `${NS}:update`), 'the update on the thawed side');
      assert.equal((await h.request(late, `${NS}:room:member`, { rooms: [ROOM] })).total, 4);
    });
  }

  // A frozen server still accepts connections (the kernel does) but answers nothing: the proxy
  // finds it out by asking, and moves its devices.
  for (const fault of ['killed', 'frozen']) {
    it(`moves a ${fault} server's devices to the other through the proxy, and the room carries on`, async () => {
      const [one, two] = await twoServers();
      // The proxy prefers the second server: the displays land there.
      const proxy = await createProxy({ backends: [two.address, one.address], probeIntervalMs: 250, probeTimeoutMs: 500 });
      later(() => proxy.close());
      const proxied = `http://127.0.0.1:${proxy.port}`;
      const consoleSocket = await dev(one.url, { isConsole: true });
      const a = await dev(proxied, { isConsole: false });
      const b = await dev(proxied, { isConsole: false });
      await membersBecome(consoleSocket, [consoleSocket.id, a.id, b.id]);
      assert.ok(two.lines.some((l) => l.startsWith(`join /${NS} ${a.id}`)), 'the display is not on the second server');

      if (fault === 'killed') {
        two.process.kill('SIGKILL');
      } else {
        two.process.kill('SIGSTOP');
        later(() => two.process.kill('SIGCONT'));
      }
      const cut = Date.now();
      await h.until(() => a.joins > 1 && b.joins > 1, 'both displays to join again');
      // Well inside the time-out of the server's pings (45 s), which would move them anyway.
      assert.ok(Date.now() - cut < 10000, `moved after ${Date.now() - cut} ms`);
      await membersBecome(consoleSocket, [consoleSocket.id, a.id, b.id]);
      assert.ok(one.lines.some((l) => l.startsWith(`join /${NS} ${a.id}`)), 'the display is not on the first server');

      const update = h.envelope([ROOM], `${NS}:update`, { currentTime: 7 }, [consoleSocket.id]);
      assert.equal((await h.request(consoleSocket, `${NS}:notification`, update)).total, 3);
      for (const s of [a, b]) assert.deepEqual((await h.nextEvent(s, `${NS}:update`, (e) => e.payload.currentTime === 7))[0], update);
    });
  }
});
