// ensure_velisto_objects through the real program against a stand-in whose catalog starts empty: the
// report does not run until installed; the install uploads both objects, a second install none, and
// then execute_sql runs. A folder already holding a report made for another account keeps it, and
// runs fail with the missing data model text.
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const podInput = (url, nickname) => connectionInput({ nickname, baseUrl: url });
const startFake = (binary, dataDir, extra) => startFakeOracle(binary, dataDir, { db: "objects.db", extra });

const SQL = { sql: "select 41 + 1 as answer from dual", params: [] };

export async function objectsChecks({ check, invoke, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  try {
    fake = await startFake(fakeBinary, dataDir, ["--empty-catalog"]);
    await check("ensure_velisto_objects installs the report objects, then execute_sql runs", async () => {
      const pod = await ok(invoke, "create_connection", { input: podInput(fake.url, "Empty pod") });
      const before = await invoke("execute_sql", { ...SQL, connectionId: pod.id });
      if (before.ok || !String(before.error).includes("report definition not found")) {
        throw new Error(`the report should be missing before the install: ${JSON.stringify(before)}`);
      }
      expectEqual(await ok(invoke, "ensure_velisto_objects", { connectionId: pod.id }), {
        folder: "/~ADMIN/Velisto", dm: { existed: false, created: true }, report: { existed: false, created: true },
      }, "first install");
      expectEqual(await ok(invoke, "ensure_velisto_objects", { connectionId: pod.id }), {
        folder: "/~ADMIN/Velisto", dm: { existed: true, created: false }, report: { existed: true, created: false },
      }, "second install");
      const page = await ok(invoke, "execute_sql", { ...SQL, connectionId: pod.id });
      expectEqual(page.rows, [{ ANSWER: "42" }], "rows after the install");
    });
  } finally {
    fake?.stop();
  }

  fake = null;
  try {
    fake = await startFake(fakeBinary, dataDir, ["--foreign-report", "someone.else"]);
    await check("a report made over for another account is kept, and runs fail on its data model", async () => {
      const pod = await ok(invoke, "create_connection", { input: podInput(fake.url, "Copied pod") });
      expectEqual(await ok(invoke, "ensure_velisto_objects", { connectionId: pod.id }), {
        folder: "/~ADMIN/Velisto", dm: { existed: true, created: false }, report: { existed: true, created: false },
      }, "install finds both");
      const run = await invoke("execute_sql", { ...SQL, connectionId: pod.id });
      if (run.ok || !String(run.error).includes("data model definition not found: /~someone.else/Velisto/VelistoDM.xdm")) {
        throw new Error(`the run should fail on the other account's data model: ${JSON.stringify(run)}`);
      }
    });
  } finally {
    fake?.stop();
  }
}
