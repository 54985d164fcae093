// The floor for bench_room_latency: the JavaScript socket.io-client relaying the same "update"
// envelope through the same venue server, from one sender to DISPLAYS receivers in one room.
// Usage: node js_room_relay.mjs URL ACTIONS DISPLAYS ENVELOPE_JSON [RECEIPTS]
// With RECEIPTS 1 every receiver also sends the receipt the devices send (to the whole room),
// so the room carries the same traffic as between devices.
// Prints one JSON line: {"samples_ms": [...], "last_ms": [...]} (every receiver of every action;
// the slowest receiver of each action).
import { NS as ns, connect as connectTo, join as joinRoom } from './js_peer.mjs';

const [url, actionsText, displaysText, envelopeText, receiptsText] = process.argv.slice(2);
const receipts = receiptsText === '1';
const actions = Number(actionsText);
const displays = Number(displaysText);
const envelope = JSON.parse(envelopeText);
const room = envelope.destinations[0];
const warmUp = 20;

const connect = () => connectTo(url);
const join = (s, isConsole, id) => joinRoom(s, room, isConsole, id);

const sender = await connect();
await join(sender, true, 'js-console');
const receivers = [];
for (let i = 0; i < displays; i++) {
  const s = await connect();
  await join(s, false, `js-display-${i}`);
  receivers.push(s);
}

let pending = null;
receivers.forEach((s, i) => {
  s.on(`${ns}:update`, (env) => {
    if (pending) pending.arrived();
    if (receipts) {
      const id = `js-display-${i}`;
      s.emit(`${ns}:notification`, {
        destinations: env.payload.payload.destinations,
        payload: { member: id },
        socketEvent: `${ns}:update:receive`,
        sources: [id],
        tenantCode: '',
      }, () => {});
    }
  });
});

const samples = [];
const last = [];
for (let i = 0; i < warmUp + actions; i++) {
  const times = await new Promise((resolve) => {
    const begin = process.hrtime.bigint();
    const got = [];
    pending = {
      arrived() {
        got.push(Number(process.hrtime.bigint() - begin) / 1e6);
        if (got.length === displays) resolve(got);
      },
    };
    envelope.payload.running = i % 2 === 0;
    sender.emit(`${ns}:notification`, envelope, () => {});
  });
  if (i >= warmUp) {
    samples.push(...times);
    last.push(Math.max(...times));
  }
}
for (const s of [sender, ...receivers]) s.close();
// A pipe takes stdout asynchronously: exit only once the figures are written.
process.stdout.write(`${JSON.stringify({ samples_ms: samples, last_ms: last })}\n`, () => process.exit(0));
