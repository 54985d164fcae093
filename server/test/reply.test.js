'use strict';

// The reply envelope is shared by socket acknowledgements and the event documents over HTTP;
// the devices decode it by key order, and only acknowledgements carry timestamps.

const { it } = require('node:test');
const assert = require('node:assert/strict');
const { reply } = require('../lib/reply');

it('builds the reply envelope, keys in order, timestamps only for acknowledgements', () => {
  const cases = [
    ['document', [{ data: [{ id: 'a' }, { id: 'b' }] }], '{"data":[{"id":"a"},{"id":"b"}],"isNew":false,"message":"ok","total":2,"version":"1"}'],
    ['empty document', [{ data: [] }], '{"data":[],"isNew":false,"message":"ok","total":0,"version":"1"}'],
    ['count without data', [{ total: 3 }, 5], '{"data":[],"isNew":false,"message":"ok","total":3,"version":"1","timestampBegin":5,"timestampEnd":"T"}'],
    ['data and its own total', [{ data: [{ room: 'r' }], total: 7 }, 5], '{"data":[{"room":"r"}],"isNew":false,"message":"ok","total":7,"version":"1","timestampBegin":5,"timestampEnd":"T"}'],
    ['refusal', [{ error: 'no' }, 5], '{"data":[],"isNew":false,"message":"no","total":0,"version":"1","err":{"hasError":true,"message":"no"},"timestampBegin":5,"timestampEnd":"T"}'],
    ['nothing at all', [], '{"data":[],"isNew":false,"message":"ok","total":0,"version":"1"}'],
  ];
  for (const [name, args, json] of cases) {
    const before = Date.now();
    const res = reply(...args);
    if ('timestampEnd' in res) {
      assert.ok(res.timestampEnd >= before && res.timestampEnd <= Date.now(), name);
      res.timestampEnd = 'T';
    }
    assert.equal(JSON.stringify(res), json, name);
  }
});
