// Writes the seeds of the answer shapes that cost a reader far more than their size (run with node from
// the repository root; the output is committed under fuzz/seeds/):
//   runreport_answer/many_columns  rows that each bring a column name not seen before
//   ords_answer/many_keys          a page of 21 rows whose objects have many keys, none shared
// Sized so that a reader that is quadratic in them runs past scripts/fuzz's time limit, while a linear
// one reads them in milliseconds.
import fs from 'node:fs';

const columns = 3000;
let rows = '';
for (let i = 0; i < columns; i++) rows += `<ROW><c${i}/></ROW>`;
fs.writeFileSync('fuzz/seeds/runreport_answer/many_columns',
  `report:<DATA_DS><__TELKACOLSET__></__TELKACOLSET__><__TELKAROWSET__>${rows}</__TELKAROWSET__></DATA_DS>`);

const keys = 400;
const items = [];
for (let r = 0; r < 21; r++) {
  const members = [];
  for (let k = 0; k < keys; k++) members.push(`"k${r}_${k}":${k}`);
  items.push(`{${members.join(',')}}`);
}
fs.writeFileSync('fuzz/seeds/ords_answer/many_keys',
  `{"items":[{"statementId":1,"resultSet":{"metadata":[],"items":[${items.join(',')}],"hasMore":false}}]}`);
