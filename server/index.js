#!/usr/bin/env node
'use strict';

// Venue relay server: devices of one room meet here and stay in step.

const http = require('node:http');
const { Server } = require('socket.io');
const {
  MAX_MESSAGE_BYTES,
  MAX_ROOMS_PER_SOCKET,
  checkMessage,
  checkJoin,
  checkMember,
  checkNotification,
} = require('./lib/validate');
const { createEventRoutes } = require('./lib/events');
const { createStats } = require('./lib/stats');

const DEFAULTS = Object.freeze({
  port: 4000,
  host: '0.0.0.0',
  namespaces: ['com.larkspire.timer'],
});

// The devices read "version" as text; an integer would fail their decoding.
const API_VERSION = '1';

// Acknowledgement envelope, keys in the order the devices encode and expect.
function apiResponse(begin, { data = [], total = 0, error = null } = {}) {
  const res = {
    data,
    isNew: false,
    message: error ? error : 'ok',
    total,
    version: API_VERSION,
  };
  if (error) res.err = { hasError: true, message: error };
  res.timestampBegin = begin;
  res.timestampEnd = Date.now();
  return res;
}

function parseNamespaces(value) {
  const list = (Array.isArray(value) ? value : String(value).split(','))
    .map((n) => String(n).trim().replace(/^\/+/, ''))
    .filter((n) => n !== '');
  const unique = [...new Set(list)];
  if (unique.length === 0) throw new Error('no namespace configured');
  return unique;
}

function urlHost(host) {
  return host.includes(':') ? `[${host}]` : host;
}

// How long a server waits for the others' answer to a question about the whole cluster (a member
// list, a count). A frozen peer costs each question this long; a relay never waits on one.
const CLUSTER_ANSWER_MS = 2000;

// The adapter bounds a silent peer by itself; a silent Redis would leave the question queued
// until Redis is back, so it gets its own bound.
function clusterAnswer(promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('no answer from the cluster')), CLUSTER_ANSWER_MS + 500);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The room's members across the cluster; this server's own when the cluster does not answer, so a
// join is never held up by a stuck peer.
async function memberList(nsp, room, log) {
  let sockets;
  try {
    sockets = await clusterAnswer(nsp.in(room).fetchSockets());
  } catch (e) {
    log(`error ${nsp.name} members of a room: ${e && e.message}; listing this server's only`);
    sockets = await nsp.in(room).local.fetchSockets();
  }
  const members = sockets.map((s) => {
    const joins = (s.data && s.data.joins) || [];
    const entry = joins.find((j) => j.room === room);
    return { id: s.id, data: entry ? entry.data : {} };
  });
  return { room, members };
}

// Consoles of a room also sit in a companion room, the only members receipts and member lists
// go to. Its name starts with a NUL character, which no room a device names may
// (lib/validate.js).
const CONSOLES_OF = '\u0000consoles:';
const consolesOf = (room) => `${CONSOLES_OF}${room}`;
const isConsolesRoom = (room) => room.startsWith(CONSOLES_OF);

// Sockets in the rooms across the cluster; this server's own count when the cluster does not
// answer.
async function countReached(nsp, rooms) {
  try {
    return (await clusterAnswer(nsp.in(rooms).fetchSockets())).length;
  } catch {
    const ids = new Set();
    for (const room of rooms) for (const id of nsp.adapter.rooms.get(room) || []) ids.add(id);
    return ids.size;
  }
}

