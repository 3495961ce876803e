// Base URLs that name the local stand-in (the pod) and another host at once, through the real program:
// the other host, a listener on 127.0.0.2, never hears from it. An assistant's change of a connection's
// URL to such a form is refused, and the person's next query and connection check go to the pod; the
// page's commands and the import refuse the forms too, and a host name the HTTP client refuses; a form
// stored before is kept and shown, fails every call before anything is sent, and an edit fixes it.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { startMcpSession } from "./mcp_session.mjs";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const ONE_ROW = "select 1 as one from dual";
const REFUSED = "Request failed: the base URL ";

// The forms, with {pod} and {other} for the two authorities; `readAsPod` ones are read as the pod's URL,
// the others are refused wherever they enter and nothing is sent to them.
const FORMS = [
  { name: "backslash", pattern: "http://{pod}\\@{other}" },
  { name: "doubled backslash", pattern: "http://{pod}\\\\@{other}" },
  { name: "encoded backslash", pattern: "http://{pod}%5C@{other}" },
  { name: "user information", pattern: "http://{pod}@{other}" },
  { name: "user information naming the other host", pattern: "http://{other}@{pod}" },
  { name: "tab", pattern: "http://{pod}\t@{other}" },
  { name: "reverse order", pattern: "http://{other}\\@{pod}" },
  { name: "fragment", pattern: "http://{pod}#@{other}", readAsPod: true },
  { name: "query", pattern: "http://{pod}?@{other}", readAsPod: true },
];

