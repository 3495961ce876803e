// Asks Node which encoding each label names, as an outside check of our label table.
// Input lines: a label as written; output lines: the encoding's name, or "?" when Node knows no such label.
'use strict';
const fs = require('fs');
const labels = fs.readFileSync(process.argv[2], 'utf8').split('\n').slice(0, -1);
const names = labels.map((l) => { try { return new TextDecoder(l).encoding; } catch { return '?'; } });
fs.writeFileSync(process.argv[3], names.join('\n') + '\n');
