'use strict';

// What the displays' health needs from the relay: the server's clock, which every device measures
// its offset against, and the routes of the two events that must not reach the whole room.
//
//   "<namespace>:time"            acknowledged request -> {data: [{now: <server wall clock, ms>}]}
//   "<namespace>:display:health"  a display's report: relayed to the room's consoles only
//   "<namespace>:display:locate"  {target: <deviceUUID>} from a console: to that display only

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
    health: `${name}:display:health`,
    locate: `${name}:display:locate`,
  };
}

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

module.exports = { healthEvents, timeReply, targetsOf, serverNow };
