// The command channel under long use: thousands of calls in a row, each answered with its own reply, and
// a reply that comes long after its call (the page's script engine has dropped what it held meanwhile).
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const PAGE_SQL = "select je_header_id, je_line_num from GL_JE_LINES order by je_header_id, je_line_num";

// Page script: `count` calls from `first` on, `parallel` at a time, mixing a page of rows (whose rows
// depend on its offset), settings, and an unknown command (whose error names it). Resolves with the
// calls whose answer was not theirs, and each page's first row by offset.
async function mixedCalls(first, count, parallel, connectionId, sql) {
  const invoke = window.__QV_TEST__.invoke;
  const wrong = [];
  const firstRows = {};
  const one = async (i) => {
    const kind = i % 3;
    if (kind === 0) {
      const offset = (i * 20) % 4980;
      const r = await invoke("execute_sql", { sql, params: [], connectionId, offset, pageSize: 20 });
      if (!r.ok || r.value.rowCount !== 20) return wrong.push({ i, r: JSON.stringify(r).slice(0, 200) });
      firstRows[offset] = r.value.rows[0];
    } else if (kind === 1) {
      const r = await invoke("load_settings", {});
      if (!r.ok || typeof r.value?.theme !== "string") wrong.push({ i, r: JSON.stringify(r).slice(0, 200) });
    } else {
      const r = await invoke(`no_such_command_${i}`, {});
      if (r.ok || r.error !== `Command no_such_command_${i} not found`) wrong.push({ i, r: JSON.stringify(r) });
    }
  };
  for (let i = first; i < first + count; i += parallel) {
    await Promise.all(Array.from({ length: Math.min(parallel, first + count - i) }, (_, k) => one(i + k)));
  }
  return { wrong, firstRows };
}

export async function channelChecks({ check, driver, invoke, expectEqual, fakeBinary, dataDir, until }) {
  let fake = null;
  let slow = null;
  const created = [];
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "channel.db" });
    slow = await startFakeOracle(fakeBinary, dataDir, { db: "channel-slow.db", extra: ["--answer-delay", "15000"] });

    await check("3,000 calls in a row each get their own answer, and one more still answers", async () => {
      const atp = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: "Channel ORDS", baseUrl: fake.url, atpSchema: "admin", kind: "atp" }),
      });
      created.push(atp.id);
      const total = 3000;
      const chunk = 150; // calls per driver script, well inside its time limit
      const seen = {};
      for (let first = 0; first < total; first += chunk) {
        const { wrong, firstRows } = await driver.inPage(
          `return await (${mixedCalls.toString()})(args[0], args[1], 4, args[2], args[3]);`,
          first, chunk, atp.id, PAGE_SQL,
        );
        if (wrong.length) throw new Error(`calls ${first}..${first + chunk}: ${JSON.stringify(wrong.slice(0, 3))}`);
        for (const [offset, row] of Object.entries(firstRows)) {
          // The same page always comes back with the same rows: no answer went to another call.
          if (seen[offset]) expectEqual(row, seen[offset], `first row at offset ${offset}`);
          seen[offset] = row;
        }
      }
      const rows = Object.entries(seen).sort(([a], [b]) => a - b).map(([, r]) => Number(r.JE_HEADER_ID ?? r.je_header_id));
      if (rows.some((id, k) => k > 0 && id <= rows[k - 1])) throw new Error("pages at higher offsets start lower");
      const after = await invoke("load_settings", {});
      expectEqual(after.ok, true, "the call after 3,000");
    });

    await check("a reply that comes 15 s after its call answers that call", async () => {
      const atp = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: "Slow ORDS", baseUrl: slow.url, atpSchema: "admin", kind: "atp" }),
      });
      created.push(atp.id);
      // Started in the page and left alone: nothing else crosses the channel while it waits.
      await driver.inPage(
        `window.__slowCall = { started: Date.now() };
         window.__QV_TEST__.invoke("execute_sql", { sql: "select 41 + 1 as answer from dual", params: [], connectionId: args[0] })
           .then((r) => Object.assign(window.__slowCall, { reply: r, ms: Date.now() - window.__slowCall.started }));
         return null;`,
        atp.id,
      );
      const settled = await until(
        "the slow reply",
        () => driver.inPage("return window.__slowCall.reply ? window.__slowCall : null;"),
        60000,
      );
      expectEqual(settled.reply.ok, true, `slow reply ${JSON.stringify(settled.reply).slice(0, 200)}`);
      expectEqual(settled.reply.value.rows, [{ answer: "42" }], "slow reply rows");
      if (settled.ms < 15000) throw new Error(`answered after ${settled.ms} ms, before the stand-in's delay`);
      expectEqual((await invoke("load_settings", {})).ok, true, "a call after the slow one");
    });
  } finally {
    for (const id of created) await invoke("delete_connection", { id }).catch(() => {});
    fake?.stop();
    slow?.stop();
  }
}
