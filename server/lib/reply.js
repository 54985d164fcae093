'use strict';

// The envelope devices get their answers in: every socket acknowledgement, and the presenter and
// sessions documents over HTTP.

// The devices read "version" as text; an integer would fail their decoding.
const API_VERSION = '1';

// Keys in the order the devices encode and expect. A refused request carries `err` after
// `version`; an acknowledgement (given `begin`, ms) ends with when its handling began and ended.
function reply({ data = [], total = data.length, error = null } = {}, begin) {
  const res = {
    data,
    isNew: false,
    message: error ? error : 'ok',
    total,
    version: API_VERSION,
  };
  if (error) res.err = { hasError: true, message: error };
  if (begin !== undefined) {
    res.timestampBegin = begin;
    res.timestampEnd = Date.now();
  }
  return res;
}

// A JSON answer over HTTP; `head` sends the headers alone.
function sendJson(res, status, body, head = false) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(head ? undefined : text);
}

module.exports = { API_VERSION, reply, sendJson };
