'use strict';

// Counts of the packets written to and read from every connection, for load measurements:
// events by name, acknowledgements as "ack". Installed only when asked for (CUEWISE_STATS), so
// a venue's relay path does no counting.

// The kind of one encoded Socket.IO packet: `2[/ns,][id]["name",...]` is an event, `3...` an
// acknowledgement, the other types go by their names. Reads only the head of the packet, never
// parses the JSON.
const TYPES = { 0: 'connect', 1: 'disconnect', 3: 'ack', 4: 'connect_error', 5: 'binary', 6: 'binary' };

function packetKind(data) {
  if (typeof data !== 'string') return 'binary';
  if (data[0] !== '2') return TYPES[data[0]] || 'other';
  const open = data.indexOf('["');
  const close = open < 0 ? -1 : data.indexOf('"', open + 2);
  if (close < 0 || data[close - 1] === '\\') return 'other';
  return data.slice(open + 2, close);
}

function createStats() {
  const sent = new Map();
  const received = new Map();
  let connections = 0;
  const bump = (counts, key) => counts.set(key, (counts.get(key) || 0) + 1);
  return {
    // Engine.IO carries one Socket.IO packet per "message" packet, in both directions.
    watch(engineSocket) {
      connections += 1;
      engineSocket.on('packetCreate', (p) => p.type === 'message' && bump(sent, packetKind(p.data)));
      engineSocket.on('packet', (p) => p.type === 'message' && bump(received, packetKind(p.data)));
    },
    snapshot() {
      return { connections, sent: Object.fromEntries(sent), received: Object.fromEntries(received) };
    },
  };
}

module.exports = { createStats, packetKind };
