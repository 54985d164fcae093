'use strict';

// Show control over OSC (UDP), with the same commands as HTTP (README.md, "Show control"):
//
//   /cuewise/<command> ,s room            start pause toggle reset blink unblink sync
//   /cuewise/set ,si room seconds         /cuewise/add ,si room seconds
//   /cuewise/preset ,si room index
//   /cuewise/until ,ss room HH:MM         count to that time of day (tomorrow's once past)
//   /cuewise/subscribe ,s room [,i port]  -> /cuewise/state ,sssi room remaining phase running
//                                            on every change and once a second while running,
//                                            for ten minutes from the last subscribe
//
// Packets that do not decode, or hold no room, are dropped and counted.

const dgram = require('node:dgram');
const { argumentNames, plainAddress } = require('./commands');

const ROOT = '/cuewise/';
const SUBSCRIPTION_MS = 10 * 60 * 1000;
const MAX_SUBSCRIBERS = 1000;
const MAX_BUNDLE_DEPTH = 8;
const LOOPBACK = ['127.0.0.1', '::1'];

// The OSC codec is an ES module.
let codec = null;
async function loadCodec() {
  codec ??= await import('osc-min');
  return codec;
}

// A command's raw arguments from the OSC arguments after the room.
function rawArgs(command, rest) {
  const raw = {};
  argumentNames(command).forEach((name, i) => {
    if (i < rest.length) raw[name] = rest[i].value;
  });
  return raw;
}

function toBytes(view) {
  return Buffer.from(view.buffer, view.byteOffset, view.byteLength);
}

async function createOscServer({
  port,
  host,
  commands,
  allowCommand = () => true,
  allowFrom = null,
  log = () => {},
  now = () => Date.now(),
  subscriptionMs = SUBSCRIPTION_MS,
}) {
  const osc = await loadCodec();
  const udp = dgram.createSocket(host.includes(':') ? 'udp6' : 'udp4');
  const counters = { received: 0, malformed: 0, refused: 0, limited: 0, commands: 0 };
  // key "address|port" -> { room, address, port, until, stop }
  const subscribers = new Map();

  function sendState(sub, v) {
    if (now() > sub.until) return unsubscribe(sub.key);
    const packet = osc.toBuffer({
      address: `${ROOT}state`,
      args: [
        { type: 'string', value: v.room },
        { type: 'string', value: v.remaining },
        { type: 'string', value: v.phase },
        { type: 'integer', value: v.running ? 1 : 0 },
      ],
    });
    udp.send(toBytes(packet), sub.port, sub.address, () => {});
  }

  function unsubscribe(key) {
    const sub = subscribers.get(key);
    if (!sub) return;
    sub.stop();
    subscribers.delete(key);
  }

  function subscribe(room, address, port) {
    const key = `${address}|${port}`;
    const old = subscribers.get(key);
    if (old && old.room === room) {
      old.until = now() + subscriptionMs;
    } else {
      unsubscribe(key);
      if (subscribers.size >= MAX_SUBSCRIBERS) return false;
      const sub = { key, room, address, port, until: now() + subscriptionMs, stop: null };
      sub.stop = commands.watch(room, (v) => sendState(sub, v));
      subscribers.set(key, sub);
    }
    const v = commands.view(room);
    if (v) sendState(subscribers.get(key), v);
    return true;
  }

  // The messages of a packet, bundles opened to a bounded depth.
  function messagesOf(packet, depth = 0) {
    if (packet.oscType === 'message') return [packet];
    if (packet.oscType !== 'bundle' || depth >= MAX_BUNDLE_DEPTH) return null;
    const out = [];
    for (const element of packet.elements) {
      const inner = messagesOf(element, depth + 1);
      if (!inner) return null;
      out.push(...inner);
    }
    return out;
  }

  function onMessage(message, from) {
    const args = message.args || [];
    const command = message.address.startsWith(ROOT) ? message.address.slice(ROOT.length) : null;
    if (!command || args.length === 0 || args[0].type !== 'string' || args[0].value === '') return false;
    const room = args[0].value;
    if (command === 'subscribe') {
      let replyPort = from.port;
      if (args.length > 1) {
        const p = Number(args[1].value);
        if (!Number.isInteger(p) || p < 1 || p > 65535) return false;
        replyPort = p;
      }
      subscribe(room, from.address, replyPort);
      return true;
    }
    if (!allowCommand(plainAddress(from.address))) {
      counters.limited += 1;
      return true;
    }
    counters.commands += 1;
    commands.run(room, command, rawArgs(command, args.slice(1))).then(({ status, body }) => {
      if (status !== 200) log(`osc ${from.address}:${from.port} ${message.address}: ${status} ${body.error}`);
    });
    return true;
  }

  udp.on('message', (buf, from) => {
    counters.received += 1;
    if (allowFrom && !allowFrom.includes(plainAddress(from.address))) {
      counters.refused += 1;
      return;
    }
    let messages;
    try {
      messages = messagesOf(osc.fromBuffer(buf));
    } catch {
      messages = null;
    }
    if (!messages) {
      counters.malformed += 1;
      return;
    }
    for (const m of messages) {
      let ok = false;
      try {
        ok = onMessage(m, from);
      } catch (e) {
        log(`error osc ${e && e.message}`);
      }
      if (!ok) counters.malformed += 1;
    }
  });
  // Subscriptions end ten minutes after the last renewal, also in a room that never changes.
  const sweep = setInterval(() => {
    for (const sub of [...subscribers.values()]) if (now() > sub.until) unsubscribe(sub.key);
  }, 30000);
  sweep.unref();

  try {
    await new Promise((resolve, reject) => {
      udp.once('error', reject);
      udp.bind(port, host, () => {
        udp.off('error', reject);
        resolve();
      });
    });
  } catch (e) {
    clearInterval(sweep);
    udp.close();
    throw e;
  }
  udp.on('error', (e) => log(`error osc ${e && e.message}`));

  return {
    port: udp.address().port,
    counters: () => ({ ...counters, subscribers: subscribers.size }),
    close() {
      clearInterval(sweep);
      for (const key of [...subscribers.keys()]) unsubscribe(key);
      return new Promise((resolve) => udp.close(() => resolve()));
    },
  };
}

module.exports = { createOscServer, LOOPBACK, SUBSCRIPTION_MS, loadCodec };
