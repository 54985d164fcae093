'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const h = require('./helpers');

const ENTRY = path.join(__dirname, '..', 'index.js');

function start(env) {
  const child = spawn(process.execPath, [ENTRY], {
    env: { ...process.env, REDIS_URL: '', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.lines = [];
  child.stderrText = '';
  child.stderr.on('data', (d) => (child.stderrText += d));
  readline.createInterface({ input: child.stdout }).on('line', (l) => child.lines.push(l));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

describe('command line', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    it(`prints the listening line with the real port, logs connections and joins, stops on ${signal}`, async (t) => {
      const child = start({ PORT: '0', HOST: '127.0.0.1', NAMESPACES: 'com.larkspire.timer, venue.two' });
      t.after(() => child.kill('SIGKILL'));
      await h.until(() => child.lines.length > 0 || child.exitCode !== null, 'the listening line');
      const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)$/.exec(child.lines[0]);
      assert.ok(m, `first line was "${child.lines[0]}" (stderr: ${child.stderrText})`);
      const port = Number(m[1]);
      assert.ok(port > 0);

      const socket = await h.client({ url: `http://127.0.0.1:${port}` }, 'venue.two');
      const ack = await h.join(socket, 'stage', { isConsole: true }, 'venue.two');
      assert.deepEqual(ack.data, [{ room: 'stage' }]);
      await h.until(() => child.lines.some((l) => l.startsWith('join /venue.two ')), 'the join line');
      assert.ok(child.lines.some((l) => l.startsWith(`connect /venue.two ${socket.id}`)));
      assert.equal(child.lines.filter((l) => l.startsWith('listening on')).length, 1);

      const closed = new Promise((resolve) => socket.once('disconnect', resolve));
      child.kill(signal);
      assert.deepEqual(await h.withLimit(child.exited, 'the process to exit'), { code: 0, signal: null });
      await h.withLimit(closed, 'the client to be disconnected');
    });
  }

  it('refuses a bad PORT with a message and a failing exit code', async () => {
    const child = start({ PORT: 'forty', HOST: '127.0.0.1' });
    const { code } = await h.withLimit(child.exited, 'the process to exit');
    assert.equal(code, 1);
    assert.match(child.stderrText, /PORT/);
  });
});
