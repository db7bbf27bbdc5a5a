// Loaded before mock-llm: its JSON body parser keeps express's default limit of 100 kB, while a
// real chat endpoint takes requests of several megabytes; the co-worker's requests with the
// whole tool catalogue come close to that default.
const path = require('path');
const express = require(require.resolve('express', {
  paths: [path.join(__dirname, '../../third_party/node_modules/@dwmkerr/mock-llm')],
}));
const json = express.json;
express.json = (optionen = {}) => json({ limit: '16mb', ...optionen });
