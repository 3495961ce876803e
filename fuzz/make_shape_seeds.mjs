// Writes the seeds of the answer shapes that cost a reader far more than their size (run with node from
// the repository root; the output is committed under fuzz/seeds/):
//   runreport_answer/many_columns  rows that each bring a column name not seen before
//   ords_answer/many_keys          a page of 21 rows whose objects have many keys, none shared
//   select_check/long_word         a query of one word of 256 KiB, "nq" repeated: a q or an n that reads back
//                                  over the name characters before it costs the square of the word's length
//   select_check/long_xml_chain    a parsed XML value read through a chain of 4,096 member calls (56 KiB),
//   select_check/deep_xml_readers  and through 8,192 XML readers nested (160 KiB): a gate that walks the
//                                  chain or the arguments again for each reader costs the square of their
//                                  length
// Sized so that a linear reader takes each within about a third of scripts/fuzz's time limit (3 s an input)
// on a loaded machine, so that the runner reports only real timeouts: there a 1 MiB word took 2 s, a chain
// of 16,384 readers up to 3.6 s (the fuzz build spends far more on a reader than on a byte of a word). A
// word that is read back over for each letter still runs far past the limit; that the gate reads chains
// and nested readers in linear time is for the gate's benchmark to judge, at two sizes.
// And, as starting points for the fuzzer rather than as time traps (kept
// small so that the unit tests' replay of every seed stays quick; bench/sql_scan_bench.cpp times these
// shapes at two sizes):
//   select_check/nested_parse_calls  APEX_DATA_PARSER.PARSE nested 48 KiB deep
//   select_check/allowed_call_chain  48 KiB of allowed calls whose arguments a rule reads
//   select_check/nested_programs     stylesheets and XQuery queries nested 48 KiB deep
//   select_check/nested_join_groups  joins nested in parentheses 48 KiB deep
//   select_check/passing_with_queries  48 KiB of WITH queries, each passing the one before's column on
//   select_check/xquery_variables    XQuery parses and PASSING variables, 48 KiB of each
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

fs.writeFileSync('fuzz/seeds/select_check/long_word', `select ${'nq'.repeat(1 << 17)} from dual`);
const chainedReaders = 4096;
const nestedReaders = 8192;
fs.writeFileSync('fuzz/seeds/select_check/long_xml_chain',
  `select xmltype(:b)${".extract('/a')".repeat(chainedReaders)}.getclobval() from dual`);
fs.writeFileSync('fuzz/seeds/select_check/deep_xml_readers',
  `select ${'extractvalue('.repeat(nestedReaders)}xmltype(:b)${", '/a')".repeat(nestedReaders)} from dual`);
const parseCalls = (48 << 10) / 34;
fs.writeFileSync('fuzz/seeds/select_check/nested_parse_calls',
  `select * from t, table(${'apex_data_parser.parse('.repeat(parseCalls)}t.b${", 'x.csv')".repeat(parseCalls)})`);
const allowedCall = "dbms_lob.getlength(t.c) > 0 and dbms_xplan.display_cursor('a', 0, 'ALL') is not null and " +
  "apex_data_parser.parse(t.b, 'x.csv', p_xlsx_sheet_name => 'S') is not null and ";
fs.writeFileSync('fuzz/seeds/select_check/allowed_call_chain',
  `select 1 from t where ${allowedCall.repeat((48 << 10) / allowedCall.length)}1 = 1`);
const programs = (48 << 10) / 64;
fs.writeFileSync('fuzz/seeds/select_check/nested_programs',
  `select ${"xmltransform(xmlquery('/r' passing ".repeat(programs)}t.doc${" returning content), t.xsl)".repeat(programs)} from t`);
const joinGroups = (48 << 10) / 20;
fs.writeFileSync('fuzz/seeds/select_check/nested_join_groups',
  `select m.c || 'x', xmltype(m.c) from ${'(t join '.repeat(joinGroups)}u m${' on 1 = 1)'.repeat(joinGroups)}`);
let withQueries = 'with w0 as (select c from t)';
let passed = 0;
while (withQueries.length < (48 << 10)) {
  passed += 1;
  withQueries += `, w${passed} as (select w${passed - 1}.c, xmltype(w${passed - 1}.c) x from w${passed - 1})`;
}
fs.writeFileSync('fuzz/seeds/select_check/passing_with_queries',
  `${withQueries} select xmltype(w${passed}.c) || 'x' from w${passed}`);
const variables = (24 << 10) / 24;
fs.writeFileSync('fuzz/seeds/select_check/xquery_variables',
  `select xmlquery('${'parse-xml($d/r/text()) '.repeat(variables)}' passing ${'t.c as "d", '.repeat(variables)}` +
  `t.c as "e" returning content) from t`);

// Integration archives that lie about their sizes, for both archive targets (iar_archive, iar_flow):
//   lying_sizes          a few hundred bytes whose headers declare a member of 300 MiB compressed, 600 unpacked
//   lying_project_size   a project that declares 40 MiB and holds 66 bytes
//   zeros_unused         100 MiB of zeros (104 KB) in a member the flow never reads
//   zeros_read           the same zeros in the member the flow's one assignment reads
//   zeros_small_header   the zeros as the project, declared as 1 KiB
const { deflated, zeros, zipByHand } = await import('../tests/support/zip_by_hand.mjs');
const project = '<icsproject><processor name="a1"><resource location="a1/expr.properties"/></processor>' +
  '<orchestration><assignment refUri="a1"/></orchestration></icsproject>';
const projectMember = deflated('PROJECT-INF/project.xml', project);
const expressions = deflated('a1/expr.properties', 'TextExpression: 1\nVariableName: x\n');
const archives = {
  lying_sizes: [projectMember, expressions,
    { ...deflated('resources/big.bin', 'tiny'), declared: { compressed: 300 << 20, size: 600 << 20 } }],
  lying_project_size: [{ ...projectMember, declared: { size: 40 << 20 } }, expressions],
  zeros_unused: [projectMember, expressions, zeros('lib/zeros.bin', 100)],
  zeros_read: [projectMember, zeros('a1/expr.properties', 100)],
  zeros_small_header: [{ ...zeros('PROJECT-INF/project.xml', 100), declared: { size: 1024 } }],
};
for (const [name, members] of Object.entries(archives))
  for (const target of ['iar_archive', 'iar_flow']) fs.writeFileSync(`fuzz/seeds/${target}/${name}`, zipByHand(members));
