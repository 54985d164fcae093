// A plain socket.io-client peer of a room, for the benches' floors: connects over WebSocket only
// and joins as the devices do.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../server/package.json', import.meta.url));
const { io } = require('socket.io-client');

export const NS = 'com.larkspire.timer';

export const connect = (url) =>
  new Promise((resolve, reject) => {
    const s = io(url, { transports: ['websocket'], reconnection: false, forceNew: true });
    s.once('connect', () => resolve(s));
    s.once('connect_error', reject);
  });

export const join = (s, room, isConsole, id) =>
  new Promise((resolve) =>
    s.emit(`${NS}:room:join`, { rooms: [room], data: { isConsole, deviceUUID: id, system: 'js' }, sources: [id] }, resolve),
  );
