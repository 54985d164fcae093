#!/usr/bin/env node
'use strict';

// Venue relay server: devices of one room meet here and stay in step. This file wires the parts
// in lib/ together and is the command-line entry point.

const http = require('node:http');
const { Server } = require('socket.io');
const { MAX_MESSAGE_BYTES } = require('./lib/validate');
const { DEFAULTS, parseNamespaces, urlHost, optionsFromEnv } = require('./lib/config');
const { API_VERSION } = require('./lib/reply');
const { createRedisAdapter } = require('./lib/cluster');
const { serveNamespace } = require('./lib/relay');
const { createEventRoutes, DEFAULT_EVENTS_DIR } = require('./lib/events');
const { createViewRoutes } = require('./lib/view');
const { createStats } = require('./lib/stats');
const { createRoomsState } = require('./lib/rooms-state');
const { createCommands, createRateLimiter } = require('./lib/commands');
const { createApiRoutes } = require('./lib/api');
const { createOscServer, LOOPBACK } = require('./lib/osc');

const HTTP_TIMEOUTS = Object.freeze({ headersMs: 5000, requestMs: 10000 });
// One machine may run many devices (a load test, a wall of screens); a few hundred are plenty,
// and no one address can take the whole open-files limit.
const MAX_CONNECTIONS_PER_ADDRESS = 256;

// Closes a connection at once when its address already holds `max` open ones.
function limitConnectionsPerAddress(httpServer, max, log) {
  const open = new Map();
  let refusedSince = 0;
  httpServer.on('connection', (socket) => {
    const address = socket.remoteAddress || '';
    const count = open.get(address) || 0;
    if (count >= max) {
      if (Date.now() - refusedSince >= 1000) {
        log(`connection limit: ${address} holds ${max} connections; refusing more`);
        refusedSince = Date.now();
      }
      socket.destroy();
      return;
    }
    open.set(address, count + 1);
    socket.once('close', () => {
      const left = (open.get(address) || 1) - 1;
      if (left === 0) open.delete(address);
      else open.set(address, left);
    });
  });
}

async function createServer(options = {}) {
  const port = options.port ?? DEFAULTS.port;
  const host = options.host ?? DEFAULTS.host;
  const namespaces = parseNamespaces(options.namespaces ?? DEFAULTS.namespaces);
  const sink = options.log ?? ((line) => console.log(line));
  // Client-chosen names end up in log lines: keep each entry on one line.
  const log = (line) => sink(String(line).replace(/[\x00-\x1f\x7f]/g, '?'));

  const redis = options.redisUrl ? await createRedisAdapter(options.redisUrl, log) : null;
  // Plain HTTP requests get the show-control API (lib/api.js), the browser display (lib/view.js)
  // or the event documents (lib/events.js); Socket.IO takes its own path.
  const eventRoutes = createEventRoutes({ eventsDir: options.eventsDir, namespaces, log });
  let io = null;
  let apiRoutes = null;
  const viewRoutes = createViewRoutes({ eventsDir: options.eventsDir ?? DEFAULT_EVENTS_DIR, namespaces, getIo: () => io });
  const timeouts = { ...HTTP_TIMEOUTS, ...(options.httpTimeouts || {}) };
  const httpServer = http.createServer(
    {
      // Half-open requests hold a file descriptor each: they go within seconds, checked every
      // second (Node's default check runs every 30 s).
      headersTimeout: timeouts.headersMs,
      requestTimeout: timeouts.requestMs,
      connectionsCheckingInterval: Math.min(1000, timeouts.headersMs),
    },
    async (req, res) => {
      try {
        if (apiRoutes && (await apiRoutes.handle(req, res))) return;
      } catch (e) {
        log(`error api ${e && e.message}`);
        if (!res.headersSent) res.writeHead(500).end();
        return;
      }
      if (!viewRoutes(req, res)) eventRoutes(req, res);
    },
  );
  limitConnectionsPerAddress(httpServer, options.maxConnectionsPerAddress ?? MAX_CONNECTIONS_PER_ADDRESS, log);
  const ioOptions = {
    // Devices bring their own client; the browser display gets it under /view/_/ (lib/view.js).
    serveClient: false,
    // A message is refused above 64 KiB; a frame beyond that plus room for the packet framing
    // (event name, acknowledgement id) closes the connection before it is buffered.
    maxHttpBufferSize: MAX_MESSAGE_BYTES + 4096,
  };
  if (redis) ioOptions.adapter = redis.adapter;
  // Heartbeat in ms; socket.io's defaults (25000 / 20000) unless given. Tests shorten them.
  if (options.pingInterval !== undefined) ioOptions.pingInterval = options.pingInterval;
  if (options.pingTimeout !== undefined) ioOptions.pingTimeout = options.pingTimeout;
  io = new Server(httpServer, ioOptions);
  const stats = options.stats ? createStats() : null;
  if (stats) io.engine.on('connection', (conn) => stats.watch(conn));

  // Only the configured namespaces exist; the always-present main one is refused too.
  io.of('/').use((socket, next) => next(new Error('Invalid namespace')));
  // Show control: the rooms' last relayed state, commands for their consoles, HTTP and OSC.
  const state = createRoomsState();
  const commands = createCommands({ io, namespaces, state, log, timeoutMs: options.commandTimeoutMs });
  for (const name of namespaces) {
    serveNamespace(io, name, log, {
      eventRate: options.eventRate,
      relayed: (msg) => state.relayed(name, msg),
      commandDone: (socket, msg) => commands.commandDone(name, socket, msg),
    });
  }
  const apiKey = options.apiKey || null;
  const allowCommand = createRateLimiter({ limit: options.commandsPerSecond ?? 20 });
  apiRoutes = createApiRoutes({ commands, apiKey, allowCommand });
  let osc = null;
  const closeShowControl = async () => {
    apiRoutes.close();
    commands.close();
    if (osc) await osc.close();
  };

  // Without a key anyone on the network may send OSC; with one, only the listed addresses. A
  // taken UDP port leaves the relay running: the rooms matter more than the remote control. Bound
  // before the listening line, which tells the caller that the server is fully up.
  let oscError = null;
  if (options.oscPort !== undefined && options.oscPort !== null) {
    try {
      osc = await createOscServer({
        port: options.oscPort,
        host,
        commands,
        allowCommand,
        allowFrom: apiKey ? (options.oscAllow ?? LOOPBACK) : null,
        log,
      });
    } catch (e) {
      oscError = `error osc: cannot listen on UDP port ${options.oscPort}: ${e && e.message}; OSC is off`;
    }
  }
  try {
    await new Promise((resolve, reject) => {
      httpServer.once('error', reject);
      httpServer.listen(port, host, () => {
        httpServer.off('error', reject);
        resolve();
      });
    });
  } catch (e) {
    await closeShowControl();
    io.close();
    if (redis) await redis.close();
    throw e;
  }
  const boundPort = httpServer.address().port;
  const url = `http://${urlHost(host)}:${boundPort}`;
  log(`listening on ${url}`);
  if (osc) log(`osc listening on udp://${urlHost(host)}:${osc.port}`);
  else if (oscError) log(oscError);

  let closing = null;
  return {
    port: boundPort,
    host,
    url,
    namespaces,
    io,
    // The OSC port (null when off) and its packet counters.
    oscPort: osc ? osc.port : null,
    oscCounters: () => (osc ? osc.counters() : null),
    // Packet counts since start when created with `stats`, else null.
    stats: () => (stats ? stats.snapshot() : null),
    close() {
      closing ??= (async () => {
        await closeShowControl();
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
