// Parses URLs with Node's URL class, as an outside check of our origin parser and base-URL reader.
// Input lines: the URL's UTF-8 bytes in hex; output lines: "<scheme> <host> <port>", with "-" for an
// empty host or an absent (or default) port, or "!" when the URL does not parse. With a third argument
// "path", each line also has " <path>".
'use strict';
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').slice(0, -1);
const withPath = process.argv[4] === 'path';
const out = [];
for (const line of lines) {
  let url;
  try {
    url = new URL(Buffer.from(line, 'hex').toString('utf8'));
  } catch {
    out.push('!');
    continue;
  }
  const origin = `${url.protocol.slice(0, -1)} ${url.hostname || '-'} ${url.port || '-'}`;
  out.push(withPath ? `${origin} ${url.pathname}` : origin);
}
fs.writeFileSync(process.argv[3], out.join('\n') + '\n');
