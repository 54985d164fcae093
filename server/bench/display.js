#!/usr/bin/env node
'use strict';

// Browser display figures, printed (never pass/fail): the page's weight, its CPU while counting
// in headless Chromium, and how far its second strays from the console's, beside a native
// display's. Needs Chromium and a built cuewise-device (see test/browser.js).
//   node bench/display.js [seconds]

const { startServer, NS } = require('../test/helpers');
const { missing, launchBrowser, startDevice } = require('../test/browser');

const ROOM = 'Bench Room';
const seconds = Math.max(3, Math.min(600, Number(process.argv[2]) || 10));

function secondsOf(text) {
  const m = /^(-?)(\d+):(\d\d)$/.exec(text);
  return m ? (m[1] ? -1 : 1) * (Number(m[2]) * 60 + Number(m[3])) : NaN;
}

async function main() {
  const why = missing();
  if (why) {
    console.log(`display bench skipped: ${why}`);
    return;
  }
  const server = await startServer();
  const consoleDevice = startDevice(`${server.url}/${NS}`, ROOM, 'Console');
  const native = startDevice(`${server.url}/${NS}`, ROOM, 'Display');
  const browser = await launchBrowser();
  try {
    await consoleDevice.waitFor((s) => s.room === ROOM, 'the console');
    await native.waitFor((s) => s.room === ROOM, 'the native display');

    const files = ['/view/Bench%20Room', '/view/_/display.css', '/view/_/display.js', '/view/_/socket.io.min.js'];
    let total = 0;
    for (const f of files) {
      const bytes = (await (await fetch(`${server.url}${f}`)).arrayBuffer()).byteLength;
      total += bytes;
      console.log(`weight ${f.padEnd(28)} ${bytes} bytes`);
    }
    console.log(`weight total (HTML + CSS + JS + Socket.IO client): ${total} bytes, uncompressed`);

    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    await page.goto(`${server.url}/view/Bench%20Room`);
    consoleDevice.send('digit 0 +1'); // 10:00
    await consoleDevice.waitFor((s) => s.currentTime === 600, 'the console at 10:00');
    await native.waitFor((s) => s.currentTime === 600, 'the native display at 10:00');
    while ((await page.textContent('#time')) !== '10:00') await new Promise((r) => setTimeout(r, 20));
    consoleDevice.send('start');
    await native.waitFor((s) => s.running === true, 'the native display running');

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const before = await metric();
    const changes = await page.evaluate(
      (ms) =>
        new Promise((resolve) => {
          let n = 0;
          const seen = new MutationObserver((records) => (n += records.length));
          seen.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
          setTimeout(() => resolve(n), ms);
        }),
      seconds * 1000,
    );
    const after = await metric();
    const busy = after.TaskDuration - before.TaskDuration;
    console.log(`cpu while counting ${seconds} s: ${((100 * busy) / seconds).toFixed(2)} % of one core (task time ${(busy * 1000).toFixed(1)} ms, script ${((after.ScriptDuration - before.ScriptDuration) * 1000).toFixed(1)} ms, layouts ${after.LayoutCount - before.LayoutCount}, style recalcs ${after.RecalcStyleCount - before.RecalcStyleCount})`);
    console.log(`page changes while counting: ${changes} in ${seconds} s`);

    // Then, every 50 ms for as long again: how many seconds each display is from the console.
    const spread = { page: [0, 0], native: [0, 0] };
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const c = consoleDevice.state.currentTime;
      const p = secondsOf(await page.textContent('#time')) - c;
      const n = native.state.currentTime - c;
      spread.page = [Math.min(spread.page[0], p), Math.max(spread.page[1], p)];
      spread.native = [Math.min(spread.native[0], n), Math.max(spread.native[1], n)];
      await new Promise((r) => setTimeout(r, 50));
    }
    console.log(`seconds away from the console, min..max: browser page ${spread.page[0]}..${spread.page[1]}, native display ${spread.native[0]}..${spread.native[1]} (sampled every 50 ms)`);
  } finally {
    await browser.close();
    await consoleDevice.stop();
    await native.stop();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