function serveNamespace(io, name, log) {
  const nsp = io.of(`/${name}`);
  const ev = {
    join: `${name}:room:join`,
    joinSuccess: `${name}:room:join:success`,
    member: `${name}:room:member`,
    notification: `${name}:notification`,
  };
  const ownEvents = new Set(Object.values(ev));
  // The receipt a display sends back along a console's reply route ("update:receive", which the
  // devices send with the namespace in front). Only consoles can use it: relayed to the whole
  // room, every state would cost a delivery per member for each member's receipt.
  const receipts = new Set(['update:receive', `${name}:update:receive`]);

  const handlers = {
    async [ev.join](socket, msg, begin) {
      const error = checkJoin(msg);
      if (error) return apiResponse(begin, { error });
      const rooms = [...new Set(msg.rooms)];
      // Join data is kept per room, as a list so it serialises across servers.
      const joins = (socket.data.joins || []).filter((j) => !rooms.includes(j.room));
      // A socket is in its own room too; the others are what a device joined.
      const joined = new Set([...socket.rooms].filter((r) => r !== socket.id && !isConsolesRoom(r)));
      for (const room of rooms) joined.add(room);
      if (joined.size > MAX_ROOMS_PER_SOCKET) {
        return apiResponse(begin, { error: `a socket may be in at most ${MAX_ROOMS_PER_SOCKET} rooms` });
      }
      for (const room of rooms) joins.push({ room, data: msg.data });
      socket.data.joins = joins;
      // A rejoin may change the role, so a display also leaves the consoles' room.
      const asConsole = msg.data.isConsole === true;
      await socket.join(asConsole ? [...rooms, ...rooms.map(consolesOf)] : rooms);
      if (!asConsole) for (const room of rooms) await socket.leave(consolesOf(room));
      log(`join ${nsp.name} ${socket.id} ${JSON.stringify(rooms)}`);
      // Only consoles count members. Sent to every member, a room of N set up by N joins would
      // cost about N³/2 member entries on the wire, and a server restart sets every room up again.
      const after = async () => {
        for (const room of rooms) {
          nsp.to(consolesOf(room)).emit(ev.joinSuccess, { data: [await memberList(nsp, room, log)] });
        }
      };
      return [apiResponse(begin, { data: rooms.map((room) => ({ room })), total: rooms.length }), after];
    },

    async [ev.member](socket, msg, begin) {
      const error = checkMember(msg);
      if (error) return apiResponse(begin, { error });
      const list = await memberList(nsp, msg.rooms[0], log);
      return apiResponse(begin, { data: [list], total: list.members.length });
    },

    async [ev.notification](socket, msg, begin) {
      const error = checkNotification(msg, ownEvents);
      if (error) return apiResponse(begin, { error });
      // A namespace-wide broadcast reaches the sender too, and each socket once. It goes out
      // first: counting the receivers may ask every server of a cluster, and a slow one must
      // neither delay the relay nor hold back this socket's next request.
      const rooms = receipts.has(msg.socketEvent) ? msg.destinations.map(consolesOf) : msg.destinations;
      nsp.to(rooms).emit(msg.socketEvent, msg);
      return { later: countReached(nsp, rooms).then((total) => apiResponse(begin, { total })) };
    },
  };

  async function handle(socket, event, args) {
    const begin = Date.now();
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    let result;
    try {
      const handler = Object.hasOwn(handlers, event) ? handlers[event] : null;
      if (!handler) {
        result = apiResponse(begin, { error: `unknown event "${String(event).slice(0, 100)}"` });
      } else {
        const msgError = checkMessage(args);
        result = msgError ? apiResponse(begin, { error: msgError }) : await handler(socket, args[0], begin);
      }
    } catch (e) {
      result = apiResponse(begin, { error: `internal error: ${e && e.message}` });
    }
    // A handler may return [response, follow-up] when something must go out after the
    // acknowledgement, or { later } when the acknowledgement must not hold back the next request.
    if (result && result.later) {
      result.later.then(
        (response) => ack && ack(response),
        (e) => ack && ack(apiResponse(begin, { error: `internal error: ${e && e.message}` })),
      );
      return;
    }
    let after = null;
    if (Array.isArray(result)) [result, after] = result;
    if (result.err) log(`error ${nsp.name} ${socket.id} ${event}: ${result.err.message}`);
    if (ack) ack(result);
    if (after) await after();
  }

  nsp.on('connection', (socket) => {
    log(`connect ${nsp.name} ${socket.id} ${socket.handshake.address}`);
    // One socket's requests run in arrival order, so an "update" sent after
    // another is never relayed before it, whatever the adapter's latency.
    let queue = Promise.resolve();
    socket.onAny((event, ...args) => {
      queue = queue
        .then(() => handle(socket, event, args))
        .catch((e) => log(`error ${nsp.name} ${socket.id} ${event}: ${e && e.message}`));
    });
  });
  return nsp;
}

// Keeps a Redis password out of the log.
function withoutPassword(url) {
  try {
    const u = new URL(url);
    if (u.password) u.password = '***';
    return u.toString();
  } catch {
    return '(unparsable REDIS_URL)';
  }
}

async function createRedisAdapter(url, log) {
  // Loaded only here, so a venue without Redis needs neither package at run time.
  const { createClient } = require('redis');
  const { createAdapter } = require('@socket.io/redis-adapter');
  let started = false;
  // At start an unreachable Redis is a configuration error: give up after a few
  // tries. Once running, keep retrying so a Redis restart does not end the relay.
  const reconnectStrategy = (retries, cause) =>
    !started && retries >= 4 ? new Error(`cannot reach Redis at ${withoutPassword(url)}: ${cause && cause.message}`) : Math.min(100 * 2 ** retries, 3000);
  const pub = createClient({ url, socket: { reconnectStrategy } });
  const sub = pub.duplicate();
  for (const c of [pub, sub]) c.on('error', (e) => log(`error redis: ${e && e.message}`));
  const connecting = await Promise.allSettled([pub.connect(), sub.connect()]);
  const failed = connecting.find((r) => r.status === 'rejected');
  if (failed) {
    await Promise.allSettled([pub.disconnect(), sub.disconnect()]);
    throw failed.reason;
  }
  started = true;
  return {
    adapter: createAdapter(pub, sub, { requestsTimeout: CLUSTER_ANSWER_MS }),
    close: async () => {
      await Promise.allSettled([pub.quit(), sub.quit()]);
    },
  };
}

