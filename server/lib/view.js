'use strict';

// The browser display: any screen with a browser joins a room as a display.
//
//   GET /view/                 -> index of the rooms this server knows, a link and a QR code each
//   GET /view/<room>           -> the display page (room percent-encoded; ?view=speaker for the
//                                 speaker layout)
//   GET /view/_/<asset>        -> the page's script, style sheet and the Socket.IO client
//
// The page is static: it reads its room from its own address and writes it only as text, so a
// room name is never markup here.

const fs = require('node:fs');
const path = require('node:path');
const qrcode = require('qrcode-generator');
const { baseUrl } = require('./events');

const PREFIX = '/view/';
const PUBLIC_DIR = path.join(__dirname, '..', 'public');
const MAX_ROOM_CHARS = 256;
const MAX_SESSIONS_BYTES = 4 * 1024 * 1024;

// A fixed table: no part of a request path ever names a file.
const ASSETS = {
  'display.js': { file: path.join(PUBLIC_DIR, 'display.js'), type: 'text/javascript; charset=utf-8' },
  'health.js': { file: path.join(PUBLIC_DIR, 'health.js'), type: 'text/javascript; charset=utf-8' },
  'display.css': { file: path.join(PUBLIC_DIR, 'display.css'), type: 'text/css; charset=utf-8' },
  'message.js': { file: path.join(PUBLIC_DIR, 'message.js'), type: 'text/javascript; charset=utf-8' },
  'index.css': { file: path.join(PUBLIC_DIR, 'index.css'), type: 'text/css; charset=utf-8' },
  'socket.io.min.js': {
    file: path.join(path.dirname(require.resolve('socket.io-client/package.json')), 'dist', 'socket.io.min.js'),
    type: 'text/javascript; charset=utf-8',
  },
};

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// A room as devices name it: any text but the server's own names (leading NUL), control
// characters, path separators and dot segments, whatever their encoding.
function validRoom(room) {
  return room !== '' && room.length <= MAX_ROOM_CHARS && !/^\.{1,2}$/.test(room) && !/[\x00-\x1f\x7f/\\]/.test(room);
}

// The route of a request path under /view/, or null. Decoded once, one segment per room, so an
// encoded separator stays part of the room's name and never reaches anything but the page.
function parseViewRoute(pathname) {
  if (pathname === '/view') return { kind: 'redirect' };
  if (!pathname.startsWith(PREFIX)) return null;
  const rest = pathname.slice(PREFIX.length);
  if (rest === '') return { kind: 'index' };
  const segments = rest.split('/');
  let decoded;
  try {
    decoded = segments.map((s) => decodeURIComponent(s));
  } catch {
    return { kind: 'refused' };
  }
  if (segments.length === 2 && segments[0] === '_') {
    return Object.hasOwn(ASSETS, segments[1]) ? { kind: 'asset', name: segments[1] } : { kind: 'refused' };
  }
  if (decoded.length !== 1 || !validRoom(decoded[0])) return { kind: 'refused' };
  return { kind: 'display', room: decoded[0] };
}

// Rooms named by the event documents: the venues of every event's sessions.
function documentRooms(eventsDir) {
  const rooms = new Set();
  let ids = [];
  try {
    ids = fs.readdirSync(eventsDir, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name);
  } catch {
    return rooms;
  }
  for (const id of ids) {
    try {
      const file = path.join(eventsDir, id, 'sessions.json');
      if (fs.statSync(file).size > MAX_SESSIONS_BYTES) continue;
      const sessions = JSON.parse(fs.readFileSync(file, 'utf8'));
      if (!Array.isArray(sessions)) continue;
      for (const s of sessions) {
        if (s && typeof s.venue === 'string' && validRoom(s.venue)) rooms.add(s.venue);
      }
    } catch {
      // An event without sessions names no rooms.
    }
  }
  return rooms;
}

// Rooms with members right now on this server (a socket's own room and the consoles' companion
// rooms are not rooms a device named).
function liveRooms(io, namespaces) {
  const rooms = new Set();
  if (!io) return rooms;
  for (const name of namespaces) {
    const nsp = io.of(`/${name}`);
    for (const [room, members] of nsp.adapter.rooms) {
      if (!members.has(room) && validRoom(room)) rooms.add(room);
    }
  }
  return rooms;
}

function qrSvg(text) {
  const qr = qrcode(0, 'L');
  qr.addData(text, 'Byte');
  qr.make();
  // A quiet zone of four modules around the symbol, as scanners expect.
  return qr.createSvgTag({ cellSize: 4, margin: 16, scalable: true });
}

function pageTemplate(name) {
  return fs.readFileSync(path.join(PUBLIC_DIR, name), 'utf8');
}

function createViewRoutes({ eventsDir, namespaces, getIo = () => null }) {
  const namespace = namespaces[0];
  const displayPage = pageTemplate('display.html').replace('{{NAMESPACE}}', escapeHtml(namespace));
  const assetCache = new Map();

  function send(res, status, type, body, head, extra = {}) {
    res.writeHead(status, {
      'Content-Type': type,
      'Content-Length': Buffer.byteLength(body),
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      ...extra,
    });
    res.end(head ? undefined : body);
  }

  // The pages run only their own files: a room name that slipped into markup could not run.
  const pageHeaders = {
    'Content-Security-Policy':
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self' ws: wss:; base-uri 'none'; form-action 'none'",
    'Referrer-Policy': 'no-referrer',
  };

  function indexPage(req) {
    const base = baseUrl(req);
    const rooms = [...new Set([...documentRooms(eventsDir), ...liveRooms(getIo(), namespaces)])].sort((a, b) =>
      a.localeCompare(b),
    );
    const items = rooms
      .map((room) => {
        const url = `${base}${PREFIX}${encodeURIComponent(room)}`;
        return (
          `<li><a href="${escapeHtml(url)}">${escapeHtml(room)}</a>` +
          `<a class="speaker" href="${escapeHtml(url)}?view=speaker">speaker layout</a>` +
          `<span class="qr">${qrSvg(url)}</span></li>`
        );
      })
      .join('\n');
    return pageTemplate('index.html').replace(
      '{{ROOMS}}',
      items || '<li class="none">No rooms yet: add event documents or start a console.</li>',
    );
  }

  // Handles the request when it is under /view/ and returns true; false leaves it to the others.
  return function viewRoutes(req, res) {
    // The path as sent, before any normalisation: a dot segment under /view/ is refused rather
    // than resolved to some other route.
    const raw = String(req.url || '').split(/[?#]/)[0];
    const route = parseViewRoute(raw);
    if (!route) return false;
    const head = req.method === 'HEAD';
    if (req.method !== 'GET' && !head) {
      send(res, 405, 'text/plain; charset=utf-8', 'Only GET is allowed', head);
      return true;
    }
    switch (route.kind) {
      case 'redirect':
        res.writeHead(301, { Location: PREFIX, 'Content-Length': 0 });
        res.end();
        break;
      case 'index':
        send(res, 200, 'text/html; charset=utf-8', indexPage(req), head, pageHeaders);
        break;
      case 'display':
        send(res, 200, 'text/html; charset=utf-8', displayPage, head, pageHeaders);
        break;
      case 'asset': {
        const asset = ASSETS[route.name];
        if (!assetCache.has(route.name)) assetCache.set(route.name, fs.readFileSync(asset.file));
        send(res, 200, asset.type, assetCache.get(route.name), head);
        break;
      }
      default:
        send(res, 404, 'text/plain; charset=utf-8', 'Not found', head);
    }
    return true;
  };
}

module.exports = { createViewRoutes, parseViewRoute, validRoom, escapeHtml };