// A listener on 127.0.0.2 that keeps every byte it is sent and answers each request with an empty 404.
function startOtherHost() {
  return new Promise((resolve, reject) => {
    let received = "";
    const server = createServer((socket) => {
      received += "[connection]";
      socket.on("data", (chunk) => {
        received += chunk.toString("latin1");
        if (received.includes("\r\n\r\n")) socket.end("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      });
      socket.on("error", () => {});
    });
    server.on("error", reject);
    server.listen(0, "127.0.0.2", () => resolve({
      authority: `127.0.0.2:${server.address().port}`,
      received: () => received,
      stop: () => server.close(),
    }));
  });
}

export async function baseUrlHostChecks({ check, invoke, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  let other = null;
  let mcp = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "base-url-hosts.db" });
    other = await startOtherHost();
    const pod = fake.url.slice("http://".length);
    const urlOf = (form) => form.pattern.replace("{pod}", pod).replace("{other}", other.authority);
    mcp = await startMcpSession(invoke);
    const { tool } = mcp;
    // The stand-in's own credentials: a request that carries them anywhere but the pod is the fault.
    const fusionFields = { nickname: "Hosts pod", mcpData: true };
    const atpFields = { nickname: "Hosts database", kind: "atp", atpSchema: "admin", mcpAtp: true };
    const fusion = await ok(invoke, "create_connection", { input: connectionInput({ ...fusionFields, baseUrl: fake.url }) });
    const atp = await ok(invoke, "create_connection", { input: connectionInput({ ...atpFields, baseUrl: fake.url }) });
    const query = () => invoke("execute_sql", { sql: ONE_ROW, params: [], connectionId: fusion.id });
    const probe = () => invoke("check_atp_connection", { connectionId: atp.id });
    const stored = async (id) => (await ok(invoke, "list_connections", {})).connections.find((c) => c.id === id);
    const putBack = async (record, fields) => ok(invoke, "update_connection", {
      id: record.id, input: connectionInput({ ...fields, baseUrl: fake.url }),
    });

    await check("an assistant cannot point a connection's password at another host through its URL", async () => {
      for (const form of FORMS) {
        for (const [record, fields] of [[fusion, fusionFields], [atp, atpFields]]) {
          const answer = await tool("update_connection", { name: fields.nickname, instance: urlOf(form) });
          expectEqual(answer.isError, !form.readAsPod, `${form.name}: refused (${answer.message ?? ""})`);
          expectEqual((await stored(record.id)).password, "Welcome1", `${form.name}: the password stays with the pod`);
          // The person's next query and check go to the pod and work there.
          const reply = record === fusion ? await query() : await probe();
          expectEqual(reply.ok, true, `${form.name}: the call after the change (${JSON.stringify(reply.error ?? "")})`);
          if (form.readAsPod) await putBack(record, fields);
        }
      }
      expectEqual(other.received(), "", "what reached the other host");
    });

    await check("the page's commands and the import refuse a base URL that names another host", async () => {
      const refusals = {
        backslash: "The URL must not contain \"\\\".",
        "user information": "The URL must not contain a user name or password (an \"@\" before the host).",
        tab: "The URL must not contain white space or control characters.",
      };
      for (const [name, text] of Object.entries(refusals)) {
        const form = FORMS.find((f) => f.name === name);
        const input = connectionInput({ nickname: "Refused", baseUrl: urlOf(form) });
        expectEqual(await invoke("create_connection", { input }), { ok: false, error: text }, `create, ${name}`);
        expectEqual(await invoke("update_connection", { id: fusion.id, input }), { ok: false, error: text }, `update, ${name}`);
      }
      const path = join(dataDir, "base-url-hosts.json");
      writeFileSync(path, JSON.stringify({
        format: "quorvane-connections", version: 1, exportedAt: 0,
        connections: FORMS.map((form) => ({ nickname: form.name, baseUrl: urlOf(form) })),
      }));
      const rows = await ok(invoke, "preview_connection_import", { path });
      expectEqual(rows.map((r) => r.outcome), FORMS.map((f) => (f.readAsPod ? "new" : "invalid")), "import outcomes");
      expectEqual(rows.find((r) => r.nickname === "backslash").reason, refusals.backslash, "import reason");
      expectEqual(other.received(), "", "what reached the other host");
    });

    await check("a host name the HTTP client refuses is refused wherever a URL enters, saying why", async () => {
      const url = "http://pod.ex)mple.test/";
      const text = "The URL must not have any of { } ! \" $ & ' ( ) * + , ; = ` in its host name.";
      const input = connectionInput({ nickname: "Refused host", baseUrl: url });
      expectEqual(await invoke("create_connection", { input }), { ok: false, error: text }, "create");
      expectEqual(await invoke("update_connection", { id: fusion.id, input }), { ok: false, error: text }, "update");
      const answer = await tool("update_connection", { name: fusionFields.nickname, instance: url });
      expectEqual([answer.isError, /`instance` must not have any of/.test(answer.message ?? "")], [true, true],
        `the assistant's change (${answer.message ?? ""})`);
      const path = join(dataDir, "base-url-host-name.json");
      writeFileSync(path, JSON.stringify({
        format: "quorvane-connections", version: 1, exportedAt: 0, connections: [{ nickname: "Host", baseUrl: url }],
      }));
      const [row] = await ok(invoke, "preview_connection_import", { path });
      expectEqual([row.outcome, row.reason], ["invalid", text], "the import's row");
      expectEqual((await stored(fusion.id)).baseUrl, fake.url, "the stored URL");
    });

    await check("a base URL of a refused form stored before is kept and shown, and sends nothing until it is fixed", async () => {
      const file = [join(dataDir, "quorvane", "connections.json"), join(dataDir, "com.quorvane.desktop", "connections.json")]
        .find((f) => existsSync(f));
      for (const form of FORMS.filter((f) => !f.readAsPod)) {
        const book = JSON.parse(readFileSync(file, "utf8"));
        for (const c of book.connections) if (c.id === fusion.id || c.id === atp.id) c.baseUrl = urlOf(form);
        writeFileSync(file, JSON.stringify(book, null, 2));
        expectEqual((await stored(fusion.id)).baseUrl, urlOf(form), `${form.name}: shown as stored`);
        for (const reply of [await query(), await probe()]) {
          if (reply.ok || !String(reply.error).startsWith(REFUSED)) {
            throw new Error(`${form.name}: a call should fail before anything is sent: ${JSON.stringify(reply)}`);
          }
        }
      }
      await putBack(fusion, fusionFields);
      await putBack(atp, atpFields);
      expectEqual([(await query()).ok, (await probe()).ok], [true, true], "the calls after the edit");
      expectEqual(other.received(), "", "what reached the other host");
    });

    await check("the listener on the other host hears a connection that plainly names it", async () => {
      await ok(invoke, "update_connection", {
        id: atp.id, input: connectionInput({ ...atpFields, baseUrl: `http://${other.authority}` }),
      });
      await probe();
      if (!other.received().includes("POST /ords/admin/_/sql")) throw new Error(`the listener heard ${JSON.stringify(other.received())}`);
    });
  } finally {
    await mcp?.close().catch(() => {});
    other?.stop();
    fake?.stop();
  }
}
