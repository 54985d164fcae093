'use strict';

// Several server processes sharing rooms through Redis, and the bound on questions to all of them.

// How long a server waits for the others' answer to a question about the whole cluster (a member
// list, a count). A frozen peer costs each question this long; a relay never waits on one.
const CLUSTER_ANSWER_MS = 2000;

// The adapter bounds a silent peer by itself; a silent Redis would leave the question queued
// until Redis is back, so it gets its own bound.
function clusterAnswer(promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('no answer from the cluster')), CLUSTER_ANSWER_MS + 500);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Keeps a Redis password out of the log.
function withoutPassword(url) {
  try {
    const u = new URL(url);
    if (u.password) u.password = '***';
    return u.toString();
  } catch {
    return '(unparsable REDIS_URL)';
  }
}

async function createRedisAdapter(url, log) {
  // Loaded only here, so a venue without Redis needs neither package at run time.
  const { createClient } = require('redis');
  const { createAdapter } = require('@socket.io/redis-adapter');
  let started = false;
  // At start an unreachable Redis is a configuration error: give up after a few
  // tries. Once running, keep retrying so a Redis restart does not end the relay.
  const reconnectStrategy = (retries, cause) =>
    !started && retries >= 4 ? new Error(`cannot reach Redis at ${withoutPassword(url)}: ${cause && cause.message}`) : Math.min(100 * 2 ** retries, 3000);
  const pub = createClient({ url, socket: { reconnectStrategy } });
  const sub = pub.duplicate();
  for (const c of [pub, sub]) c.on('error', (e) => log(`error redis: ${e && e.message}`));
  const connecting = await Promise.allSettled([pub.connect(), sub.connect()]);
  const failed = connecting.find((r) => r.status === 'rejected');
  if (failed) {
    await Promise.allSettled([pub.disconnect(), sub.disconnect()]);
    throw failed.reason;
  }
  started = true;
  return {
    adapter: createAdapter(pub, sub, { requestsTimeout: CLUSTER_ANSWER_MS }),
    close: async () => {
      await Promise.allSettled([pub.quit(), sub.quit()]);
    },
  };
}

module.exports = { CLUSTER_ANSWER_MS, clusterAnswer, createRedisAdapter };
