'use strict';

// What the displays' health needs from the relay: the server's clock, which every device measures
// its offset against, and the routes of the two events that must not reach the whole room.
//
//   "<namespace>:time"            acknowledged request -> {data: [{now: <server wall clock, ms>}]}
//   "<namespace>:display:health"  a display's report: relayed to the room's consoles only
//   "<namespace>:display:locate"  {target: <deviceUUID>} from a console: to that display only
//   "<namespace>:room:features"   {rooms: [...]}, acknowledged: the device takes the added events
//                                 below in those of its rooms; a device of the old protocol never
//                                 asks, and never gets them
//   "<namespace>:update:sent", "<namespace>:display:options"
//                                 a console's send times and time-of-day line: to the devices
//                                 that asked for the added events only

const { reply } = require('./reply');

// The server's wall clock with sub-millisecond resolution: Date.now() truncates to the
// millisecond, which alone would put up to 1 ms into every device's offset. The monotonic clock
// gives the fraction while it agrees with the wall clock on the millisecond; once the wall clock
// was stepped or slewed away from it, the middle of the millisecond is the best guess.
function serverNow() {
  const ms = Date.now();
  const precise = performance.timeOrigin + performance.now();
  return Math.floor(precise) === ms ? precise : ms + 0.5;
}

function healthEvents(name) {
  return {
    time: `${name}:time`,
    features: `${name}:room:features`,
    health: `${name}:display:health`,
    locate: `${name}:display:locate`,
    // Relayed to the devices that asked for the added events.
    forFeatures: new Set([`${name}:update:sent`, `${name}:display:options`]),
  };
}

// The companion room of the devices of `room` that take the added events. Like the consoles'
// room, its name starts with a NUL, which no room a device names may.
const FEATURES_OF = '\u0000features:';
const featuresOf = (room) => `${FEATURES_OF}${room}`;
const isFeaturesRoom = (room) => room.startsWith(FEATURES_OF);

// The answer to a time request: the clock is read last, as close to the reply as can be.
function timeReply(begin) {
  return reply({ data: [{ now: serverNow() }] }, begin);
}

// The sockets of `room` that joined it with `deviceUUID` `target`.
async function targetsOf(nsp, room, target, fetch) {
  const sockets = await fetch(nsp.in(room));
  return sockets
    .filter((s) => ((s.data && s.data.joins) || []).some((j) => j.room === room && j.data && j.data.deviceUUID === target))
    .map((s) => s.id);
}

module.exports = { healthEvents, timeReply, targetsOf, serverNow, featuresOf, isFeaturesRoom };
