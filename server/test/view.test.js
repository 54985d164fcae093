'use strict';

// The browser display's routes and its display rules, without a browser (those tests are in
// display.browser.test.js).

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./helpers');
const { serverFixture, join } = h;
const { parseViewRoute } = require('../lib/view');
const { rules } = require('../public/display');

const RULES = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'tests', 'fixtures', 'display_rules.json'), 'utf8'));

describe('display rules', () => {
  it('shows each state of the shared table as the native display does', () => {
    for (const c of RULES.cases) {
      const where = `${c.currentTime} against ${c.reminderTime}`;
      const t = rules.bounded(c.currentTime);
      assert.equal(rules.timeText(t), c.text, where);
      assert.equal(rules.phaseOf(t, rules.bounded(c.reminderTime)), c.phase, where);
      assert.equal(rules.textColor(c.phase), c.textColor, where);
      assert.equal(rules.COLORS[c.phase], RULES.colors[c.phase], where);
    }
    assert.equal(rules.BLINK.periodMs, RULES.blink.periodMs);
    assert.equal(rules.BLINK.flashMs, RULES.blink.flashMs);
  });

  it('paints the phases and the flash in the table colours', () => {
    const css = fs.readFileSync(path.join(__dirname, '..', 'public', 'display.css'), 'utf8').toLowerCase();
    const rule = (selector) => new RegExp(`${selector.replace('.', '\\.')} \\{([^}]*)\\}`).exec(css)?.[1] ?? '';
    for (const phase of ['green', 'yellow', 'red']) {
      assert.match(rule(`body.phase-${phase}`), new RegExp(`background: ${RULES.colors[phase].toLowerCase()}`), phase);
    }
    assert.match(rule('body.phase-red'), /color: #fff\b/);
    assert.match(rule('body.flash'), new RegExp(`background: ${RULES.colors[RULES.blink.flashBackground].toLowerCase().slice(0, 4)}`));
    assert.match(rule('body.flash'), /color: #000\b/);
  });

  it('proposes the reminder the native clock would', () => {
    const cases = [[-5, -1], [0, -1], [1, 0], [29, 0], [30, 10], [59, 10], [299, 60], [301, 60], [599, 90], [1800, 300], [7200, 300]];
    for (const [d, r] of cases) assert.equal(rules.reminderFor(d), r, `duration ${d}`);
  });
});

describe('view routes', () => {
  it('reads a room from one path segment and refuses path tricks', () => {
    const cases = [
      ['/view/', { kind: 'index' }],
      ['/view', { kind: 'redirect' }],
      ['/view/Main%20Hall', { kind: 'display', room: 'Main Hall' }],
      ['/view/%E2%98%85%20Salle', { kind: 'display', room: '★ Salle' }],
      ['/view/_/display.js', { kind: 'asset', name: 'display.js' }],
      ['/view/_/socket.io.min.js', { kind: 'asset', name: 'socket.io.min.js' }],
      ['/view/_/socket.io.js.map', { kind: 'refused' }],
      ['/view/_/..%2fpackage.json', { kind: 'refused' }],
      ['/view/..%2f..%2fetc%2fpasswd', { kind: 'refused' }],
      ['/view/a%5Cb', { kind: 'refused' }],
      ['/view/a/b', { kind: 'refused' }],
      ['/view/%2e%2e', { kind: 'refused' }],
      ['/view/%2e', { kind: 'refused' }],
      ['/view/%00consoles%3AR', { kind: 'refused' }],
      ['/view/%E0%A4%A', { kind: 'refused' }],
      [`/view/${'x'.repeat(257)}`, { kind: 'refused' }],
      ['/events/E1.json', null],
      ['/viewer', null],
    ];
    for (const [pathname, route] of cases) assert.deepEqual(parseViewRoute(pathname), route, pathname);
  });

  const fx = serverFixture();
  const get = (p, init) => fetch(`${fx.server.url}${p}`, init);
  // The path exactly as written: fetch would resolve dot segments before sending.
  const rawGet = (p) => h.rawGet(fx.server.port, p);

  it('serves the page, its files and the Socket.IO client; nothing else under /view/', async () => {
    const cases = [
      ['/view/Main%20Hall', 200, 'text/html'],
      ['/view/_/display.js', 200, 'text/javascript'],
      ['/view/_/display.css', 200, 'text/css'],
      ['/view/_/socket.io.min.js', 200, 'text/javascript'],
      ['/view/..%2f..%2fpackage.json', 404, 'text/plain'],
      ['/view/_/..%2f..%2fpackage.json', 404, 'text/plain'],
      ['/view/_/%2e%2e/index.js', 404, 'text/plain'],
      ['/view/../events/DEMO2026.json', 404, 'text/plain'],
      ['/view/%2E%2E/events/DEMO2026.json', 404, 'text/plain'],
      ['/view/a/b', 404, 'text/plain'],
      // The general client route of Socket.IO stays off.
      ['/socket.io/socket.io.js', 400, null],
    ];
    for (const [p, status, type] of cases) {
      const res = await rawGet(p);
      assert.equal(res.status, status, p);
      if (type) assert.ok(res.headers.get('content-type').startsWith(type), `${p}: ${res.headers.get('content-type')}`);
    }
    const page = await get('/view/Main%20Hall');
    assert.match(page.headers.get('content-security-policy'), /script-src 'self'/);
    assert.match(await page.text(), /<meta name="cuewise-namespace" content="com\.larkspire\.timer">/);
    assert.equal((await get('/view/R', { method: 'POST' })).status, 405);
    const head = await get('/view/_/display.js', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(await head.text(), '');
  });

  it('lists the rooms of the event documents and the live rooms, names as text', async () => {
    const hostile = `<img src=x onerror="alert(1)">&'Stage"`;
    const s = await fx.open();
    await join(s, hostile);
    await join(s, 'Live Room');
    const html = await (await get('/view/')).text();
    // Rooms of server/events/DEMO2026, sorted, then linked and drawn as a QR code each.
    for (const room of ['Atelier', 'Breakout 1', 'Main Hall', 'Live Room']) {
      assert.ok(html.includes(`/view/${encodeURIComponent(room)}">${room}</a>`), room);
    }
    assert.equal((html.match(/<svg /g) || []).length, (html.match(/<li>/g) || []).length);
    assert.ok(!html.includes('<img'), 'markup of a room name reached the page');
    assert.ok(html.includes('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;Stage&quot;</a>'));
    // A socket's own room is not a room.
    assert.ok(!html.includes(s.id));
  });
});
