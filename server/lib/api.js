'use strict';

// Show control over HTTP on the server's own port (README.md, "Show control"):
//
//   GET  /api/v1/rooms                        -> {"rooms": [state, ...]}
//   GET  /api/v1/rooms/<room>                 -> the room's state
//   GET  /api/v1/rooms/<room>/events          -> Server-Sent Events: the state on every change
//                                                and once a second while running
//   GET or POST /api/v1/rooms/<room>/<command>[?seconds=N|?index=N|?time=HH:MM]
//
// Every route needs the key when one is set; commands are limited per client address.

const crypto = require('node:crypto');
const { plainAddress } = require('./commands');
const { sendJson } = require('./reply');

const PREFIX = '/api/v1/';
const MAX_EVENT_STREAMS = 1000;

// Equal-length digests, so the comparison takes the same time whatever the key given.
function sameKey(given, key) {
  if (typeof given !== 'string') return false;
  const a = crypto.createHash('sha256').update(given).digest();
  const b = crypto.createHash('sha256').update(key).digest();
  return crypto.timingSafeEqual(a, b);
}

function keyOf(req, url) {
  const auth = req.headers.authorization;
  if (typeof auth === 'string' && /^Bearer\s+/i.test(auth)) return auth.replace(/^Bearer\s+/i, '');
  if (typeof req.headers['x-api-key'] === 'string') return req.headers['x-api-key'];
  return url.searchParams.get('key');
}

// The route's parts after the prefix, each decoded once; null when one does not decode.
function segmentsOf(pathname) {
  try {
    return pathname.slice(PREFIX.length).split('/').map((s) => decodeURIComponent(s));
  } catch {
    return null;
  }
}

function createApiRoutes({ commands, apiKey = null, allowCommand = () => true }) {
  const streams = new Set();

  function eventStream(req, res, room) {
    if (streams.size >= MAX_EVENT_STREAMS) return sendJson(res, 503, { ok: false, error: 'too many event streams' });
    res.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-store',
      Connection: 'keep-alive',
      'X-Accel-Buffering': 'no',
    });
    const send = (v) => res.write(`data: ${JSON.stringify(v)}\n\n`);
    send(commands.view(room));
    const stop = commands.watch(room, send);
    // A comment now and then so proxies keep the stream open while the clock stands still.
    const keepAlive = setInterval(() => res.write(': keep-alive\n\n'), 15000);
    keepAlive.unref();
    const entry = { res, end: null };
    entry.end = () => {
      stop();
      clearInterval(keepAlive);
      streams.delete(entry);
    };
    streams.add(entry);
    req.on('close', entry.end);
  }

  // Handles the request when it is an API route; returns false for any other path.
  async function handle(req, res) {
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      return false;
    }
    if (!url.pathname.startsWith(PREFIX) && url.pathname !== PREFIX.slice(0, -1)) return false;
    const head = req.method === 'HEAD';
    if (apiKey && !sameKey(keyOf(req, url), apiKey)) {
      res.setHeader('WWW-Authenticate', 'Bearer');
      sendJson(res, 401, { ok: false, error: 'a valid key is required' }, head);
      return true;
    }
    const parts = segmentsOf(url.pathname);
    if (!parts || parts[0] !== 'rooms' || (parts.length >= 2 && parts[1] === '')) {
      sendJson(res, 404, { ok: false, error: 'Not found' }, head);
      return true;
    }
    const isRead = parts.length <= 2 || (parts.length === 3 && parts[2] === 'events');
    const allowed = isRead ? ['GET', 'HEAD'] : ['GET', 'POST'];
    if (!allowed.includes(req.method)) {
      res.setHeader('Allow', allowed.join(', '));
      sendJson(res, 405, { ok: false, error: `use ${allowed.join(' or ')}` }, head);
      return true;
    }
    if (parts.length === 1) {
      sendJson(res, 200, { rooms: commands.list() }, head);
      return true;
    }
    const room = parts[1];
    if (isRead) {
      const v = commands.view(room);
      if (!v) sendJson(res, 404, { ok: false, error: `unknown room "${room.slice(0, 100)}"` }, head);
      else if (parts.length === 2 || head) sendJson(res, 200, v, head);
      else eventStream(req, res, room);
      return true;
    }
    // A body is not read: the arguments travel in the query, for POST too.
    req.resume();
    if (!allowCommand(plainAddress(req.socket.remoteAddress))) {
      sendJson(res, 429, { ok: false, error: 'too many commands' });
      return true;
    }
    const { status, body } = await commands.run(room, parts.slice(2).join('/'), Object.fromEntries(url.searchParams));
    sendJson(res, status, body);
    return true;
  }

  function close() {
    for (const s of [...streams]) {
      s.end();
      s.res.end();
    }
  }

  return { handle, close };
}

module.exports = { createApiRoutes, sameKey };
