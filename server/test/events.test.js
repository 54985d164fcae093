'use strict';

// The event routes: the four documents of the set-up chain, addresses built from a checked Host
// header, and no way out of EVENTS_DIR.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const fsp = require('node:fs/promises');
const os = require('node:os');
const path = require('node:path');
const h = require('./helpers');
const { optionsFromEnv } = require('..');
const { DEFAULT_EVENTS_DIR, MAX_FILE_BYTES } = require('../lib/events');

function writeJson(file, value) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, typeof value === 'string' ? value : JSON.stringify(value));
}

describe('event routes', () => {
  let tmp;
  let eventsDir;
  let server;
  let base;
  // Every path the server touches through fs/promises while the test runs.
  const touched = [];
  const originals = {};

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'cuewise-events-'));
    eventsDir = path.join(tmp, 'events');
    writeJson(path.join(eventsDir, 'E1', 'config.json'), { limitPresetQty: 3, nameSpace: 'other.ns', form: { name: 'timerForm' } });
    writeJson(path.join(eventsDir, 'E1', 'presenter.json'), {
      id: 'p1',
      eventShortCode: 'C1',
      tenantCode: 'T1',
      endpoint: { topicUrl: 'kept' },
    });
    writeJson(path.join(eventsDir, 'E1', 'sessions.json'), [
      { id: 's1', venueId: 'v1', venue: 'B' },
      null,
      { id: 's2', venueId: 'v2', venue: 'A', eventShortCode: 'OTHER' },
      { id: 's3', venueId: 'v1', venue: 'B' },
    ]);
    writeJson(path.join(eventsDir, 'BROKEN', 'config.json'), '{"limitPresetQty":');
    writeJson(path.join(eventsDir, 'ARRAY', 'config.json'), []);
    // Damaged: valid JSON nested far deeper than any document, and one past the size cap.
    writeJson(path.join(eventsDir, 'DEEP', 'config.json'), `{"a":${'['.repeat(200000)}${']'.repeat(200000)}}`);
    writeJson(path.join(eventsDir, 'BIG', 'config.json'), { pad: 'x'.repeat(MAX_FILE_BYTES) });
    // Documents outside EVENTS_DIR that no request may reach.
    const secret = { url: 'LEAK', presenterUrl: 'LEAK', data: ['LEAK'] };
    writeJson(path.join(tmp, 'secret.json'), secret);
    writeJson(path.join(tmp, 'outside', 'config.json'), secret);
    writeJson(path.join(tmp, 'outside', 'presenter.json'), secret);
    fs.symlinkSync(path.join(tmp, 'outside'), path.join(eventsDir, 'LINK'));

    for (const name of ['readFile', 'realpath', 'stat', 'open', 'lstat']) {
      originals[name] = fsp[name];
      fsp[name] = function (p, ...rest) {
        touched.push({ name, p: String(p) });
        return originals[name].call(this, p, ...rest);
      };
    }
    server = await h.startServer({ eventsDir });
    base = `http://127.0.0.1:${server.port}`;
  });

  after(async () => {
    Object.assign(fsp, originals);
    await server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  });

  it('answers the whole chain with addresses that point back at the server', async () => {
    const idDoc = await h.rawGet(server.port, '/events/E1.json');
    assert.equal(idDoc.status, 200);
    assert.match(idDoc.head, /content-type: application\/json/i);
    assert.deepEqual(idDoc.body, { url: `${base}/events/E1/config` });

    const config = await h.rawGet(server.port, new URL(idDoc.body.url).pathname);
    assert.equal(config.status, 200);
    // A namespace the server does not serve is replaced by one it does.
    assert.deepEqual(config.body, {
      limitPresetQty: 3,
      nameSpace: h.NS,
      form: { name: 'timerForm' },
      socketUrl: `${base}/${h.NS}`,
      presenterUrl: `${base}/events/E1/presenter`,
    });

    const presenter = await h.rawGet(server.port, new URL(config.body.presenterUrl).pathname);
    assert.equal(presenter.status, 200);
    assert.equal(presenter.body.total, 1);
    assert.equal(presenter.body.data.length, 1);
    assert.deepEqual(presenter.body.data[0].endpoint, {
      topicUrl: 'kept',
      sessionUrl: `${base}/events/E1/sessions`,
      socketUrl: `${base}/${h.NS}`,
    });
    assert.equal(presenter.body.data[0].tenantCode, 'T1');

    const sessionPath = new URL(presenter.body.data[0].endpoint.sessionUrl).pathname;
    const sessions = await h.rawGet(server.port, `${sessionPath}?eventShortCode=C1`);
    assert.equal(sessions.status, 200);
    // Sessions without a code belong to the presenter's event; other codes are filtered out.
    assert.deepEqual(
      sessions.body.data.map((s) => [s.id, s.eventShortCode]),
      [
        ['s1', 'C1'],
        ['s3', 'C1'],
      ],
    );
    assert.equal(sessions.body.total, 2);

    assert.deepEqual((await h.rawGet(server.port, `${sessionPath}?eventShortCode=OTHER`)).body.data.map((s) => s.id), ['s2']);
    assert.equal((await h.rawGet(server.port, `${sessionPath}?eventShortCode=NONE`)).body.total, 0);
    const noCode = await h.rawGet(server.port, sessionPath);
    assert.equal(noCode.status, 400);
    assert.deepEqual(noCode.body, { message: 'eventShortCode is required' });
  });

  it('answers failures with a JSON message', async () => {
    for (const [target, status, message] of [
      ['/events/NOPE.json', 404, 'Unknown Event ID "NOPE"'],
      ['/events/NOPE/presenter', 404, 'Unknown Event ID "NOPE"'],
      ['/events/BROKEN.json', 500, 'event BROKEN: config.json is not valid JSON'],
      ['/events/ARRAY/config', 500, 'event ARRAY: config.json must hold a JSON object'],
      ['/events/DEEP/config', 500, 'event DEEP: config.json is not valid JSON'],
      ['/events/BIG/config', 500, 'event BIG: config.json is not a readable document'],
      ['/events/E1/other', 404, 'Not found'],
      ['/', 404, 'Not found'],
    ]) {
      const res = await h.rawGet(server.port, target);
      assert.equal(res.status, status, target);
      assert.deepEqual(res.body, { message }, target);
    }
    const post = await h.rawGet(server.port, '/events/E1.json', { method: 'POST' });
    assert.equal(post.status, 405);
    assert.ok(server.lines.some((l) => l.startsWith('error event BROKEN: config.json')));
  });

  it('reads a document once for requests arriving together, and again once it changes', async () => {
    const sessionsFile = path.join(eventsDir, 'E1', 'sessions.json');
    const reads = () => touched.filter((t) => t.name === 'readFile' && t.p.endsWith(`E1${path.sep}sessions.json`)).length;
    const before = reads();
    const target = '/events/E1/sessions?eventShortCode=C1';
    const answers = await Promise.all(Array.from({ length: 10 }, () => h.rawGet(server.port, target)));
    assert.deepEqual(answers.map((a) => a.status), Array(10).fill(200));
    assert.ok(reads() - before <= 1, `${reads() - before} reads`);

    const original = fs.readFileSync(sessionsFile, 'utf8');
    try {
      writeJson(sessionsFile, [{ id: 's9', venueId: 'v9', venue: 'Z' }]);
      const changed = await h.rawGet(server.port, target);
      assert.deepEqual(changed.body.data.map((s) => s.id), ['s9']);
    } finally {
      fs.writeFileSync(sessionsFile, original);
    }
  });

  it('refuses every way out of EVENTS_DIR with 404 and reads nothing outside it', async () => {
    touched.length = 0;
    const attempts = [
      '/events/../secret.json',
      '/events/..%2fsecret.json',
      '/events/..%2Fsecret.json',
      '/events/%2e%2e%2fsecret.json',
      '/events/%2e%2e/secret.json',
      '/events/.%2e/secret.json',
      '/events/%2e%2e.json',
      '/events/..%5csecret.json',
      '/events/%252e%252e%252fsecret.json',
      '/events/E1%2f..%2f..%2fsecret.json',
      '/events/E1/..%2f..%2fsecret.json',
      '/events/..%2foutside/config',
      '/events/%2e%2e/outside/presenter',
      '/events/%2Ftmp%2Fsecret.json',
      `/events/${encodeURIComponent(path.join(tmp, 'secret'))}.json`,
      '/events//secret.json',
      '/events/E1%00.json',
      '/events/E1%00/config',
      '/events/LINK.json',
      '/events/LINK/config',
      '/events/LINK/presenter',
      '/events/%E0%A4%A.json',
      `http://evil/events/../secret.json`,
    ];
    for (const target of attempts) {
      const res = await h.rawGet(server.port, target);
      assert.equal(res.status, 404, target);
      assert.equal(typeof res.body.message, 'string', target);
      assert.ok(!res.text.includes('LEAK'), target);
    }
    // Paths asked for all lie inside EVENTS_DIR; files read (none here) would resolve inside it.
    const realRoot = fs.realpathSync(eventsDir);
    for (const { name, p } of touched) {
      assert.ok(p === eventsDir || p.startsWith(eventsDir + path.sep), `${name} ${p}`);
      if (name === 'readFile') assert.ok(fs.realpathSync(p).startsWith(realRoot + path.sep), `read ${p}`);
    }
    assert.ok(!touched.some(({ name }) => name === 'readFile'));
  });

  it('builds addresses from a plain Host header only, else from its own address', async () => {
    const own = `http://127.0.0.1:${server.port}/events/E1/config`;
    for (const [host, url] of [
      ['venue.local:4000', 'http://venue.local:4000/events/E1/config'],
      ['10.0.0.5', 'http://10.0.0.5/events/E1/config'],
      ['[fe80::1]:4000', 'http://[fe80::1]:4000/events/E1/config'],
      ['Venue.Local', 'http://venue.local/events/E1/config'],
      ['evil.com/x?', own],
      ['evil"><script>', own],
      ['user@evil.com', own],
      ['a b', own],
      ['venue.local:99999', own],
      ['venue.local:4000:1', own],
      ['-evil', own],
      ['x'.repeat(300), own],
    ]) {
      const res = await h.rawGet(server.port, '/events/E1.json', { host });
      assert.equal(res.status, 200, String(host));
      assert.equal(res.body.url, url, String(host));
    }
  });

  it('serves Socket.IO beside the event routes', async () => {
    const socket = await h.client(server);
    const ack = await h.join(socket, 'Main Hall');
    assert.equal(ack.total, 1);
    socket.close();
  });
});

