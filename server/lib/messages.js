'use strict';

// Speaker messages: the "<namespace>:message" event a console sends to its room and the
// "<namespace>:message:receive" receipts displays send back. Each check returns null when the
// payload is acceptable, or the error text that goes back in the acknowledgement.

const MAX_MESSAGE_CHARS = 280;
const MAX_ID_CHARS = 100;
const NAMED_COLORS = new Set(['white', 'yellow', 'red', 'green']);
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
// C0, DEL and C1: a message is one line of visible text.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
// The white space a sender trims (ASCII only, as the devices do).
const trim = (text) => text.replace(/^[ \t\n\r\v\f]+|[ \t\n\r\v\f]+$/g, '');

const isAbsent = (v) => v === undefined || v === null;
const isColor = (c) => NAMED_COLORS.has(c) || HEX_COLOR.test(c);

// Why `text` cannot be shown, or null.
function messageTextError(text) {
  if (typeof text !== 'string') return '"text" must be a text';
  const trimmed = trim(text);
  if (CONTROL.test(trimmed)) return '"text" holds control characters';
  // Characters are code points, as the devices count them.
  const count = [...trimmed].length;
  if (count > MAX_MESSAGE_CHARS) return `"text" has ${count} characters, more than ${MAX_MESSAGE_CHARS}`;
  return null;
}

function checkSpeakerMessage(p) {
  if (isAbsent(p)) return '"payload" must be a message object';
  if (typeof p.id !== 'string' || p.id === '' || p.id.length > MAX_ID_CHARS) {
    return `"id" must be a text of 1 to ${MAX_ID_CHARS} characters`;
  }
  if (!isAbsent(p.text)) {
    const error = messageTextError(p.text);
    if (error) return error;
  }
  if (!isAbsent(p.color) && (typeof p.color !== 'string' || !isColor(p.color))) {
    return '"color" must be white, yellow, red, green or #RRGGBB';
  }
  for (const key of ['visible', 'flash', 'focus', 'blackout']) {
    if (!isAbsent(p[key]) && typeof p[key] !== 'boolean') return `"${key}" must be a boolean`;
  }
  if (!isAbsent(p.sentAt) && !Number.isSafeInteger(p.sentAt)) return '"sentAt" must be a whole number';
  return null;
}

function checkMessageReceipt(p) {
  if (isAbsent(p) || typeof p.member !== 'string' || p.member === '' || typeof p.id !== 'string' || p.id === '') {
    return 'a message receipt needs "member" and "id" texts';
  }
  return null;
}

// The checks by event name (without the namespace) and the receipts' name.
const MESSAGE_EVENT = 'message';
const MESSAGE_RECEIPT = 'message:receive';

// What the show-control API reports of a room's message: null when none was sent.
function messageView(p) {
  return {
    text: trim(p.text ?? ''),
    color: p.color ?? 'white',
    visible: p.visible === true,
    focus: p.focus === true,
    blackout: p.blackout === true,
  };
}

module.exports = {
  MAX_MESSAGE_CHARS,
  MESSAGE_EVENT,
  MESSAGE_RECEIPT,
  checkSpeakerMessage,
  checkMessageReceipt,
  messageTextError,
  messageView,
  isColor,
  trim,
};
