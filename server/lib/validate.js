'use strict';

// Checks on what devices send. Each check returns null when the value is
// acceptable, or the error text that goes back in the acknowledgement.

const MAX_MESSAGE_BYTES = 64 * 1024;
// Real messages nest about five levels; a cap keeps recursive encoders safe.
const MAX_DEPTH = 64;
// What the server keeps per socket: a device joins one room with a few fields of data.
const MAX_ROOMS_PER_SOCKET = 16;
const MAX_JOIN_DATA_BYTES = 4 * 1024;

// Names a Socket.IO peer treats as its own connection-state events; relaying
// under them would fake a connection change on the devices.
const RESERVED_EVENTS = new Set([
  'connect',
  'connect_error',
  'connect_timeout',
  'connecting',
  'disconnect',
  'disconnecting',
  'error',
  'newListener',
  'removeListener',
  'reconnect',
  'reconnect_attempt',
  'reconnect_error',
  'reconnect_failed',
  'reconnecting',
  'ping',
  'pong',
]);

function isPlainObject(v) {
  return Object.prototype.toString.call(v) === '[object Object]';
}

function isText(v) {
  return typeof v === 'string';
}

function isAbsent(v) {
  return v === undefined || v === null;
}

// Walks iteratively so that hostile nesting cannot exhaust the stack.
function checkJsonTree(root) {
  const stack = [[root, 1]];
  while (stack.length) {
    const [v, depth] = stack.pop();
    if (v === null || typeof v === 'string' || typeof v === 'boolean') continue;
    if (typeof v === 'number') continue;
    if (depth > MAX_DEPTH) return `message nests deeper than ${MAX_DEPTH} levels`;
    if (Array.isArray(v)) {
      for (const item of v) stack.push([item, depth + 1]);
    } else if (isPlainObject(v)) {
      for (const key of Object.keys(v)) stack.push([v[key], depth + 1]);
    } else {
      return 'message holds binary or non-JSON data';
    }
  }
  return null;
}

// The event's arguments without the acknowledgement callback.
function checkMessage(args) {
  if (args.length !== 1 || !isPlainObject(args[0])) {
    return 'message must be a single JSON object';
  }
  const treeError = checkJsonTree(args[0]);
  if (treeError) return treeError;
  if (Buffer.byteLength(JSON.stringify(args[0]), 'utf8') > MAX_MESSAGE_BYTES) {
    return `message exceeds ${MAX_MESSAGE_BYTES} bytes`;
  }
  return null;
}

function roomList(value, key) {
  if (!Array.isArray(value) || value.length === 0 || !value.every((r) => isText(r) && r !== '')) {
    return `"${key}" must be a non-empty list of non-empty texts`;
  }
  // The server names its own rooms (a room's consoles) with a leading NUL.
  if (value.some((r) => r.startsWith('\u0000'))) return `"${key}" may not name a room starting with NUL`;
  return null;
}

function sourceList(value) {
  // Absent and null read alike: an empty list of sources.
  if (isAbsent(value)) return null;
  if (!Array.isArray(value) || !value.every(isText)) return '"sources" must be a list of texts';
  return null;
}

function checkJoin(msg) {
  const error =
    roomList(msg.rooms, 'rooms') ||
    (isPlainObject(msg.data) ? null : '"data" must be a JSON object') ||
    sourceList(msg.sources);
  if (error) return error;
  if (new Set(msg.rooms).size > MAX_ROOMS_PER_SOCKET) {
    return `"rooms" holds more than ${MAX_ROOMS_PER_SOCKET} rooms`;
  }
  if (Buffer.byteLength(JSON.stringify(msg.data), 'utf8') > MAX_JOIN_DATA_BYTES) {
    return `"data" exceeds ${MAX_JOIN_DATA_BYTES} bytes`;
  }
  return null;
}

function checkMember(msg) {
  return roomList(msg.rooms, 'rooms') || sourceList(msg.sources);
}

// ownEvents: names this server emits or handles itself, which no device may fake.
function checkNotification(msg, ownEvents) {
  const listError = roomList(msg.destinations, 'destinations');
  if (listError) return listError;
  if (!isAbsent(msg.payload) && !isPlainObject(msg.payload)) {
    return '"payload" must be a JSON object or null';
  }
  if (!isText(msg.socketEvent) || msg.socketEvent === '') {
    return '"socketEvent" must be a non-empty text';
  }
  // Names of Object.prototype ("__proto__", "constructor", ...) would reach the listener
  // tables of JavaScript peers as inherited properties.
  if (
    RESERVED_EVENTS.has(msg.socketEvent) ||
    ownEvents.has(msg.socketEvent) ||
    msg.socketEvent in Object.prototype
  ) {
    return `"socketEvent" "${msg.socketEvent.slice(0, 100)}" is a reserved name`;
  }
  const sourcesError = sourceList(msg.sources);
  if (sourcesError) return sourcesError;
  if (!isAbsent(msg.tenantCode) && !isText(msg.tenantCode)) {
    return '"tenantCode" must be a text or null';
  }
  return null;
}

module.exports = {
  checkJsonTree,
  MAX_MESSAGE_BYTES,
  MAX_DEPTH,
  MAX_ROOMS_PER_SOCKET,
  MAX_JOIN_DATA_BYTES,
  RESERVED_EVENTS,
  checkMessage,
  checkJoin,
  checkMember,
  checkNotification,
};
