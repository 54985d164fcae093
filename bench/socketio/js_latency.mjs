// Round-trip latency (emit to acknowledgement) of the JavaScript socket.io-client, the baseline
// for bench_socketio_latency. Usage: node js_latency.mjs URL COUNT
// Prints one JSON line: {"samples_ms": [...]}.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../server/package.json', import.meta.url));
const { io } = require('socket.io-client');

const [url, countText] = process.argv.slice(2);
const count = Number(countText);
const ns = 'com.larkspire.timer';
const request = { rooms: ['bench'], sources: ['bench-js'] };

const socket = io(url, { transports: ['websocket'], reconnection: false });
socket.on('connect_error', (e) => {
  console.error(`connect error: ${e.message}`);
  process.exit(1);
});
socket.on('connect', async () => {
  const once = () =>
    new Promise((resolve) => {
      const begin = process.hrtime.bigint();
      socket.emit(`${ns}:room:member`, request, () => resolve(Number(process.hrtime.bigint() - begin) / 1e6));
    });
  for (let i = 0; i < 20; i++) await once(); // warm-up
  const samples = [];
  for (let i = 0; i < count; i++) samples.push(await once());
  console.log(JSON.stringify({ samples_ms: samples }));
  socket.close();
  process.exit(0);
});
