'use strict';

// The last timer state relayed to each room, as the show-control API reports it. The consoles own
// the state; this is only what they last told their room ("update" for the clock, "blink",
// "message").

const { messageView } = require('./messages');

const MAX_ROOMS = 10000;

const isInt = (v) => Number.isInteger(v);

// "MM:SS", with "-" in front in overrun.
function clockText(seconds) {
  const s = Math.abs(seconds);
  const mm = String(Math.floor(s / 60)).padStart(2, '0');
  const ss = String(s % 60).padStart(2, '0');
  return `${seconds < 0 ? '-' : ''}${mm}:${ss}`;
}

// The screen colour the devices show for a time left and a reminder time.
function phaseOf(current, reminder) {
  if (reminder < current) return 'green';
  if (current < 0) return 'red';
  return 'yellow';
}

function createRoomsState({ now = () => Date.now(), maxRooms = MAX_ROOMS } = {}) {
  // key: namespace + NUL + room (neither may hold a NUL at the start of a room name, see relay).
  const rooms = new Map();
  const listeners = new Set();
  const keyOf = (ns, room) => `${ns}\u0000${room}`;

  function entry(ns, room) {
    const key = keyOf(ns, room);
    let st = rooms.get(key);
    if (st) {
      // Most recently changed last, so the oldest is the first to go.
      rooms.delete(key);
    } else {
      st = { ns, room, currentTime: 0, reminderTime: -1, running: false, since: now(), blinking: false, message: null, updatedAt: null };
      if (rooms.size >= maxRooms) rooms.delete(rooms.keys().next().value);
    }
    rooms.set(key, st);
    return st;
  }

  // The clock as the devices run it: whole seconds elapsed since the state arrived.
  function currentOf(st, at = now()) {
    if (!st.running) return st.currentTime;
    return st.currentTime - Math.floor((at - st.since) / 1000);
  }

  function changed(ns, room) {
    for (const listener of listeners) {
      try {
        listener(ns, room);
      } catch {
        // A listener's fault must not reach the relay.
      }
    }
  }

  // A relayed notification of namespace `ns`; anything but a state or a blink is ignored.
  function relayed(ns, msg) {
    const event = typeof msg.socketEvent === 'string' ? msg.socketEvent.replace(`${ns}:`, '') : '';
    const p = msg.payload;
    if ((event !== 'update' && event !== 'blink' && event !== 'message') || p === null || typeof p !== 'object') return;
    const at = now();
    for (const room of new Set(msg.destinations)) {
      const st = entry(ns, room);
      if (event === 'update') {
        // Devices keep their time when a state carries none (a preset list alone) and stop,
        // since an absent "running" is not true; the record follows them.
        const current = isInt(p.currentTime) ? p.currentTime : currentOf(st, at);
        st.currentTime = current;
        if (isInt(p.reminderTime)) st.reminderTime = p.reminderTime;
        st.running = p.running === true;
        st.since = at;
        st.blinking = false;
      } else if (event === 'message') {
        // Relayed only once checked (lib/messages.js).
        st.message = messageView(p);
      } else if (isInt(p.blinking)) {
        st.blinking = p.blinking > 0;
      } else {
        continue;
      }
      st.updatedAt = at;
      changed(ns, room);
    }
  }

  // What the API answers for a room, counts given by the caller.
  function view(ns, room, counts = { consoles: 0, displays: 0 }) {
    const st = rooms.get(keyOf(ns, room));
    const current = st ? currentOf(st) : 0;
    const reminder = st ? st.reminderTime : -1;
    return {
      room,
      consoles: counts.consoles,
      displays: counts.displays,
      running: st ? st.running : false,
      currentTime: current,
      reminderTime: reminder,
      remaining: clockText(current),
      phase: phaseOf(current, reminder),
      blinking: st ? st.blinking : false,
      message: st ? st.message : null,
      updatedAt: st && st.updatedAt !== null ? new Date(st.updatedAt).toISOString() : null,
    };
  }

  return {
    relayed,
    view,
    has: (ns, room) => rooms.has(keyOf(ns, room)),
    isRunning: (ns, room) => Boolean(rooms.get(keyOf(ns, room))?.running),
    rooms: () => [...rooms.values()].map((st) => [st.ns, st.room]),
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

module.exports = { createRoomsState, clockText, phaseOf };
