'use strict';

// What the server listens on and serves, from options or the environment (see README.md).

const DEFAULT_NAMESPACE = 'com.larkspire.timer';

const DEFAULTS = Object.freeze({
  port: 4000,
  host: '0.0.0.0',
  namespaces: [DEFAULT_NAMESPACE],
  oscPort: 9000,
});

function parseNamespaces(value) {
  const list = (Array.isArray(value) ? value : String(value).split(','))
    .map((n) => String(n).trim().replace(/^\/+/, ''))
    .filter((n) => n !== '');
  const unique = [...new Set(list)];
  if (unique.length === 0) throw new Error('no namespace configured');
  return unique;
}

// A host as it stands in a URL: IPv6 addresses go in brackets.
function urlHost(host) {
  return host.includes(':') ? `[${host}]` : host;
}

function optionsFromEnv(env) {
  const port = env.PORT === undefined || env.PORT === '' ? DEFAULTS.port : Number(env.PORT);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`PORT must be an integer from 0 to 65535, got "${env.PORT}"`);
  }
  const ms = (name) => {
    if (env[name] === undefined || env[name] === '') return undefined;
    const value = Number(env[name]);
    if (!Number.isInteger(value) || value < 1 || value > 2147483647) {
      throw new Error(`${name} must be a positive integer (milliseconds), got "${env[name]}"`);
    }
    return value;
  };
  // Room events a socket may send a second (the burst is twice that); lib/relay.js has the default.
  const rate = env.ROOM_EVENT_RATE ? Number(env.ROOM_EVENT_RATE) : undefined;
  if (rate !== undefined && !(Number.isInteger(rate) && rate >= 1)) {
    throw new Error(`ROOM_EVENT_RATE must be a positive integer (events a second), got "${env.ROOM_EVENT_RATE}"`);
  }
  let oscPort = DEFAULTS.oscPort;
  if (env.OSC_PORT === 'off') oscPort = null;
  else if (env.OSC_PORT !== undefined && env.OSC_PORT !== '') {
    oscPort = Number(env.OSC_PORT);
    if (!Number.isInteger(oscPort) || oscPort < 0 || oscPort > 65535) {
      throw new Error(`OSC_PORT must be an integer from 0 to 65535 or "off", got "${env.OSC_PORT}"`);
    }
  }
  const oscAllow = env.OSC_ALLOW ? env.OSC_ALLOW.split(',').map((a) => a.trim()).filter((a) => a !== '') : undefined;
  return {
    eventRate: rate === undefined ? undefined : { perSecond: rate, burst: 2 * rate },
    port,
    oscPort,
    apiKey: env.API_KEY || undefined,
    oscAllow,
    host: env.HOST || DEFAULTS.host,
    pingInterval: ms('PING_INTERVAL'),
    pingTimeout: ms('PING_TIMEOUT'),
    namespaces: env.NAMESPACES ? parseNamespaces(env.NAMESPACES) : DEFAULTS.namespaces,
    redisUrl: env.REDIS_URL || undefined,
    eventsDir: env.EVENTS_DIR || undefined,
    stats: Boolean(env.CUEWISE_STATS) && env.CUEWISE_STATS !== '0',
  };
}

module.exports = { DEFAULT_NAMESPACE, DEFAULTS, parseNamespaces, urlHost, optionsFromEnv };
