'use strict';

// Show-control commands for a room, whichever way they arrive (HTTP, OSC): checked here, carried
// out by the room's consoles ("<namespace>:command", answered by "<namespace>:command:done"), and
// the room's state fed back to watchers.

const crypto = require('node:crypto');
const { consolesOf } = require('./relay');
const { messageTextError, isColor, trim } = require('./messages');

// The four digits hold at most 99:59 minus what the first digit cannot show: 9 tens of minutes.
const MAX_SECONDS = 9 * 600 + 9 * 60 + 59;
const COMMAND_TIMEOUT_MS = 2000;

const COMMANDS = Object.freeze({
  start: null,
  pause: null,
  toggle: null,
  reset: null,
  blink: null,
  unblink: null,
  sync: null,
  set: { name: 'seconds', min: 0, max: MAX_SECONDS },
  add: { name: 'seconds', min: -MAX_SECONDS, max: MAX_SECONDS },
  preset: { name: 'index', min: 0, max: 9999 },
  // The speaker message: a text and an optional colour; "on" 1 or 0 for focus and blackout.
  message: { names: ['text', 'color'], kind: 'message' },
  'message/hide': null,
  focus: { name: 'on', kind: 'flag' },
  blackout: { name: 'on', kind: 'flag' },
  // A wall-clock time the console counts to: today's, or tomorrow's once past.
  until: { name: 'time', clockTime: true },
});

// The names of a command's arguments, in the order OSC sends them after the room.
const argumentNames = (command) => {
  const argument = COMMANDS[command];
  return argument ? argument.names ?? [argument.name] : [];
};

// HH:MM (or H:MM), 24 hours.
const CLOCK_TIME = /^\s*([01]?\d|2[0-3]):([0-5]\d)\s*$/;

class CommandError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const NUMBER = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)\s*$/;

// A whole number from a query text, an OSC int or float, or a numeric OSC string; fractions are
// rounded to the nearest second. Null when it is none.
function wholeNumber(value) {
  let n = null;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string' && NUMBER.test(value)) n = Number(value);
  if (n === null || !Number.isFinite(n)) return null;
  return Math.round(n);
}

// The command's arguments from raw values ({seconds: "60"}); throws CommandError.
function parseCommand(command, raw = {}) {
  if (typeof command !== 'string' || !Object.hasOwn(COMMANDS, command)) {
    throw new CommandError(404, `unknown command "${String(command).slice(0, 100)}"`);
  }
  const argument = COMMANDS[command];
  if (!argument) return {};
  if (argument.kind === 'message') return messageArgs(raw);
  if (argument.kind === 'flag') return flagArg(argument.name, raw[argument.name]);
  const given = raw[argument.name];
  if (given === undefined || given === null || given === '') throw new CommandError(400, `"${argument.name}" is required`);
  if (argument.clockTime) {
    const match = typeof given === 'string' ? CLOCK_TIME.exec(given) : null;
    if (!match) throw new CommandError(400, `"${argument.name}" must be a time of day as HH:MM`);
    return { [argument.name]: `${match[1].padStart(2, '0')}:${match[2]}` };
  }
  const n = wholeNumber(given);
  if (n === null) throw new CommandError(400, `"${argument.name}" must be a number`);
  if (n < argument.min || n > argument.max) {
    throw new CommandError(400, `"${argument.name}" must be from ${argument.min} to ${argument.max}`);
  }
  return { [argument.name]: n };
}

// "text" (required, at most 280 characters once trimmed, no control characters) and "color"
// (optional: white, yellow, red, green or #RRGGBB).
function messageArgs(raw) {
  const { text, color } = raw;
  if (text === undefined || text === null || (typeof text === 'string' && trim(text) === '')) {
    throw new CommandError(400, '"text" is required');
  }
  if (typeof text !== 'string') throw new CommandError(400, '"text" must be a text');
  const error = messageTextError(text);
  if (error) throw new CommandError(400, error);
  const args = { text: trim(text) };
  if (color !== undefined && color !== null && color !== '') {
    if (typeof color !== 'string' || !isColor(color)) {
      throw new CommandError(400, '"color" must be white, yellow, red, green or #RRGGBB');
    }
    args.color = color;
  }
  return args;
}

// 1 or 0 (as a number or a text), true or false.
function flagArg(name, given) {
  if (given === undefined || given === null || given === '') throw new CommandError(400, `"${name}" is required`);
  let n = NaN;
  if (typeof given === 'boolean') n = Number(given);
  else if (typeof given === 'number') n = given;
  else if (typeof given === 'string' && /^\s*[01]\s*$/.test(given)) n = Number(given);
  if (n !== 0 && n !== 1) throw new CommandError(400, `"${name}" must be 1 or 0`);
  return { [name]: n === 1 };
}

// At most `limit` commands per client address in each window.
function createRateLimiter({ limit = 20, windowMs = 1000, now = () => Date.now() } = {}) {
  const windows = new Map();
  return function allow(address) {
    const at = now();
    let w = windows.get(address);
    if (!w || at - w.start >= windowMs) {
      // Forget quiet clients so the table stays as small as the set of busy ones.
      if (windows.size > 10000) for (const [a, old] of windows) if (at - old.start >= windowMs) windows.delete(a);
      w = { start: at, count: 0 };
      windows.set(address, w);
    }
    w.count += 1;
    return w.count <= limit;
  };
}

