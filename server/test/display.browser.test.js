'use strict';

// The browser display in headless Chromium, with the real venue server and a native console
// (cuewise-device) driving the room.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, NS } = require('./helpers');
const { missing, missingBrowser, launchBrowser, startDevice, waitLong } = require('./browser');
const { rules } = require('../public/display');

const ROOM = 'Main Hall';
const SHOTS = process.env.CUEWISE_SCREENSHOT_DIR || path.join(__dirname, '..', '..', 'build', 'screenshots', 'display');
const SIZES = [
  [1920, 1080],
  [1280, 800],
  [390, 844],
  [844, 390],
];

const readTime = (page) => page.textContent('#time');
const bandText = (page) => page.textContent('#band');
const phases = (page) => page.evaluate(() => [...document.body.classList].filter((c) => c.startsWith('phase-') || c === 'flash'));

// Where the digits are and whether all of them fit on the screen, above the band.
function digitsBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('time').getBoundingClientRect();
    const band = document.getElementById('band');
    const bandTop = getComputedStyle(band).display === 'none' ? innerHeight : band.getBoundingClientRect().top;
    return {
      whole: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= bandTop,
      share: (r.width * r.height) / (innerWidth * innerHeight),
      width: r.width,
      height: r.height,
    };
  });
}

describe('browser display', { skip: missing() ?? false }, () => {
  let server;
  let port;
  let console_;
  let browser;
  let page;
  const pageErrors = [];

  async function openPage(room, viewport = { width: 1280, height: 800 }) {
    const p = await browser.newPage({ viewport });
    p.on('pageerror', (e) => pageErrors.push(`${room}: ${e.message}`));
    await p.goto(`${server.url}/view/${encodeURIComponent(room)}`);
    return p;
  }

  before(async () => {
    server = await startServer();
    port = server.port;
    console_ = startDevice(`${server.url}/${NS}`, ROOM, 'Console');
    await console_.waitFor((s) => s.room === ROOM, 'the console to join');
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    if (console_) await console_.stop();
    if (server) await server.close();
  });

  it("shows the console's time, and the console counts it among its displays", async () => {
    console_.send('digit 3 +1');
    console_.send('digit 3 +1');
    await console_.waitFor((s) => s.currentTime === 2, 'the console at 00:02');
    page = await openPage(ROOM);
    await waitLong(async () => (await readTime(page)) === '00:02', 'the page at 00:02');
    await console_.waitFor((s) => s.displays === 1, 'the console to count the page');
    await waitLong(async () => (await bandText(page)) === `This timer is being remote controlled by ${ROOM}.`, 'the band');
    assert.deepEqual(await phases(page), ['phase-green']);
  });

  it('fits the digits whole to any screen, and the tests keep screenshots of four', async () => {
    fs.mkdirSync(SHOTS, { recursive: true });
    const fitRange = [[320, 240], [3840, 2160], ...SIZES];
    for (const [width, height] of fitRange) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const box = await digitsBox(page);
      assert.ok(box.whole, `${width}x${height}: digits cut ${JSON.stringify(box)}`);
      // As large as the screen allows: the width or the height nearly filled.
      assert.ok(box.width > 0.85 * width || box.height > 0.6 * height, `${width}x${height}: small digits ${JSON.stringify(box)}`);
      if (SIZES.some(([w, h]) => w === width && h === height)) {
        await page.screenshot({ path: path.join(SHOTS, `display-${width}x${height}.png`) });
      }
    }
    // The speaker layout: the digits alone.
    const speaker = await browser.newPage({ viewport: { width: 844, height: 390 } });
    await speaker.goto(`${server.url}/view/${encodeURIComponent(ROOM)}?view=speaker`);
    await waitLong(async () => (await readTime(speaker)) === '00:02', 'the speaker page');
    assert.ok((await digitsBox(speaker)).whole);
    assert.equal(await speaker.evaluate(() => getComputedStyle(document.getElementById('band')).display), 'none');
    await speaker.screenshot({ path: path.join(SHOTS, 'speaker-844x390.png') });
    await speaker.close();
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('runs within a second of start, then turns red with the minus sign in overrun, one repaint a second', async () => {
    const started = Date.now();
    console_.send('start');
    await waitLong(async () => (await readTime(page)) !== '00:02', 'the page to count');
    // The first tick comes a second after the state, as on a native display.
    console.log(`# page's first tick ${Date.now() - started} ms after start was sent`);
    await waitLong(async () => (await readTime(page)).startsWith('-'), 'overrun');
    assert.match(await readTime(page), /^-00:0\d$/);
    const look = await page.evaluate(() => {
      const s = getComputedStyle(document.body);
      return { bg: s.backgroundColor, fg: getComputedStyle(document.getElementById('time')).color };
    });
    assert.deepEqual(await phases(page), ['phase-red']);
    assert.equal(look.bg, 'rgb(255, 35, 0)');
    assert.equal(look.fg, 'rgb(255, 255, 255)');
    await page.screenshot({ path: path.join(SHOTS, 'overrun-1280x800.png') });

    // Changes to the page over three seconds of counting: one text change a second.
    const changes = await page.evaluate(
      () =>
        new Promise((resolve) => {
          let n = 0;
          const seen = new MutationObserver((records) => (n += records.length));
          seen.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
          setTimeout(() => {
            seen.disconnect();
            resolve(n);
          }, 3000);
        }),
    );
    assert.ok(changes >= 2 && changes <= 4, `${changes} changes in 3 s`);
    // The page and the console agree on the second.
    assert.equal(await readTime(page), rules.timeText(console_.state.currentTime));
  });

  it('flashes white with black digits while the console blinks, and stops with it', async () => {
    console_.send('blink');
    await page.waitForFunction(
      () =>
        document.body.classList.contains('flash') &&
        getComputedStyle(document.body).backgroundColor === 'rgb(255, 255, 255)' &&
        getComputedStyle(document.getElementById('time')).color === 'rgb(0, 0, 0)',
      null,
      { timeout: 5000, polling: 20 },
    );
    console_.send('unblink');
    await console_.waitFor((s) => s.blinking === false, 'the console to stop blinking');
    await page.waitForTimeout(300);
    const flashed = await page.evaluate(
      () =>
        new Promise((resolve) => {
          let seen = false;
          const poll = setInterval(() => (seen ||= document.body.classList.contains('flash')), 20);
          setTimeout(() => {
            clearInterval(poll);
            resolve(seen);
          }, 1200);
        }),
    );
    assert.equal(flashed, false);
    assert.deepEqual(await phases(page), ['phase-red']);
  });

  it('marks the outage, reconnects after a server restart and shows the state again', async () => {
    await server.close();
    await page.waitForSelector('#offline', { state: 'visible', timeout: 10000 });
    const mark = await page.evaluate(() => {
      const m = document.getElementById('offline').getBoundingClientRect();
      const t = document.getElementById('time').getBoundingClientRect();
      return { overDigits: m.left < t.right && t.left < m.right && m.top < t.bottom && t.top < m.bottom };
    });
    assert.equal(mark.overDigits, false);
    await console_.waitFor((s) => s.connected === false, 'the console to notice the outage');
    // Paused while the room is unreachable: only a fresh state tells the page.
    console_.send('pause');
    await console_.waitFor((s) => s.running === false, 'the console to pause');
    server = await startServer({ port });
    await console_.waitFor((s) => s.connected === true && s.room === ROOM, 'the console to rejoin', 20000);
    // The band says "remote controlled" only once a state arrived after the reconnection; the
    // time alone may match before that, when the page's own clock has not yet moved on.
    const controlled = `This timer is being remote controlled by ${ROOM}.`;
    await waitLong(
      async () =>
        (await bandText(page)) === controlled &&
        (await readTime(page)) === rules.timeText(console_.state.currentTime) &&
        (await page.isHidden('#offline')),
      "the page to show the console's paused time",
      20000,
    ).catch(async (e) => {
      e.message += `: page ${await readTime(page)} "${await bandText(page)}", console ${JSON.stringify(console_.state)}`;
      throw e;
    });
    await console_.waitFor((s) => s.displays === 1, 'the console to count the page again');
  });

  it('waits in a room without a console and says so', async () => {
    const waiting = await openPage('Nowhere');
    await waitLong(async () => (await bandText(waiting)) === 'Waiting for the console of Nowhere…', 'the waiting note');
    assert.equal(await readTime(waiting), '00:00');
    assert.equal(await waiting.isHidden('#offline'), true);
    // A tap goes full-screen; the pointer hides when the mouse rests, and comes back when it moves.
    await waiting.click('#screen');
    await waiting.waitForFunction(() => document.fullscreenElement === document.documentElement, null, { timeout: 5000 });
    await waiting.mouse.move(10, 10);
    await waiting.mouse.move(20, 20);
    assert.equal(await waiting.evaluate(() => getComputedStyle(document.body).cursor), 'auto');
    await waiting.waitForFunction(() => getComputedStyle(document.getElementById('time')).cursor === 'none', null, { timeout: 6000 });
    await waiting.mouse.move(30, 30);
    assert.equal(await waiting.evaluate(() => getComputedStyle(document.body).cursor), 'auto');
    await waiting.close();
  });

  it('shows a room name with markup as text, never runs it', async () => {
    const name = `<img src=x onerror="window.pwned=1">"'&<b>bold`;
    const hostile = await openPage(name);
    await waitLong(async () => (await bandText(hostile)) === `Waiting for the console of ${name}…`, 'the hostile room joined');
    assert.equal(await hostile.title(), `${name} · cuewise`);
    assert.deepEqual(await hostile.evaluate(() => [window.pwned, document.querySelectorAll('img, b').length]), [undefined, 0]);
    // The index lists the live room as text.
    const index = await browser.newPage();
    await index.goto(`${server.url}/view/`);
    assert.ok((await index.textContent('.rooms')).includes(name));
    assert.deepEqual(await index.evaluate(() => [window.pwned, document.querySelectorAll('.rooms img, .rooms b').length]), [undefined, 0]);
    await index.close();
    await hostile.close();
    assert.deepEqual(pageErrors, []);
  });
});

// The page beside a peer that speaks only the room protocol: what it sends and what it refuses.
describe('browser display as a peer', { skip: missingBrowser() ?? false }, () => {
  const { client, join, request, nextEvent, until } = require('./helpers');
  let server;
  let browser;
  let peer;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    peer = await client(server);
    await join(peer, 'Peer Room', { isConsole: true, deviceUUID: 'peer', system: 'windows' });
  });
  after(async () => {
    if (peer) peer.close();
    if (browser) await browser.close();
    if (server) await server.close();
  });

  const state = (fields) => ({
    currentTime: null,
    reminderTime: null,
    running: null,
    beeping: 0,
    blinking: null,
    member: [],
    payload: { destinations: ['Peer Room'], socketEvent: 'update:receive', tenantCode: '' },
    presets: null,
    presenter: null,
    ...fields,
  });
  const send = (payload, sources = ['peer']) =>
    request(peer, `${NS}:notification`, { destinations: ['Peer Room'], payload, socketEvent: `${NS}:update`, sources, tenantCode: '' });

  it('joins as a web display, asks for the state, applies it and sends its receipt', async () => {
    const page = await browser.newPage();
    await page.goto(`${server.url}/view/Peer%20Room`);
    const [ask] = await nextEvent(peer, `${NS}:update:request`);
    const uuid = ask.sources[0];
    assert.deepEqual(ask, {
      destinations: ['Peer Room'],
      payload: { destinations: 'Peer Room', socketEvent: 'com.larkspire.timer:update', tenantCode: '' },
      socketEvent: 'com.larkspire.timer:update:request',
      sources: [uuid],
      tenantCode: '',
    });
    const members = await request(peer, `${NS}:room:member`, { rooms: ['Peer Room'], sources: ['peer'] });
    assert.deepEqual(members.data[0].members.map((m) => m.data).find((d) => d.deviceUUID === uuid), { isConsole: false, deviceUUID: uuid, system: 'web' });

    await send(state({ currentTime: 95, reminderTime: 30, running: false }));
    const [receipt] = await nextEvent(peer, `${NS}:update:receive`);
    assert.deepEqual(receipt, { destinations: ['Peer Room'], payload: { member: uuid }, socketEvent: `${NS}:update:receive`, sources: [uuid], tenantCode: '' });
    await page.waitForFunction(() => document.getElementById('time').textContent === '01:35');

    // Its own state echoed back, and members of the wrong type, change nothing.
    for (const [payload, sources] of [
      [state({ currentTime: 5 }), [uuid]],
      [state({ currentTime: '7' }), ['peer']],
      [state({ currentTime: 7, running: 'yes' }), ['peer']],
      [state({ currentTime: 7.5 }), ['peer']],
      [state({ currentTime: 7, presenter: ['x'] }), ['peer']],
    ]) {
      await send(payload, sources);
    }
    await send(state({ currentTime: 42, running: false }));
    await page.waitForFunction(() => document.getElementById('time').textContent === '00:42');
    await page.close();
  });

  it('runs a presenter list segment after segment without a pause, into overrun', async () => {
    const asks = () => peer.received.filter((r) => r.event === `${NS}:update:request`).length;
    const before = asks();
    const page = await browser.newPage();
    await page.goto(`${server.url}/view/Peer%20Room`);
    await until(() => asks() > before, 'the new page to ask for the state');
    await page.evaluate(() => {
      window.shown = [];
      new MutationObserver(() => window.shown.push(document.getElementById('time').textContent)).observe(document.getElementById('time'), {
        childList: true,
      });
    });
    await send(state({ presenter: [3, 2], running: true }));
    await page.waitForFunction(() => window.shown.includes('-00:01'), null, { timeout: 10000 });
    const shown = await page.evaluate(() => window.shown);
    assert.deepEqual(shown, ['00:03', '00:02', '00:01', '00:02', '00:01', '00:00', '-00:01'], JSON.stringify(shown));
    await page.close();
  });
});
