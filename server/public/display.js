'use strict';

// A display of one room in any browser: joins the room as a display, applies the states the
// room's console sends, and counts on its own clock between them. The display rules (time text,
// colour phase, blink) are the pure functions in `rules`, which the tests also load in Node.

const rules = (() => {
  const REMINDERS = [
    [30, 10], [60, 20], [120, 30], [180, 45], [240, 60], [300, 60],
    [420, 90], [600, 120], [720, 150], [900, 180], [1200, 240], [1800, 300],
  ];
  // Seconds before the end at which the screen turns yellow; -1 for none.
  function reminderFor(d) {
    if (d < 1) return -1;
    let reminder = 0;
    for (const [length, r] of REMINDERS) {
      if (length > d) break;
      reminder = r;
    }
    return reminder;
  }
  // green while more than the reminder is left, red below zero, otherwise yellow.
  function phaseOf(t, r) {
    if (r < t) return 'green';
    return t < 0 ? 'red' : 'yellow';
  }
  // What the four digits can show, as the native display bounds every received time.
  const LIMIT = 99 * 60 + 59;
  const bounded = (t) => Math.min(LIMIT, Math.max(-LIMIT, t));
  // "MM:SS", "-" in front in overrun.
  function timeText(t) {
    const s = Math.abs(t);
    const digits = [Math.floor(s / 600), Math.floor(s / 60) % 10, Math.floor((s % 60) / 10), s % 10];
    return `${t < 0 ? '-' : ''}${digits[0]}${digits[1]}:${digits[2]}${digits[3]}`;
  }
  const COLORS = { green: '#64E864', yellow: '#FFD600', red: '#FF2300', flash: '#FFFFFF' };
  // White on red only; black on green, on yellow and on the white flash.
  const textColor = (background) => (background === 'red' ? 'white' : 'black');
  return { reminderFor, phaseOf, timeText, textColor, bounded, LIMIT, COLORS, BLINK: { periodMs: 500, flashMs: 200 } };
})();

if (typeof module !== 'undefined') module.exports = { rules };