// Addresses as the client sent from: an IPv4 client of a dual-stack socket without its prefix.
const plainAddress = (address) => String(address || '').replace(/^::ffff:(?=\d+\.)/, '');

function createCommands({ io, namespaces, state, log = () => {}, timeoutMs = COMMAND_TIMEOUT_MS }) {
  const pending = new Map();

  const isDeviceRoom = (nsp, room) => !room.startsWith('\u0000') && !nsp.sockets.has(room);

  // The namespace holding the room: where devices are in it, else where it was last seen.
  function locate(room) {
    if (typeof room !== 'string' || room === '' || room.startsWith('\u0000')) return null;
    for (const ns of namespaces) {
      const nsp = io.of(`/${ns}`);
      const members = nsp.adapter.rooms.get(room);
      if (members && members.size > 0 && isDeviceRoom(nsp, room)) return ns;
    }
    return namespaces.find((ns) => state.has(ns, room)) ?? null;
  }

  function counts(ns, room) {
    const rooms = io.of(`/${ns}`).adapter.rooms;
    const members = rooms.get(room)?.size ?? 0;
    const consoles = rooms.get(consolesOf(room))?.size ?? 0;
    return { consoles, displays: members - consoles };
  }

  function view(room) {
    const ns = locate(room);
    return ns === null ? null : state.view(ns, room, counts(ns, room));
  }

  function list() {
    const seen = new Set();
    const out = [];
    const add = (ns, room) => {
      if (seen.has(room)) return;
      seen.add(room);
      out.push(state.view(ns, room, counts(ns, room)));
    };
    for (const ns of namespaces) {
      const nsp = io.of(`/${ns}`);
      for (const room of nsp.adapter.rooms.keys()) if (isDeviceRoom(nsp, room)) add(ns, room);
    }
    for (const [ns, room] of state.rooms()) if (namespaces.includes(ns)) add(ns, room);
    return out;
  }

  // Runs a command; resolves with { status, body } and never rejects. Nothing goes to the room
  // unless every check passed.
  async function run(room, command, raw) {
    let args;
    try {
      args = parseCommand(command, raw);
    } catch (e) {
      return { status: e.status, body: { ok: false, error: e.message } };
    }
    const ns = locate(room);
    if (ns === null) return { status: 404, body: { ok: false, error: `unknown room "${String(room).slice(0, 100)}"` } };
    if (counts(ns, room).consoles === 0) return { status: 409, body: { ok: false, error: 'no console in room' } };
    const id = crypto.randomUUID();
    const done = new Promise((resolve) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        resolve(null);
      }, timeoutMs);
      pending.set(id, { ns, room, resolve, timer });
    });
    io.of(`/${ns}`).to(consolesOf(room)).emit(`${ns}:command`, { id, command, args });
    log(`command ${ns} ${JSON.stringify(room)} ${command} ${JSON.stringify(args)}`);
    const answer = await done;
    if (!answer) return { status: 504, body: { ok: false, error: 'no console answered' } };
    if (!answer.ok) return { status: 409, body: { ok: false, error: answer.error || 'refused by the console' } };
    return { status: 200, body: { ok: true, state: view(room) } };
  }

  // A console's "<namespace>:command:done"; returns an error text for a malformed one. Only a
  // console of the command's room can answer it; later answers (other consoles) are dropped.
  function commandDone(ns, socket, msg) {
    if (typeof msg.id !== 'string' || typeof msg.ok !== 'boolean') return '"id" must be a text and "ok" a boolean';
    if (msg.error !== undefined && msg.error !== null && typeof msg.error !== 'string') return '"error" must be a text or null';
    const entry = pending.get(msg.id);
    if (!entry || entry.ns !== ns || !socket.rooms.has(consolesOf(entry.room))) return null;
    pending.delete(msg.id);
    clearTimeout(entry.timer);
    entry.resolve({ ok: msg.ok, error: msg.error ? msg.error.slice(0, 500) : null });
    return null;
  }

  // Calls send(view) on every change of the room and once a second while it runs; returns the
  // function that ends the subscription.
  const watchers = new Set();
  let ticker = null;
  state.onChange((ns, room) => {
    for (const w of watchers) if (w.room === room) w.push();
  });
  function watch(room, send) {
    const w = {
      room,
      push() {
        const v = view(room);
        if (v) send(v);
      },
    };
    watchers.add(w);
    if (!ticker) {
      ticker = setInterval(() => {
        for (const x of watchers) {
          const ns = locate(x.room);
          if (ns !== null && state.isRunning(ns, x.room)) x.push();
        }
      }, 1000);
      ticker.unref();
    }
    return () => {
      watchers.delete(w);
      if (watchers.size === 0 && ticker) {
        clearInterval(ticker);
        ticker = null;
      }
    };
  }

  function close() {
    if (ticker) clearInterval(ticker);
    ticker = null;
    watchers.clear();
    for (const [id, entry] of pending) {
      clearTimeout(entry.timer);
      entry.resolve(null);
      pending.delete(id);
    }
  }

  return { run, view, list, watch, commandDone, close };
}

module.exports = {
  COMMANDS,
  argumentNames,
  MAX_SECONDS,
  CommandError,
  parseCommand,
  wholeNumber,
  createRateLimiter,
  createCommands,
  plainAddress,
};
