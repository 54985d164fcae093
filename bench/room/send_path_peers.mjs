// Peers for bench_send_path, in their own processes.
//   node send_path_peers.mjs displays URL ROOM N
//     N socket.io-client displays in ROOM; prints "ready", then, each time every display has
//     received one more "update", "wave FIRST_NS LAST_NS" (arrival times on the monotonic clock
//     the bench reads too); "reset" on stdin forgets a partial wave.
//   node send_path_peers.mjs console URL ROOM ENVELOPE_JSON
//     a plain socket.io-client console; prints "ready", then for each line "go 1|0" on stdin
//     sends the envelope with "running" set and prints "sent NS" (taken just before the emit).
import { createInterface } from 'node:readline';
import { NS as ns, connect as connectTo, join as joinRoom } from './js_peer.mjs';

const [mode, url, room, arg] = process.argv.slice(2);
const out = (line) => process.stdout.write(`${line}\n`);

const connect = () => connectTo(url);
const join = (s, isConsole, id) => joinRoom(s, room, isConsole, id);

if (mode === 'displays') {
  const n = Number(arg);
  let got = 0;
  let first = 0n;
  for (let i = 0; i < n; i++) {
    const s = await connect();
    await join(s, false, `js-display-${i}`);
    s.on(`${ns}:update`, () => {
      const t = process.hrtime.bigint();
      if (got === 0) first = t;
      if (++got === n) {
        got = 0;
        out(`wave ${first} ${t}`);
      }
    });
  }
  out('ready');
  for await (const line of createInterface({ input: process.stdin })) {
    if (line === 'reset') got = 0;
  }
  process.exit(0);
} else {
  const envelope = JSON.parse(arg);
  const s = await connect();
  await join(s, true, 'js-console');
  out('ready');
  for await (const line of createInterface({ input: process.stdin })) {
    if (!line.startsWith('go ')) continue;
    envelope.payload.running = line === 'go 1';
    const t = process.hrtime.bigint();
    s.emit(`${ns}:notification`, envelope, () => {});
    out(`sent ${t}`);
  }
  s.close();
}
