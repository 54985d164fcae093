'use strict';

// The speaker message on the browser display, in headless Chromium, driven by a native console
// (cuewise-device) through the real venue server: shown under the digits and fitted, counted by
// the console, focus and blackout; and the page's own checks, loaded in Node.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, NS } = require('./helpers');
const { missing, launchBrowser, startDevice, waitLong } = require('./browser');
const { messageRules } = require('../public/message');

const ROOM = 'Message Hall';
const SHOTS = process.env.CUEWISE_SCREENSHOT_DIR || path.join(__dirname, '..', '..', 'build', 'screenshots', 'display');
const TEXT = 'Wrap up please, our guest for the interview is ready';

// Where the message is, how many lines it takes, and whether it and the digits fit whole.
function layout(page) {
  return page.evaluate(() => {
    const t = document.getElementById('time').getBoundingClientRect();
    const el = document.getElementById('message-text');
    const m = el.getBoundingClientRect();
    const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
    return {
      shown: !document.getElementById('message').hidden,
      text: el.textContent,
      lines: Math.round((m.height - 2 * parseFloat(getComputedStyle(el).paddingTop)) / lineHeight),
      cut: el.scrollWidth > el.clientWidth + 1,
      inside: m.left >= 0 && m.right <= innerWidth && m.bottom <= innerHeight,
      below: t.bottom <= m.top + 1,
      digitsWhole: t.left >= 0 && t.right <= innerWidth && t.top >= 0,
      focus: document.body.classList.contains('focus'),
      black: !document.getElementById('blackout').hidden,
    };
  });
}

describe('speaker message, page checks', () => {
  it('accepts what a console sends and refuses what it would not', () => {
    const good = { id: 'm', text: ' Hi ', color: 'yellow', visible: true };
    assert.equal(messageRules.decode(good).text, 'Hi');
    for (const bad of [
      { ...good, text: 'x'.repeat(281) },
      { ...good, text: 'a\u0007b' },
      { ...good, color: 'url(x)' },
      { ...good, visible: 'true' },
      { ...good, id: '' },
      [],
      null,
    ]) {
      assert.equal(messageRules.decode(bad), null, JSON.stringify(bad)?.slice(0, 60));
    }
    assert.equal(messageRules.plateFor('#FFFFFF'), '#000000');
    assert.equal(messageRules.plateFor('#000080'), '#FFFFFF');
  });
});

describe('speaker message, browser display', { skip: missing() ?? false }, () => {
  let server;
  let console_;
  let browser;
  const pageErrors = [];

  before(async () => {
    server = await startServer();
    console_ = startDevice(`${server.url}/${NS}`, ROOM, 'Console');
    await console_.waitFor((s) => s.room === ROOM, 'the console to join');
    browser = await launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (console_) await console_.stop();
    if (server) await server.close();
  });

  it('shows the message fitted under the digits, answers it, and follows focus and blackout', async () => {
    fs.mkdirSync(SHOTS, { recursive: true });
    console_.send('digit 1 +1');
    console_.send(`message ${TEXT}`);
    const pages = [];
    for (const [width, height] of [
      [1920, 1080],
      [390, 844],
      [340, 200],
    ]) {
      const page = await browser.newPage({ viewport: { width, height } });
      page.on('pageerror', (e) => pageErrors.push(e.message));
      await page.goto(`${server.url}/view/${encodeURIComponent(ROOM)}`);
      // Joining late, the page gets the state and then the message.
      await waitLong(async () => (await layout(page)).text === TEXT, `the message at ${width}x${height}`);
      const l = await layout(page);
      assert.ok(l.shown && !l.cut && l.inside && l.below && l.digitsWhole, `${width}x${height}: ${JSON.stringify(l)}`);
      assert.ok(l.lines >= 1 && l.lines <= 3, `${width}x${height}: ${l.lines} lines`);
      await page.screenshot({ path: path.join(SHOTS, `message-${width}x${height}.png`) });
      pages.push(page);
    }
    await console_.waitFor((s) => s.displays === 3 && s.messageSeen === 3, 'the console to count three receipts');

    console_.send('focus on');
    await waitLong(async () => (await layout(pages[0])).focus, 'focus');
    await pages[0].screenshot({ path: path.join(SHOTS, 'message-focus-1920x1080.png') });
    console_.send('blackout on');
    await waitLong(async () => (await layout(pages[2])).black, 'blackout');
    console_.send('blackout off');
    console_.send('focus off');
    console_.send('message');
    await waitLong(async () => !(await layout(pages[1])).shown && !(await layout(pages[1])).black, 'hidden');
    assert.deepEqual(pageErrors, []);
  });
});