if (typeof document !== 'undefined') {
  (() => {
    const NS = document.querySelector('meta[name="cuewise-namespace"]').content;
    const TENANT = '';
    const room = decodeURIComponent(location.pathname.replace(/^\/view\//, ''));
    const speaker = new URLSearchParams(location.search).get('view') === 'speaker';
    const timeEl = document.getElementById('time');
    const band = document.getElementById('band');
    const offline = document.getElementById('offline');
    const body = document.body;

    // Text only: the room is never markup.
    document.title = `${room} · cuewise`;
    if (speaker) body.classList.add('speaker');

    function newId() {
      if (crypto.randomUUID) return crypto.randomUUID();
      // Plain http on a venue address is not a secure context: no randomUUID there.
      const b = crypto.getRandomValues(new Uint8Array(16));
      b[6] = (b[6] & 0x0f) | 0x40;
      b[8] = (b[8] & 0x3f) | 0x80;
      const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
      return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
    }
    function deviceId() {
      try {
        let id = localStorage.getItem('cuewise.deviceUUID');
        if (!id) localStorage.setItem('cuewise.deviceUUID', (id = newId()));
        return id;
      } catch {
        return newId();
      }
    }
    const uuid = deviceId();

    // ---- the clock ----
    const clock = { currentTime: 0, reminderTime: -1, running: false, anchor: 0, base: 0, timer: null };
    let remaining = null; // duration/reminder pairs still to run
    let blinking = null;
    let flashTimer = null;
    let flashing = false;
    let shownText = null;
    let shownPhase = null;

    // Writes to the page only what changed: one repaint a second while counting.
    function render() {
      const text = rules.timeText(clock.currentTime);
      if (text !== shownText) {
        const refit = shownText === null || text.length !== shownText.length;
        timeEl.textContent = text;
        shownText = text;
        if (refit) fit();
      }
      const phase = rules.phaseOf(clock.currentTime, clock.reminderTime);
      if (phase !== shownPhase) {
        body.classList.remove(`phase-${shownPhase}`);
        body.classList.add(`phase-${phase}`);
        shownPhase = phase;
      }
    }

    // Counts from the moment the state arrived, so a late timer catches up instead of drifting.
    // It wakes at least every 250 ms: a browser that bunches a page's timers onto whole-second
    // slots (a page it deems hidden, a video mixer's source) would otherwise show some seconds a
    // second late. Only a changed second is written, so the page still repaints once a second.
    const WAKE_MS = 250;
    function scheduleTick() {
      const k = Math.floor((performance.now() - clock.anchor) / 1000) + 1;
      const wait = clock.anchor + k * 1000 - performance.now();
      clock.timer = setTimeout(tick, Math.min(WAKE_MS, Math.max(0, wait)));
    }
    const due = () => clock.base - Math.max(0, Math.floor((performance.now() - clock.anchor) / 1000));
    function tick() {
      // The overrun stops where the digits end.
      while (clock.running && clock.currentTime > due() && clock.currentTime > -rules.LIMIT) {
        clock.currentTime -= 1;
        if (clock.currentTime === 0 && remaining && remaining.length) nextSegment();
      }
      render();
      if (clock.running) scheduleTick();
    }
    // At zero the next segment goes on in the same tick phase, without a pause.
    function nextSegment() {
      remaining = remaining.slice(2);
      if (!remaining.length) return;
      clock.anchor += clock.base * 1000;
      clock.currentTime = remaining[0];
      clock.reminderTime = remaining[remaining.length - 1];
      clock.base = clock.currentTime;
    }
    function stopClock() {
      clock.running = false;
      clearTimeout(clock.timer);
      clock.timer = null;
    }
    function runClock() {
      stopClock();
      clock.running = true;
      clock.base = clock.currentTime;
      clock.anchor = performance.now();
      scheduleTick();
    }

    // ---- the blink ----
    function blinkStart(value) {
      if (typeof value === 'number' && value > 0 && !blinking) {
        blinking = setInterval(() => {
          flashing = true;
          body.classList.add('flash');
          flashTimer = setTimeout(() => {
            flashing = false;
            body.classList.remove('flash');
          }, rules.BLINK.flashMs);
        }, rules.BLINK.periodMs);
      } else if (value === 0 && blinking) {
        blinkStop();
      }
    }
    function blinkStop() {
      clearInterval(blinking);
      clearTimeout(flashTimer);
      blinking = null;
      if (flashing) body.classList.remove('flash');
      flashing = false;
      render();
    }

    // ---- the room ----
    const isInt = (v) => v === undefined || v === null || Number.isInteger(v);
    const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    // A state from a peer, or null when a member has the wrong type.
    function decodeState(p) {
      if (!isObj(p)) return null;
      if (!isInt(p.currentTime) || !isInt(p.reminderTime) || !isInt(p.blinking)) return null;
      if (p.running !== undefined && p.running !== null && typeof p.running !== 'boolean') return null;
      if (p.presenter != null && !(Array.isArray(p.presenter) && p.presenter.every(Number.isInteger))) return null;
      if (p.payload != null && !isObj(p.payload)) return null;
      return p;
    }
    const withNamespace = (event) => (event.includes(NS) ? event : `${NS}:${event}`);
    function envelope(destinations, payload, socketEvent) {
      return { destinations, payload, socketEvent: withNamespace(socketEvent), sources: [uuid], tenantCode: TENANT };
    }

    let received = false; // a state has arrived since the last join
    let joined = false;
    let retry = null;
    let bandHeight = -1;

    function applyState(data) {
      let first = data.currentTime === null || data.currentTime === undefined ? null : rules.bounded(data.currentTime);
      let rem = data.reminderTime === null || data.reminderTime === undefined ? null : rules.bounded(data.reminderTime);
      if (Array.isArray(data.presenter) && data.presenter.length) {
        first = rules.bounded(data.presenter[0]);
        rem = rules.reminderFor(first);
        const last = rules.bounded(data.presenter[data.presenter.length - 1]);
        remaining = [first, rem, last, rules.reminderFor(last)];
      }
      if (first !== null) clock.currentTime = first;
      clock.reminderTime = rem !== null ? rem : rules.reminderFor(clock.currentTime);
      if (data.running === true) runClock();
      else stopClock();
      render();
    }

    function onUpdate(env) {
      if (!isObj(env)) return;
      blinkStop();
      const sources = Array.isArray(env.sources) ? env.sources : [];
      if (!sources.length || sources.includes(uuid)) return;
      const data = decodeState(env.payload);
      if (!data) return;
      applyState(data);
      health.applied(sources);
      received = true;
      showBand();
      const route = data.payload;
      if (route && typeof route.socketEvent === 'string') {
        const to = Array.isArray(route.destinations) ? route.destinations : [];
        socket.emit(`${NS}:notification`, envelope(to, { member: uuid }, route.socketEvent), () => {});
      }
    }
    function onBlink(env) {
      if (!isObj(env)) return;
      const data = decodeState(env.payload);
      if (data) blinkStart(data.blinking);
    }

    function requestState() {
      const route = { destinations: room, socketEvent: 'com.larkspire.timer:update', tenantCode: TENANT };
      socket.emit(`${NS}:notification`, envelope([room], route, 'com.larkspire.timer:update:request'), () => {});
    }
    // A console that comes back after this page asked answers nothing by itself: ask again,
    // every 5 s at most, until a state arrives.
    function askUntilAnswered(delay) {
      clearTimeout(retry);
      retry = setTimeout(() => {
        if (received || !socket.connected) return;
        requestState();
        askUntilAnswered(Math.min(delay * 2, 5000));
      }, delay);
    }

    function showBand() {
      const online = socket.connected && joined;
      band.className = online ? 'online' : 'offline';
      if (!online) band.textContent = `Disconnected from ${room}, please check your network.`;
      else if (!received) band.textContent = `Waiting for the console of ${room}…`;
      else band.textContent = `This timer is being remote controlled by ${room}.`;
      offline.hidden = socket.connected;
      // The band's height takes from the digits'.
      if (band.offsetHeight !== bandHeight) {
        bandHeight = band.offsetHeight;
        fit();
      }
    }

    const socket = io(`${location.origin}/${NS}`);
    socket.on('connect', () => {
      received = false;
      showBand();
      const join = { rooms: [room], data: { isConsole: false, deviceUUID: uuid, system: 'web' }, sources: [uuid] };
      socket.emit(`${NS}:room:join`, join, (ack) => {
        if (!isObj(ack) || ack.err) return;
        joined = true;
        showBand();
        health.joined();
        requestState();
        askUntilAnswered(2000);
      });
    });
    socket.on('disconnect', () => {
      joined = false;
      clearTimeout(retry);
      showBand();
    });
    socket.on(`${NS}:update`, onUpdate);
    socket.on(`${NS}:blink`, onBlink);
    // The speaker message (message.js); each one applied is answered to the room's consoles.
    const messageView = window.cuewiseMessage({ onLayout: () => fit() });
    socket.on(`${NS}:message`, (env) => {
      const receipt = messageView.receive(env, uuid);
      if (receipt) socket.emit(`${NS}:notification`, envelope([room], receipt, 'message:receive'), () => {});
    });
    // Measured sync, locate and the time-of-day line (health.js).
    const health = createHealth({ socket, NS, room, uuid, speaker, shown: () => clock.currentTime, changed: fit });

    // ---- fitting the screen ----
    function fit() {
      const box = document.getElementById('screen');
      // In focus the clock is small in a corner and the message takes the screen.
      if (body.classList.contains('focus')) {
        timeEl.style.fontSize = `${Math.max(10, Math.floor(innerHeight * 0.12))}px`;
        return;
      }
      timeEl.style.fontSize = '100px';
      const w = timeEl.offsetWidth;
      const h = timeEl.offsetHeight;
      if (!w || !h) return;
      const scale = Math.min((box.clientWidth * 0.94) / w, (box.clientHeight * 0.9) / h);
      timeEl.style.fontSize = `${Math.max(8, Math.floor(100 * scale))}px`;
    }
    addEventListener('resize', fit);

    // Full screen on a click or tap; the screen kept awake; the pointer hidden when still.
    document.addEventListener('click', () => {
      const el = document.documentElement;
      if (!document.fullscreenElement && el.requestFullscreen) el.requestFullscreen().catch(() => {});
    });
    let lock = null;
    async function keepAwake() {
      if (!navigator.wakeLock || document.visibilityState !== 'visible' || lock) return;
      try {
        lock = await navigator.wakeLock.request('screen');
        lock.addEventListener('release', () => (lock = null));
      } catch {
        lock = null;
      }
    }
    document.addEventListener('visibilitychange', keepAwake);
    document.addEventListener('click', keepAwake);
    keepAwake();
    let idle = null;
    const wake = () => {
      body.classList.remove('idle');
      clearTimeout(idle);
      idle = setTimeout(() => body.classList.add('idle'), 3000);
    };
    document.addEventListener('mousemove', wake);
    wake();

    render();
    showBand();
    if (document.fonts) document.fonts.ready.then(fit);
  })();
}
