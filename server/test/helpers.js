'use strict';

const net = require('node:net');
const { io: connect } = require('socket.io-client');
const { createServer } = require('..');

const NS = 'com.larkspire.timer';

// Guards every wait so a broken server fails a test instead of hanging the run.
const WAIT_LIMIT_MS = 5000;

function withLimit(promise, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`gave up waiting for ${what}`)), WAIT_LIMIT_MS);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

async function startServer(options = {}) {
  const lines = [];
  const server = await createServer({ port: 0, host: '127.0.0.1', log: (l) => lines.push(l), ...options });
  server.lines = lines;
  return server;
}

// One server for a describe block, and the clients its tests open, all closed after it.
function serverFixture(options = {}) {
  const { before, after } = require('node:test');
  const fx = { server: null, sockets: [] };
  fx.open = async (ns) => {
    const s = await client(fx.server, ns);
    fx.sockets.push(s);
    return s;
  };
  before(async () => {
    fx.server = await startServer(options);
  });
  after(async () => {
    for (const s of fx.sockets) s.close();
    await fx.server.close();
  });
  return fx;
}

// A connected client that records every event it receives, in order.
async function client(server, ns = NS) {
  const socket = connect(`${server.url}/${ns}`, { transports: ['websocket'], reconnection: false, forceNew: true });
  socket.received = [];
  socket.onAny((event, ...args) => socket.received.push({ event, args }));
  await withLimit(
    new Promise((resolve, reject) => {
      socket.once('connect', resolve);
      socket.once('connect_error', reject);
    }),
    `connection to /${ns}`,
  );
  return socket;
}

function request(socket, event, ...args) {
  return withLimit(socket.emitWithAck(event, ...args), `acknowledgement of ${event}`);
}

// Resolves with the args of the first recorded event matching `event` (and `test`),
// counting events already received.
function nextEvent(socket, event, test = () => true) {
  const seen = socket.received.find((r) => r.event === event && test(...r.args));
  if (seen) return Promise.resolve(seen.args);
  return withLimit(
    new Promise((resolve) => {
      const listener = (name, ...args) => {
        if (name === event && test(...args)) {
          socket.offAny(listener);
          resolve(args);
        }
      };
      socket.onAny(listener);
    }),
    `event ${event}`,
  );
}

async function until(condition, what) {
  await withLimit(
    (async () => {
      while (!condition()) await new Promise((r) => setTimeout(r, 10));
    })(),
    what,
  );
}

function join(socket, room, data = { isConsole: false, deviceUUID: socket.id, system: 'windows' }, ns = NS) {
  return request(socket, `${ns}:room:join`, { rooms: [room], data, sources: [socket.id] });
}

function envelope(destinations, socketEvent, payload = { member: 'x' }, sources = ['dev-1']) {
  return { destinations, payload, socketEvent, sources, tenantCode: 'T1' };
}

// One raw HTTP/1.1 request, so that paths and Host headers reach the server exactly as written.
function rawGet(port, target, { host = `127.0.0.1:${port}`, method = 'GET' } = {}) {
  return withLimit(
    new Promise((resolve, reject) => {
      const socket = net.connect(port, '127.0.0.1');
      let data = '';
      socket.setEncoding('utf8');
      socket.on('data', (d) => (data += d));
      socket.on('error', reject);
      socket.on('end', () => {
        const [head, ...rest] = data.split('\r\n\r\n');
        const status = Number(/^HTTP\/1\.1 (\d+)/.exec(head)?.[1]);
        const text = rest.join('\r\n\r\n');
        let body;
        try {
          body = JSON.parse(text);
        } catch {
          body = text;
        }
        const fields = Object.fromEntries(
          head.split('\r\n').slice(1).map((line) => {
            const at = line.indexOf(':');
            return [line.slice(0, at).trim().toLowerCase(), line.slice(at + 1).trim()];
          }),
        );
        resolve({ status, head, headers: { get: (name) => fields[name.toLowerCase()] }, body, text });
      });
      const hostLine = host === null ? '' : `Host: ${host}\r\n`;
      socket.write(`${method} ${target} HTTP/1.1\r\n${hostLine}Connection: close\r\n\r\n`);
    }),
    `answer to ${target}`,
  );
}

const ACK_KEYS = ['data', 'isNew', 'message', 'total', 'version', 'timestampBegin', 'timestampEnd'];
const ERR_ACK_KEYS = ['data', 'isNew', 'message', 'total', 'version', 'err', 'timestampBegin', 'timestampEnd'];

module.exports = {
  rawGet,
  NS,
  ACK_KEYS,
  ERR_ACK_KEYS,
  startServer,
  serverFixture,
  client,
  request,
  nextEvent,
  until,
  join,
  envelope,
  withLimit,
};