describe('the example event', () => {
  it('is a conference with four rooms, some sessions sharing a venue', async (t) => {
    const server = await h.startServer();
    t.after(() => server.close());
    const idDoc = await h.rawGet(server.port, '/events/DEMO2026.json');
    assert.equal(idDoc.status, 200);
    const config = (await h.rawGet(server.port, new URL(idDoc.body.url).pathname)).body;
    assert.equal(config.form.name, 'timerForm');
    const presenter = (await h.rawGet(server.port, new URL(config.presenterUrl).pathname)).body.data[0];
    const sessionPath = new URL(presenter.endpoint.sessionUrl).pathname;
    const sessions = (await h.rawGet(server.port, `${sessionPath}?eventShortCode=${presenter.eventShortCode}`)).body.data;
    const venues = new Map(sessions.map((s) => [s.venueId, s.venue]));
    assert.equal(venues.size, 4);
    assert.ok(sessions.length > venues.size);
    assert.equal(new Set(venues.values()).size, 4);
    assert.equal(typeof presenter.tenantCode, 'string');
  });

  it('EVENTS_DIR chooses the folder; server/events/ by default', () => {
    assert.equal(optionsFromEnv({ EVENTS_DIR: '/srv/events' }).eventsDir, '/srv/events');
    assert.equal(optionsFromEnv({}).eventsDir, undefined);
    assert.equal(DEFAULT_EVENTS_DIR, path.join(__dirname, '..', 'events'));
  });
});
