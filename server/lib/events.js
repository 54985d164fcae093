'use strict';

// Event documents for the set-up of a venue's devices without internet. EVENTS_DIR holds one
// folder per Event ID; see README.md for the format. Served over HTTP on the relay's own port:
//
//   GET /events/<id>.json                          -> {"url": <configuration address>}
//   GET /events/<id>/config                        -> the event's configuration document
//   GET /events/<id>/presenter                     -> envelope holding the one presenter
//   GET /events/<id>/sessions?eventShortCode=<c>   -> envelope of that event's sessions
//
// Addresses in the documents point back at this server, built from the request's Host header so
// that they work from every machine of the venue.

const fs = require('node:fs/promises');
const path = require('node:path');
const { DEFAULT_NAMESPACE, urlHost } = require('./config');
const { reply, sendJson } = require('./reply');
const { checkJsonTree } = require('./validate');

const DEFAULT_EVENTS_DIR = path.join(__dirname, '..', 'events');
const PREFIX = '/events/';

// Event IDs are one path segment of plain characters: nothing can climb out of EVENTS_DIR.
const EVENT_ID = /^[A-Za-z0-9_-]{1,128}$/;
// A host name, an IPv4 address or a bracketed IPv6 address, with an optional port.
const HOST = /^(?:\[[0-9A-Fa-f:.]{2,45}\]|[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?)(?::(\d{1,5}))?$/;
// A conference's sessions take some hundred kilobytes; parsing is done on the event loop that
// relays every room, so a document is read at most this large, and parsed once per change.
const MAX_FILE_BYTES = 1024 * 1024;
const MAX_CACHED_DOCS = 64;

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// The base address devices should use: the request's Host when it is a plain host[:port],
// otherwise the address the request arrived on.
function baseUrl(req) {
  const host = req.headers.host;
  if (typeof host === 'string') {
    const match = HOST.exec(host);
    if (match && (match[1] === undefined || Number(match[1]) <= 65535)) return `http://${host.toLowerCase()}`;
  }
  const local = String(req.socket.localAddress || '127.0.0.1').replace(/^::ffff:(?=\d+\.)/, '');
  return `http://${urlHost(local)}:${req.socket.localPort}`;
}

// The event's route from a request path, or null. Each segment is decoded once and checked, so
// encoded separators or dots never reach the file system.
function parseRoute(pathname) {
  if (!pathname.startsWith(PREFIX)) return null;
  const segments = pathname.slice(PREFIX.length).split('/');
  let decoded;
  try {
    decoded = segments.map((s) => decodeURIComponent(s));
  } catch {
    return null;
  }
  if (decoded.length === 1 && decoded[0].endsWith('.json')) {
    const id = decoded[0].slice(0, -'.json'.length);
    return EVENT_ID.test(id) ? { id, doc: 'eventId' } : null;
  }
  if (decoded.length === 2 && EVENT_ID.test(decoded[0]) && ['config', 'presenter', 'sessions'].includes(decoded[1])) {
    return { id: decoded[0], doc: decoded[1] };
  }
  return null;
}

function createEventRoutes({ eventsDir = DEFAULT_EVENTS_DIR, namespaces = [DEFAULT_NAMESPACE], log = () => {} } = {}) {
  const root = path.resolve(eventsDir);
  // Parsed documents by real path, kept while their modification time and size stand; the
  // promise is kept, so requests arriving together share one read.
  const cache = new Map();

  function parseDoc(real, id, file) {
    return fs.readFile(real, 'utf8').then((text) => {
      let value;
      try {
        value = JSON.parse(text);
      } catch (e) {
        log(`error event ${id}: ${file}: ${e && e.message}`);
        throw new HttpError(500, `event ${id}: ${file} is not valid JSON`);
      }
      // Answers are written out again by a recursive encoder: a damaged, deeply nested document
      // is refused here rather than overflowing the stack there.
      const treeError = checkJsonTree(value);
      if (treeError) {
        log(`error event ${id}: ${file}: ${treeError}`);
        throw new HttpError(500, `event ${id}: ${file} is not valid JSON`);
      }
      return value;
    });
  }

  // Reads <root>/<id>/<file> as JSON. The real path must stay inside the events folder, so a
  // symbolic link cannot lead out of it either.
  async function readDoc(id, file, required = true) {
    const unknown = new HttpError(404, `Unknown Event ID "${id}"`);
    let realRoot;
    let real;
    try {
      realRoot = await fs.realpath(root);
      real = await fs.realpath(path.join(root, id, file));
    } catch {
      if (!required) return undefined;
      throw unknown;
    }
    if (!real.startsWith(realRoot + path.sep)) throw unknown;
    const stat = await fs.stat(real);
    if (!stat.isFile() || stat.size > MAX_FILE_BYTES) throw new HttpError(500, `event ${id}: ${file} is not a readable document`);
    const cached = cache.get(real);
    if (cached && cached.mtimeMs === stat.mtimeMs && cached.size === stat.size) return cached.value;
    const value = parseDoc(real, id, file);
    cache.delete(real);
    if (cache.size >= MAX_CACHED_DOCS) cache.delete(cache.keys().next().value);
    cache.set(real, { mtimeMs: stat.mtimeMs, size: stat.size, value });
    // A failed read is tried again next time.
    value.catch(() => {
      if (cache.get(real)?.value === value) cache.delete(real);
    });
    return value;
  }

  function requireObject(value, id, file) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
      throw new HttpError(500, `event ${id}: ${file} must hold a JSON object`);
    }
    return value;
  }

  async function eventDocs(id, base) {
    const config = requireObject(await readDoc(id, 'config.json'), id, 'config.json');
    const nameSpace = namespaces.includes(config.nameSpace) ? config.nameSpace : namespaces[0];
    const eventBase = `${base}${PREFIX}${encodeURIComponent(id)}`;
    const socketUrl = `${base}/${nameSpace}`;
    return {
      config: { ...config, nameSpace, socketUrl, presenterUrl: `${eventBase}/presenter` },
      eventBase,
      socketUrl,
    };
  }

  const handlers = {
    async eventId(id, base) {
      const { eventBase } = await eventDocs(id, base);
      return { url: `${eventBase}/config` };
    },
    async config(id, base) {
      return (await eventDocs(id, base)).config;
    },
    async presenter(id, base) {
      const { eventBase, socketUrl } = await eventDocs(id, base);
      const presenter = requireObject(await readDoc(id, 'presenter.json'), id, 'presenter.json');
      const endpoint = { ...(presenter.endpoint || {}), sessionUrl: `${eventBase}/sessions`, socketUrl };
      return reply({ data: [{ ...presenter, endpoint }] });
    },
    async sessions(id, base, query) {
      await eventDocs(id, base);
      const code = query.get('eventShortCode');
      if (!code) throw new HttpError(400, 'eventShortCode is required');
      const presenter = requireObject(await readDoc(id, 'presenter.json'), id, 'presenter.json');
      const sessions = (await readDoc(id, 'sessions.json', false)) ?? [];
      if (!Array.isArray(sessions)) throw new HttpError(500, `event ${id}: sessions.json must hold a JSON array`);
      const list = sessions
        .filter((s) => s !== null && typeof s === 'object' && !Array.isArray(s))
        .map((s) => ({ eventShortCode: presenter.eventShortCode ?? null, ...s }))
        .filter((s) => s.eventShortCode === code);
      return reply({ data: list });
    },
  };

  const send = sendJson;

  // The request listener: event routes, and a JSON 404 for everything else on HTTP.
  return async function eventRoutes(req, res) {
    const head = req.method === 'HEAD';
    try {
      let url;
      try {
        url = new URL(req.url, 'http://localhost');
      } catch {
        throw new HttpError(404, 'Not found');
      }
      const route = parseRoute(url.pathname);
      if (!route) throw new HttpError(404, 'Not found');
      if (req.method !== 'GET' && !head) throw new HttpError(405, 'Only GET is allowed');
      send(res, 200, await handlers[route.doc](route.id, baseUrl(req), url.searchParams), head);
    } catch (e) {
      const status = e instanceof HttpError ? e.status : 500;
      if (!(e instanceof HttpError)) log(`error http ${e && e.message}`);
      if (!res.headersSent) send(res, status, { message: status === 500 && !(e instanceof HttpError) ? 'internal error' : e.message }, head);
      else res.destroy();
    }
  };
}

module.exports = { createEventRoutes, parseRoute, baseUrl, DEFAULT_EVENTS_DIR, MAX_FILE_BYTES };
