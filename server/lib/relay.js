'use strict';

// The room protocol of one namespace: joins, member lists and the relay of notifications, each
// request answered in the reply envelope (lib/reply.js).

const { MAX_ROOMS_PER_SOCKET, checkMessage, checkJoin, checkMember, checkNotification } = require('./validate');
const { reply } = require('./reply');
const { clusterAnswer } = require('./cluster');
const { MESSAGE_EVENT, MESSAGE_RECEIPT, checkSpeakerMessage, checkMessageReceipt } = require('./messages');
const { healthEvents, timeReply, targetsOf, featuresOf, isFeaturesRoom } = require('./health');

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

// Room events a socket may send: a console's operator makes a few a second and a join takes
// three; far above that is a flood, which would hold every device of the room behind it.
const EVENT_RATE = Object.freeze({ perSecond: 50, burst: 100 });

// A token bucket per socket: true when the event may go on.
function rateGate({ perSecond, burst }) {
  let tokens = burst;
  let at = Date.now();
  return () => {
    const now = Date.now();
    tokens = Math.min(burst, tokens + ((now - at) * perSecond) / 1000);
    at = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
  };
}

// `hooks` (optional) lets the show-control API watch the relay: relayed(msg) after each relayed
// notification, commandDone(socket, msg) for a console's answer to a command.
function serveNamespace(io, name, log, { eventRate = EVENT_RATE, ...hooks } = {}) {
  const nsp = io.of(`/${name}`);
  const ev = {
    join: `${name}:room:join`,
    joinSuccess: `${name}:room:join:success`,
    member: `${name}:room:member`,
    notification: `${name}:notification`,
    // Sent by the server alone: no device may relay a notification under these names.
    command: `${name}:command`,
    commandDone: `${name}:command:done`,
  };
  const ownEvents = new Set(Object.values(ev));
  // The receipt a display sends back along a console's reply route ("update:receive", which the
  // devices send with the namespace in front). Only consoles can use it: relayed to the whole
  // room, every state would cost a delivery per member for each member's receipt.
  const receipts = new Set(['update:receive', `${name}:update:receive`, MESSAGE_RECEIPT, `${name}:${MESSAGE_RECEIPT}`]);
  // Events whose payload the server checks: a speaker message and its receipt.
  const payloadChecks = new Map([
    [MESSAGE_EVENT, checkSpeakerMessage],
    [`${name}:${MESSAGE_EVENT}`, checkSpeakerMessage],
    [MESSAGE_RECEIPT, checkMessageReceipt],
    [`${name}:${MESSAGE_RECEIPT}`, checkMessageReceipt],
  ]);
  // The displays' health reports go to consoles only too; a locate only to the display it names.
  const health = healthEvents(name);
  receipts.add(health.health);
  // Sockets in a room across the cluster; this server's own when the cluster does not answer.
  const fetchIn = async (target) => {
    try {
      return await clusterAnswer(target.fetchSockets());
    } catch {
      return target.local.fetchSockets();
    }
  };

  const handlers = {
    async [health.time](socket, msg, begin) {
      return timeReply(begin);
    },

    async [health.features](socket, msg, begin) {
      const error = checkMember(msg);
      if (error) return reply({ error }, begin);
      const rooms = [...new Set(msg.rooms)].filter((room) => socket.rooms.has(room));
      await socket.join(rooms.map(featuresOf));
      return reply({ data: rooms.map((room) => ({ room })), total: rooms.length }, begin);
    },

    async [ev.join](socket, msg, begin) {
      const error = checkJoin(msg);
      if (error) return reply({ error }, begin);
      const rooms = [...new Set(msg.rooms)];
      // Join data is kept per room, as a list so it serialises across servers.
      const joins = (socket.data.joins || []).filter((j) => !rooms.includes(j.room));
      // A socket is in its own room too; the others are what a device joined.
      const joined = new Set([...socket.rooms].filter((r) => r !== socket.id && !isConsolesRoom(r) && !isFeaturesRoom(r)));
      for (const room of rooms) joined.add(room);
      if (joined.size > MAX_ROOMS_PER_SOCKET) {
        return reply({ error: `a socket may be in at most ${MAX_ROOMS_PER_SOCKET} rooms` }, begin);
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
      return [reply({ data: rooms.map((room) => ({ room })), total: rooms.length }, begin), after];
    },

    async [ev.member](socket, msg, begin) {
      const error = checkMember(msg);
      if (error) return reply({ error }, begin);
      const list = await memberList(nsp, msg.rooms[0], log);
      return reply({ data: [list], total: list.members.length }, begin);
    },

    async [ev.notification](socket, msg, begin) {
      const check = payloadChecks.get(msg.socketEvent);
      const error = checkNotification(msg, ownEvents) || (check && check(msg.payload));
      if (error) return reply({ error }, begin);
      // A namespace-wide broadcast reaches the sender too, and each socket once. It goes out
      // first: counting the receivers may ask every server of a cluster, and a slow one must
      // neither delay the relay nor hold back this socket's next request.
      if (msg.socketEvent === health.locate) return locate(socket, msg, begin);
      let rooms = msg.destinations;
      if (receipts.has(msg.socketEvent)) rooms = msg.destinations.map(consolesOf);
      else if (health.forFeatures.has(msg.socketEvent)) rooms = msg.destinations.map(featuresOf);
      nsp.to(rooms).emit(msg.socketEvent, msg);
      if (hooks.relayed) hooks.relayed(msg);
      return { later: countReached(nsp, rooms).then((total) => reply({ total }, begin)) };
    },

    async [ev.commandDone](socket, msg, begin) {
      if (!hooks.commandDone) return reply({ error: `unknown event "${ev.commandDone}"` }, begin);
      const error = hooks.commandDone(socket, msg);
      return reply(error ? { error } : {}, begin);
    },
  };

  // Only a console of the room may locate, and only the display it names flashes.
  async function locate(socket, msg, begin) {
    const target = msg.payload && msg.payload.target;
    if (typeof target !== 'string' || target === '') return reply({ error: '"payload.target" must be a non-empty text' }, begin);
    const ids = new Set();
    for (const room of msg.destinations) {
      if (!socket.rooms.has(consolesOf(room))) return reply({ error: `only a console of "${room.slice(0, 100)}" may locate` }, begin);
      for (const id of await targetsOf(nsp, room, target, fetchIn)) ids.add(id);
    }
    if (ids.size > 0) nsp.to([...ids]).emit(msg.socketEvent, msg);
    return reply({ total: ids.size }, begin);
  }

  async function handle(socket, event, args) {
    const begin = Date.now();
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const failed = (e) => reply({ error: `internal error: ${e && e.message}` }, begin);
    let result;
    try {
      const handler = Object.hasOwn(handlers, event) ? handlers[event] : null;
      if (!handler) {
        result = reply({ error: `unknown event "${String(event).slice(0, 100)}"` }, begin);
      } else {
        const msgError = checkMessage(args);
        result = msgError ? reply({ error: msgError }, begin) : await handler(socket, args[0], begin);
      }
    } catch (e) {
      result = failed(e);
    }
    // A handler may return [response, follow-up] when something must go out after the
    // acknowledgement, or { later } when the acknowledgement must not hold back the next request.
    if (result && result.later) {
      result.later.then(
        (response) => ack && ack(response),
        (e) => ack && ack(failed(e)),
      );
      return;
    }
    let after = null;
    if (Array.isArray(result)) [result, after] = result;
    if (result.err) log(`error ${nsp.name} ${socket.id} ${event}: ${result.err.message}`);
    if (ack) ack(result);
    if (after) await after();
  }

  // The consoles' counts follow a member that goes as they follow one that comes.
  async function memberLeft(socket) {
    const rooms = [...new Set(((socket.data && socket.data.joins) || []).map((j) => j.room))];
    for (const room of rooms) {
      nsp.to(consolesOf(room)).emit(ev.joinSuccess, { data: [await memberList(nsp, room, log)] });
    }
  }

  nsp.on('connection', (socket) => {
    log(`connect ${nsp.name} ${socket.id} ${socket.handshake.address}`);
    socket.on('disconnect', (reason) => {
      // A closing server tells no one: its adapter may already be gone.
      if (reason === 'server shutting down') return;
      memberLeft(socket).catch((e) => log(`error ${nsp.name} ${socket.id} member left: ${e && e.message}`));
    });
    // One socket's requests run in arrival order, so an "update" sent after
    // another is never relayed before it, whatever the adapter's latency.
    let queue = Promise.resolve();
    const allowed = rateGate(eventRate);
    let refused = 0;
    let refusedSince = 0;
    socket.onAny((event, ...args) => {
      if (!allowed()) {
        // Refused before any work; one log line a second tells the venue who floods.
        const ack = typeof args[args.length - 1] === 'function' ? args[args.length - 1] : null;
        if (ack) ack(reply({ error: `rate limit: at most ${eventRate.perSecond} room events a second` }, Date.now()));
        refused += 1;
        if (Date.now() - refusedSince >= 1000) {
          log(`rate limit ${nsp.name} ${socket.id} ${socket.handshake.address}: ${refused} room events refused (over ${eventRate.perSecond} a second)`);
          refused = 0;
          refusedSince = Date.now();
        }
        return;
      }
      queue = queue
        .then(() => handle(socket, event, args))
        .catch((e) => log(`error ${nsp.name} ${socket.id} ${event}: ${e && e.message}`));
    });
  });
  return nsp;
}

module.exports = { serveNamespace, consolesOf, EVENT_RATE };
