'use strict';

// The browser display's part in the room's health: it estimates its offset to the server's
// clock (the shortest of five round trips, at each join and every 30 s), reports each applied
// state's lag and, once a second, its round trip and what it shows to the room's consoles (as
// "web"), flashes when a console locates it, and shows the room's time-of-day line. The pure
// parts are in `healthRules`, which the tests load in Node.

const healthRules = (() => {
  // The exchange with the shortest round trip, as {offsetMs, rttMs, uncertaintyMs}; null for none.
  function bestSample(samples) {
    let best = null;
    for (const { sent, server, received } of samples) {
      const rtt = received - sent;
      if (!(rtt >= 0) || !Number.isFinite(server)) continue;
      if (!best || rtt < best.rttMs) best = { offsetMs: server - (sent + received) / 2, rttMs: rtt, uncertaintyMs: rtt / 2 };
    }
    return best;
  }
  const pad = (n) => String(n).padStart(2, '0');
  // "14:30:05" or "2:30:05 PM" of server time `ms`, in this screen's time zone.
  function timeOfDay(ms, hour12) {
    const d = new Date(Math.floor(ms));
    const h = d.getHours();
    const rest = `${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    if (!hour12) return `${pad(h)}:${rest}`;
    return `${h % 12 === 0 ? 12 : h % 12}:${rest} ${h < 12 ? 'AM' : 'PM'}`;
  }
  return { bestSample, timeOfDay, SAMPLES: 5, MEASURE_EVERY_MS: 30000, REPORT_EVERY_MS: 1000, LOCATE_MS: 3000 };
})();

if (typeof module !== 'undefined') module.exports = { healthRules };

// Two devices' server times may disagree by this much (their offsets' uncertainty).
const CLOCK_SLACK_MS = 20;

// Attached by display.js once its socket exists: `shown()` is the time the digits show,
// `changed()` is called when the page's layout changes (the time-of-day line comes or goes).
function createHealth({ socket, NS, room, uuid, speaker, shown, changed }) {
  const localNow = () => performance.timeOrigin + performance.now();
  let estimate = null;
  let measuring = false;
  // The last applied state, waiting for its announcement.
  let unmatched = null;
  let lag = null;
  let appliedAt = null;
  let options = { timeOfDay: false, hour12: false };
  let locateTimer = null;
  let secondTimer = null;
  const serverNow = () => localNow() + (estimate ? estimate.offsetMs : 0);
  const todEl = document.getElementById('tod');
  const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  function measure() {
    if (measuring || !socket.connected) return;
    measuring = true;
    const samples = [];
    const next = () => {
      if (samples.length >= healthRules.SAMPLES || !socket.connected) {
        estimate = healthRules.bestSample(samples) || estimate;
        measuring = false;
        return;
      }
      const sent = localNow();
      socket.timeout(5000).emit(`${NS}:time`, {}, (err, ack) => {
        const received = localNow();
        const now = !err && isObj(ack) && Array.isArray(ack.data) && isObj(ack.data[0]) ? ack.data[0].now : null;
        if (typeof now === 'number') samples.push({ sent, server: now, received });
        else samples.push({ sent, server: NaN, received });
        next();
      });
    };
    next();
  }

  function measured(sentAt, at) {
    lag = at - sentAt;
    appliedAt = at;
    report();
  }

  function report() {
    if (!socket.connected) return;
    const payload = {
      name: 'web',
      view: speaker ? 'speaker' : 'display',
      lagMs: lag === null ? null : Math.round(lag * 10) / 10,
      appliedAt,
      rttMs: estimate ? Math.round(estimate.rttMs * 10) / 10 : null,
      uncertaintyMs: estimate ? Math.round(estimate.uncertaintyMs * 10) / 10 : null,
      offsetMs: estimate ? estimate.offsetMs : null,
      shown: shown(),
    };
    socket.emit(`${NS}:notification`, { destinations: [room], payload, socketEvent: `${NS}:display:health`, sources: [uuid], tenantCode: '' }, () => {});
  }

  function renderLine() {
    clearTimeout(secondTimer);
    const on = options.timeOfDay;
    if (todEl.hidden === on) {
      todEl.hidden = !on;
      changed();
    }
    if (!on) return;
    const now = serverNow();
    todEl.textContent = healthRules.timeOfDay(now, options.hour12);
    // Just after the next second of server time: every screen turns together.
    secondTimer = setTimeout(renderLine, 1000 - (now % 1000) + 2);
  }

  socket.on(`${NS}:update:sent`, (env) => {
    if (!isObj(env) || !isObj(env.payload) || !Array.isArray(env.sources) || !env.sources.length) return;
    if (typeof env.payload.sentAt !== 'number' || !Number.isFinite(env.payload.sentAt)) return;
    // Consoles announce a state just after sending it, so it is applied already; one applied
    // before the send was not this one (that answered another display's request).
    const sentAt = env.payload.sentAt;
    if (unmatched && unmatched.source === env.sources[0] && unmatched.at >= sentAt - CLOCK_SLACK_MS) {
      const at = unmatched.at;
      unmatched = null;
      measured(sentAt, at);
    }
  });
  socket.on(`${NS}:display:locate`, (env) => {
    if (!isObj(env) || !isObj(env.payload) || env.payload.target !== uuid) return;
    document.body.classList.add('locate');
    clearTimeout(locateTimer);
    locateTimer = setTimeout(() => document.body.classList.remove('locate'), healthRules.LOCATE_MS);
  });
  socket.on(`${NS}:display:options`, (env) => {
    if (!isObj(env) || !isObj(env.payload)) return;
    options = { timeOfDay: env.payload.timeOfDay === true, hour12: env.payload.hour12 === true };
    renderLine();
  });
  setInterval(measure, healthRules.MEASURE_EVERY_MS);
  setInterval(report, healthRules.REPORT_EVERY_MS);

  return {
    // After each acknowledged join: the added events asked for, the clock measured afresh.
    joined() {
      unmatched = null;
      socket.emit(`${NS}:room:features`, { rooms: [room] }, () => {});
      measuring = false;
      measure();
    },
    // A state from `sources` was applied: its lag once its sender announces it.
    applied(sources) {
      if (sources.length) unmatched = { source: sources[0], at: serverNow() };
    },
    estimate: () => estimate,
  };
}
