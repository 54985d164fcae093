'use strict';

// Speaker messages through the relay: a valid "message" reaches the whole room, a malformed one
// is refused before anything is relayed, and "message:receive" receipts reach the room's consoles
// only. The show-control API reports the room's last message.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./helpers');
const { messageTextError, checkSpeakerMessage } = require('../lib/messages');
const { createRoomsState } = require('../lib/rooms-state');
const { NS } = h;

const asConsole = (id) => ({ isConsole: true, deviceUUID: id, system: 'windows' });
const asDisplay = (id) => ({ isConsole: false, deviceUUID: id, system: 'windows' });
const message = (over = {}) => ({
  id: 'm1',
  text: 'Wrap up',
  color: 'yellow',
  visible: true,
  flash: false,
  focus: false,
  blackout: false,
  sentAt: 1760000000000,
  ...over,
});

// What each socket got under `event`, once a mark sent after it arrived everywhere.
async function receivedBy(sockets, sender, room, event) {
  const mark = `mark-${Math.random()}`;
  await h.request(sender, `${NS}:notification`, h.envelope([room], mark));
  const out = [];
  for (const s of sockets) {
    await h.nextEvent(s, mark);
    out.push(s.received.filter((r) => r.event === event).map((r) => r.args[0].payload));
  }
  return out;
}

describe('speaker messages', () => {
  const fx = h.serverFixture();
  const open = () => fx.open();

  it('check text, colour and member types as the devices do', () => {
    const cases = [
      [message(), null],
      [message({ text: `  ${'é'.repeat(280)}  `, color: '#A0b0C0' }), null],
      [message({ text: null, color: null, visible: null }), null],
      [message({ text: 'x'.repeat(281) }), /281 characters/],
      [message({ text: '🎤'.repeat(281) }), /281 characters/],
      [message({ text: 'line\nbreak' }), /control characters/],
      [message({ text: 'esc\u001b[2J' }), /control characters/],
      [message({ text: 'c1\u0085' }), /control characters/],
      [message({ text: 42 }), /"text" must be a text/],
      [message({ id: '' }), /"id"/],
      [message({ id: 7 }), /"id"/],
      [message({ color: 'blue' }), /"color"/],
      [message({ color: '#12345' }), /"color"/],
      [message({ visible: 'true' }), /"visible" must be a boolean/],
      [message({ blackout: 1 }), /"blackout" must be a boolean/],
      [message({ sentAt: 1.5 }), /"sentAt"/],
      [null, /message object/],
    ];
    for (const [payload, expected] of cases) {
      const error = checkSpeakerMessage(payload);
      if (expected === null) assert.equal(error, null, JSON.stringify(payload));
      else assert.match(error ?? '', expected, JSON.stringify(payload).slice(0, 80));
    }
    assert.equal(messageTextError('\t trimmed \n'), null, 'surrounding white space is trimmed first');
  });

  it('relays a valid message to the whole room and refuses a malformed one, relaying nothing', async () => {
    const [c, d1, d2] = await Promise.all([1, 2, 3].map(open));
    await h.join(c, 'M1', asConsole('c'));
    await h.join(d1, 'M1', asDisplay('d1'));
    await h.join(d2, 'M1', asDisplay('d2'));
    const event = `${NS}:message`;
    const good = await h.request(c, `${NS}:notification`, h.envelope(['M1'], event, message(), ['c']));
    assert.equal(good.err, undefined);
    assert.equal(good.total, 3);
    for (const bad of [message({ text: 'x'.repeat(281) }), message({ text: 'a\u0007b' }), message({ color: 7 })]) {
      const ack = await h.request(c, `${NS}:notification`, h.envelope(['M1'], event, bad, ['c']));
      assert.ok(ack.err, JSON.stringify(bad).slice(0, 60));
    }
    // The bare name (no namespace) is checked as well.
    const bare = await h.request(c, `${NS}:notification`, h.envelope(['M1'], 'message', message({ id: '' }), ['c']));
    assert.ok(bare.err);
    assert.deepEqual(await receivedBy([c, d1, d2], c, 'M1', event), [[message()], [message()], [message()]]);
  });

  it('sends receipts to the consoles of the room only, and refuses malformed ones', async () => {
    const [c1, c2, d1, d2] = await Promise.all([1, 2, 3, 4].map(open));
    await h.join(c1, 'M2', asConsole('c1'));
    await h.join(c2, 'M2', asConsole('c2'));
    await h.join(d1, 'M2', asDisplay('d1'));
    await h.join(d2, 'M2', asDisplay('d2'));
    const event = `${NS}:message:receive`;
    const receipt = { member: 'd1', id: 'm1' };
    const ack = await h.request(d1, `${NS}:notification`, h.envelope(['M2'], event, receipt, ['d1']));
    assert.equal(ack.err, undefined);
    assert.equal(ack.total, 2, 'the two consoles');
    for (const bad of [{ member: 'd1' }, { member: '', id: 'm1' }, { member: 'd1', id: 3 }]) {
      assert.ok((await h.request(d1, `${NS}:notification`, h.envelope(['M2'], event, bad, ['d1']))).err);
    }
    assert.deepEqual(await receivedBy([c1, c2, d1, d2], d2, 'M2', event), [[receipt], [receipt], [], []]);
  });

  it('keeps the last message of a room for the show-control API', () => {
    const state = createRoomsState({ now: () => 1000 });
    assert.equal(state.view(NS, 'R').message, null);
    state.relayed(NS, h.envelope(['R'], `${NS}:message`, message({ text: ' Mic off ', focus: true })));
    assert.deepEqual(state.view(NS, 'R').message, {
      text: 'Mic off',
      color: 'yellow',
      visible: true,
      focus: true,
      blackout: false,
    });
    state.relayed(NS, h.envelope(['R'], `${NS}:update`, { currentTime: 60, reminderTime: 10, running: false }));
    assert.equal(state.view(NS, 'R').message.text, 'Mic off', 'a state leaves the message');
  });
});
