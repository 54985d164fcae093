'use strict';

// The speaker message on the browser display: the room's "message" event checked as the devices
// check it, shown under the digits (fitted to the width, then wrapped to three lines at most,
// never a word cut), in focus over the whole screen with the clock small in a corner, or a
// blackout. The checks and colours are pure functions the tests also load in Node.

const messageRules = (() => {
  const MAX_CHARS = 280;
  const NAMED = { white: '#FFFFFF', yellow: '#FFE14D', red: '#FF7062', green: '#5CFF7A' };
  // eslint-disable-next-line no-control-regex
  const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
  const trim = (t) => t.replace(/^[ \t\n\r\v\f]+|[ \t\n\r\v\f]+$/g, '');
  const absent = (v) => v === undefined || v === null;
  const isBool = (v) => absent(v) || typeof v === 'boolean';

  // The message, or null when anything in it is not what a device sends.
  function decode(p) {
    if (p === null || typeof p !== 'object' || Array.isArray(p)) return null;
    if (typeof p.id !== 'string' || p.id === '' || p.id.length > 100) return null;
    if (!absent(p.text) && typeof p.text !== 'string') return null;
    const text = trim(p.text ?? '');
    if (CONTROL.test(text) || [...text].length > MAX_CHARS) return null;
    const color = p.color ?? 'white';
    if (typeof color !== 'string' || !(Object.hasOwn(NAMED, color) || /^#[0-9a-fA-F]{6}$/.test(color))) return null;
    if (![p.visible, p.flash, p.focus, p.blackout].every(isBool)) return null;
    if (!absent(p.sentAt) && !Number.isSafeInteger(p.sentAt)) return null;
    return {
      id: p.id,
      text,
      color: Object.hasOwn(NAMED, color) ? NAMED[color] : color.toUpperCase(),
      visible: p.visible === true,
      flash: p.flash === true,
      focus: p.focus === true,
      blackout: p.blackout === true,
    };
  }

  function luminance(hex) {
    const c = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
    const l = c.map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  }
  // Black or white, whichever contrasts more with the text: readable on any background.
  const plateFor = (hex) => ((luminance(hex) + 0.05) / 0.05 >= 1.05 / (luminance(hex) + 0.05) ? '#000000' : '#FFFFFF');

  return { decode, plateFor, MAX_CHARS, NAMED, FLASH: { phases: 6, periodMs: 300 } };
})();

if (typeof module !== 'undefined') module.exports = { messageRules };

if (typeof document !== 'undefined') {
  // Made by display.js once the page is built: `onLayout` is called when the room the digits have
  // changed (the line appeared, went or grew).
  window.cuewiseMessage = function createMessageView({ onLayout }) {
    const body = document.body;
    const line = document.getElementById('message');
    const text = document.getElementById('message-text');
    const cover = document.getElementById('blackout');
    let current = null;
    let flashTimer = null;

    function fitLine() {
      if (line.hidden) return;
      const focus = body.classList.contains('focus');
      const width = line.clientWidth * 0.96;
      const h = innerHeight;
      const maxPx = Math.max(10, Math.floor(h * (focus ? 0.3 : 0.13)));
      const minPx = Math.max(9, Math.floor(h * (focus ? 0.12 : 0.08)));
      const room = focus ? line.clientHeight * 0.9 : h * 0.38;
      for (let px = maxPx; px >= 5; px = Math.min(px - 1, Math.floor(px * 0.93))) {
        text.style.fontSize = `${px}px`;
        text.style.whiteSpace = 'nowrap';
        if (text.scrollWidth <= width && text.offsetHeight <= room) return;
        if (px > minPx) continue;
        text.style.whiteSpace = 'normal';
        // Three lines of 1.2 em and the plate's padding of 0.15 em above and below.
        if (text.scrollWidth <= width + 1 && text.offsetHeight <= Math.min(room, 3.9 * px + 2)) return;
      }
    }

    function stopFlash() {
      clearInterval(flashTimer);
      flashTimer = null;
      line.classList.remove('dim');
    }
    function startFlash() {
      stopFlash();
      let phases = messageRules.FLASH.phases;
      line.classList.add('dim');
      flashTimer = setInterval(() => {
        phases -= 1;
        if (phases <= 0) stopFlash();
        else line.classList.toggle('dim');
      }, messageRules.FLASH.periodMs);
    }

    function show(m) {
      const fresh = !current || current.id !== m.id;
      current = m;
      const shown = m.visible && m.text !== '';
      cover.hidden = !m.blackout;
      body.classList.toggle('focus', shown && m.focus && !m.blackout);
      line.hidden = !shown;
      // Text only: a message is never markup.
      text.textContent = m.text;
      text.style.color = m.color;
      text.style.backgroundColor = messageRules.plateFor(m.color);
      if (fresh && m.flash && shown) startFlash();
      else if (fresh) stopFlash();
      onLayout();
      fitLine();
    }

    addEventListener('resize', fitLine);
    // Returns the receipt to send, or null when the message was not applied.
    return {
      receive(env, uuid) {
        if (env === null || typeof env !== 'object') return null;
        const sources = Array.isArray(env.sources) ? env.sources : [];
        if (!sources.length || sources.includes(uuid)) return null;
        const m = messageRules.decode(env.payload);
        if (!m) return null;
        show(m);
        return { member: uuid, id: m.id };
      },
      fit: fitLine,
      get current() {
        return current;
      },
    };
  };
}