async function createServer(options = {}) {
  const port = options.port ?? DEFAULTS.port;
  const host = options.host ?? DEFAULTS.host;
  const namespaces = parseNamespaces(options.namespaces ?? DEFAULTS.namespaces);
  const sink = options.log ?? ((line) => console.log(line));
  // Client-chosen names end up in log lines: keep each entry on one line.
  const log = (line) => sink(String(line).replace(/[\x00-\x1f\x7f]/g, '?'));

  const redis = options.redisUrl ? await createRedisAdapter(options.redisUrl, log) : null;
  // Plain HTTP requests get the event documents (lib/events.js); Socket.IO takes its own path.
  const httpServer = http.createServer(createEventRoutes({ eventsDir: options.eventsDir, namespaces, log }));
  const ioOptions = {
    // Devices bring their own client; nothing is served but the socket and the event documents.
    serveClient: false,
    // A message is refused above 64 KiB; a frame beyond that plus room for the packet framing
    // (event name, acknowledgement id) closes the connection before it is buffered.
    maxHttpBufferSize: MAX_MESSAGE_BYTES + 4096,
  };
  if (redis) ioOptions.adapter = redis.adapter;
  // Heartbeat in ms; socket.io's defaults (25000 / 20000) unless given. Tests shorten them.
  if (options.pingInterval !== undefined) ioOptions.pingInterval = options.pingInterval;
  if (options.pingTimeout !== undefined) ioOptions.pingTimeout = options.pingTimeout;
  const io = new Server(httpServer, ioOptions);
  const stats = options.stats ? createStats() : null;
  if (stats) io.engine.on('connection', (conn) => stats.watch(conn));

  // Only the configured namespaces exist; the always-present main one is refused too.
  io.of('/').use((socket, next) => next(new Error('Invalid namespace')));
  for (const name of namespaces) serveNamespace(io, name, log);

  try {
    await new Promise((resolve, reject) => {
      httpServer.once('error', reject);
      httpServer.listen(port, host, () => {
        httpServer.off('error', reject);
        resolve();
      });
    });
  } catch (e) {
    io.close();
    if (redis) await redis.close();
    throw e;
  }
  const boundPort = httpServer.address().port;
  const url = `http://${urlHost(host)}:${boundPort}`;
  log(`listening on ${url}`);

  let closing = null;
  return {
    port: boundPort,
    host,
    url,
    namespaces,
    io,
    // Packet counts since start when created with `stats`, else null.
    stats: () => (stats ? stats.snapshot() : null),
    close() {
      closing ??= (async () => {
        await new Promise((resolve) => {
          io.close(() => resolve());
          httpServer.closeAllConnections?.();
        });
        if (redis) await redis.close();
      })();
      return closing;
    },
  };
}

function optionsFromEnv(env) {
  const port = env.PORT === undefined || env.PORT === '' ? DEFAULTS.port : Number(env.PORT);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`PORT must be an integer from 0 to 65535, got "${env.PORT}"`);
  }
  const ms = (name) => {
    if (env[name] === undefined || env[name] === '') return undefined;
    const value = Number(env[name]);
    if (!Number.isInteger(value) || value < 1 || value > 2147483647) {
      throw new Error(`${name} must be a positive integer (milliseconds), got "${env[name]}"`);
    }
    return value;
  };
  return {
    port,
    host: env.HOST || DEFAULTS.host,
    pingInterval: ms('PING_INTERVAL'),
    pingTimeout: ms('PING_TIMEOUT'),
    namespaces: env.NAMESPACES ? parseNamespaces(env.NAMESPACES) : DEFAULTS.namespaces,
    redisUrl: env.REDIS_URL || undefined,
    eventsDir: env.EVENTS_DIR || undefined,
    stats: Boolean(env.CUEWISE_STATS) && env.CUEWISE_STATS !== '0',
  };
}

async function main() {
  let server;
  try {
    server = await createServer(optionsFromEnv(process.env));
  } catch (e) {
    console.error(`error starting: ${e && e.message}`);
    process.exit(1);
  }
  const stop = () => {
    // A stuck close must not keep the venue's process alive.
    setTimeout(() => process.exit(1), 5000).unref();
    server.close().then(
      () => process.exit(0),
      () => process.exit(1),
    );
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
  // Load measurements ask for the packet counts with SIGUSR2 (left at its default otherwise).
  if (server.stats()) process.on('SIGUSR2', () => console.log(`stats ${JSON.stringify(server.stats())}`));
}

if (require.main === module) main();

module.exports = { createServer, optionsFromEnv, parseNamespaces, API_VERSION };
