'use strict';

// The browser display's health in headless Chromium, beside a bare console: it reports as "web"
// with its lag and round trip, flashes when located, shows the room's time-of-day line whole at a
// speaker's smallest sizes; and the pure rules it is made of.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, client, join, request, nextEvent, until, NS } = require('./helpers');
const { missingBrowser, launchBrowser } = require('./browser');
const { healthRules } = require('../public/health');

const SHOTS = process.env.CUEWISE_SCREENSHOT_DIR || path.join(__dirname, '..', '..', 'build', 'screenshots', 'display');

describe('browser display health rules', () => {
  it('keep the offset of the shortest round trip', () => {
    assert.equal(healthRules.bestSample([]), null);
    assert.deepEqual(
      healthRules.bestSample([
        { sent: 0, server: 120, received: 20 },
        { sent: 100, server: 205, received: 104 },
        { sent: 200, server: NaN, received: 201 },
        { sent: 300, server: 1e9, received: 290 },
      ]),
      { offsetMs: 103, rttMs: 4, uncertaintyMs: 2 },
    );
  });

  it('write the time of day in 24 or 12 hours', () => {
    const at = (h, m, s) => new Date(2026, 11, 16, h, m, s, 400).getTime();
    for (const [ms, hour12, text] of [
      [at(14, 30, 5), false, '14:30:05'],
      [at(14, 30, 5), true, '2:30:05 PM'],
      [at(0, 5, 9), false, '00:05:09'],
      [at(0, 5, 9), true, '12:05:09 AM'],
      [at(12, 0, 0), true, '12:00:00 PM'],
    ]) {
      assert.equal(healthRules.timeOfDay(ms, hour12), text);
    }
  });
});

describe('browser display health', { skip: missingBrowser() ?? false }, () => {
  let server;
  let browser;
  let consolePeer;
  const ROOM = 'Health Web';
  const send = (socketEvent, payload) =>
    request(consolePeer, `${NS}:notification`, { destinations: [ROOM], payload, socketEvent: `${NS}:${socketEvent}`, sources: ['console'], tenantCode: '' });

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    consolePeer = await client(server);
    await join(consolePeer, ROOM, { isConsole: true, deviceUUID: 'console', system: 'windows' });
  });
  after(async () => {
    if (consolePeer) consolePeer.close();
    if (browser) await browser.close();
    if (server) await server.close();
  });

  it('reports its lag as "web", flashes when located and shows the room\'s time of day', async () => {
    const page = await browser.newPage({ viewport: { width: 200, height: 100 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${server.url}/view/${encodeURIComponent(ROOM)}?view=speaker`);
    const [ask] = await nextEvent(consolePeer, `${NS}:update:request`);
    const uuid = ask.sources[0];
    // A report with its round trip once the clock was measured.
    await until(() => consolePeer.received.some((r) => r.event === `${NS}:display:health` && r.args[0].payload.rttMs !== null), 'a measured report');

    // As consoles send them: the state, then the server time it was sent at.
    const sentAt = Date.now();
    await send('update', { currentTime: 300, reminderTime: 60, running: false, beeping: 0, blinking: null, member: [], payload: null, presets: null, presenter: null });
    await send('update:sent', { sentAt, seq: 1 });
    const [report] = await nextEvent(consolePeer, `${NS}:display:health`, (env) => env.payload.lagMs !== null);
    assert.deepEqual(report.sources, [uuid]);
    assert.deepEqual(Object.keys(report.payload), ['name', 'view', 'lagMs', 'appliedAt', 'rttMs', 'uncertaintyMs', 'offsetMs', 'shown']);
    assert.equal(report.payload.name, 'web');
    assert.equal(report.payload.view, 'speaker');
    assert.equal(report.payload.shown, 300);
    assert.ok(report.payload.lagMs >= 0 && report.payload.lagMs < 2000, String(report.payload.lagMs));
    assert.ok(Math.abs(report.payload.offsetMs) < 50, `offset ${report.payload.offsetMs} on one machine`);

    // Locate: only the one named.
    await send('display:locate', { target: 'someone else' });
    assert.equal(await page.evaluate(() => document.body.classList.contains('locate')), false);
    await send('display:locate', { target: uuid });
    await page.waitForFunction(() => document.body.classList.contains('locate'));
    await page.waitForFunction(() => !document.body.classList.contains('locate'), null, { timeout: 6000 });

    // The time-of-day line, whole under whole digits, at the speaker's smallest and a display's.
    await send('display:options', { timeOfDay: true, hour12: true });
    await page.waitForFunction(() => /^\d{1,2}:\d\d:\d\d [AP]M$/.test(document.getElementById('tod').textContent));
    fs.mkdirSync(SHOTS, { recursive: true });
    for (const [width, height] of [[200, 100], [340, 200]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(100);
      const box = await page.evaluate(() => {
        const t = document.getElementById('time').getBoundingClientRect();
        const l = document.getElementById('tod');
        const r = l.getBoundingClientRect();
        return { whole: r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight && t.bottom <= r.top + 1, fits: l.scrollWidth <= l.clientWidth };
      });
      assert.deepEqual(box, { whole: true, fits: true }, `${width}x${height}`);
      await page.screenshot({ path: path.join(SHOTS, `web_time_of_day_${width}x${height}.png`) });
    }
    await send('display:options', { timeOfDay: false, hour12: false });
    await page.waitForFunction(() => document.getElementById('tod').hidden);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
