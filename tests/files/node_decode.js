// Decodes byte strings with Node's TextDecoder in fatal mode, as an outside check of our decoders.
// Input lines: "<label> <hex bytes>"; output lines: the text's UTF-8 bytes in hex, "!" for an error,
// or "?" when Node does not know the label.
'use strict';
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
const decoders = new Map();
const out = [];
for (const line of lines) {
  if (!line) continue;
  const [label, hex = ''] = line.split(' ');
  if (!decoders.has(label)) {
    try {
      // The mark is part of the text for our decoders; asking this of the single-byte decoders
      // trips Node's Latin-1 short cut, so only the Unicode ones are asked.
      decoders.set(label, new TextDecoder(label, { fatal: true, ignoreBOM: label.startsWith('utf-') }));
    } catch {
      decoders.set(label, null);
    }
  }
  const decoder = decoders.get(label);
  if (!decoder) {
    out.push('?');
    continue;
  }
  try {
    out.push(Buffer.from(decoder.decode(Buffer.from(hex, 'hex')), 'utf8').toString('hex'));
  } catch {
    out.push('!');
  }
}
fs.writeFileSync(process.argv[3], out.join('\n') + '\n');
