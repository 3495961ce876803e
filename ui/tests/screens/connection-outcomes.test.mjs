// Which connection a run's outcome speaks for: the one the run went to, even
// after another one was clicked; and a check the back end cannot make yet is
// no verdict on the report objects.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests, setEditorText } from "./harness.mjs";

const screens = screenTests();

/**
 * In the page, a back end as the real one answers: the store keeps the active
 * connection; the check's "select 1 from dual" answers a one-row result (held
 * for Pod B while the test says so); "select late" fails once released;
 * further pages of "select v" fail as a pod does that refuses the credentials.
 */
function twoPods() {
  // A single sign-on token that expires in 2100.
  const payload = btoa(JSON.stringify({ exp: 4102444800 })).replace(/=+$/, "");
  const store = {
    activeId: "a",
    connections: [
      { id: "a", nickname: "Pod A", baseUrl: "https://a.example.com", username: "", password: "", authType: "sso", ssoToken: `h.${payload}.s`, kind: "fusion" },
      { id: "b", nickname: "Pod B", baseUrl: "https://b.example.com", username: "me", password: "pw", authType: "basic", ssoToken: null, kind: "fusion" },
      { id: "o", nickname: "Integration Dev", baseUrl: "https://oic.example.com", username: "me", password: "pw", authType: "basic", ssoToken: null, kind: "oic" },
    ],
  };
  window.__mock.handle("list_connections", () => ({ value: structuredClone(store) }));
  window.__mock.handle("set_active_connection", ({ id }) => {
    if (!store.connections.some((c) => c.id === id)) return { error: "Connection not found" };
    store.activeId = id;
    return { value: null };
  });
  window.__mock.handle("check_oic_connection", () => ({ error: "Not available yet in this version: check_oic_connection" }));
  const refused = "SOAP call failed (401). Response:\n<html>Unauthorized</html>";
  window.__mock.handle("execute_sql", (args) => {
    if (args.sql === "select 1 from dual") {
      const one = { columns: ["1"], columnMeta: [{ name: "1", family: "number", typeLabel: "NUMBER", typeCode: 2, typeName: "NUMBER", maxLen: null }], rows: [{ 1: "1" }], rowCount: 1, maxRows: 20, durationMs: 5 };
      return { value: one, hold: args.connectionId === "b" && window.__holdPodB ? "probe-b" : undefined };
    }
    if (args.sql === "select late") return { error: refused, hold: "late" };
    if (args.offset) return { error: refused };
    const rows = Array.from({ length: 20 }, (_, i) => ({ V: String(i) }));
    return { value: { columns: ["V"], columnMeta: [], rows, rowCount: 20, maxRows: 20, durationMs: 9 } };
  });
}

const row = (page, name) => page.getByRole("button", { name, exact: true });
const reports = async (page, since) =>
  (await calls(page, "report_connection_status")).filter((c) => c.at > since).map((c) => `${c.args.connectionId}:${c.args.status}`);
const now = (page) => page.evaluate(() => performance.now());

async function connectPodA(page) {
  await row(page, "Not checked Pod A").click();
  await row(page, "Connected Pod A").waitFor();
}

describe("run outcomes", () => {
  it("a further page that fails after another connection was clicked marks the run's connection only", async () => {
    const { page } = await screens.open({}, twoPods);
    await connectPodA(page);
    await setEditorText(page, "select v");
    await page.keyboard.press("Control+Enter");
    await page.getByRole("grid", { name: "Results" }).waitFor();

    // Pod B is clicked and stays "Checking…": the next page still goes to Pod A.
    await page.evaluate(() => (window.__holdPodB = true));
    const clicked = await now(page);
    await row(page, "Not checked Pod B").click();
    await row(page, "Checking… Pod B").waitFor();
    await page.getByRole("grid", { name: "Results" }).evaluate((g) => (g.scrollTop = g.scrollHeight));
    await page.getByText("Couldn't load more rows").waitFor();
    const pages = (await calls(page, "execute_sql")).filter((c) => c.args.offset);
    assert.deepEqual(pages.map((c) => [c.args.connectionId, c.args.offset]), [["a", 20]]);

    // Classified as Pod A signs in (single sign-on): it needs login; Pod B is untouched.
    await row(page, "Needs login Pod A").waitFor();
    assert.ok(await row(page, "Checking… Pod B").isVisible());
    assert.deepEqual(await reports(page, clicked), ["b:checking", "a:needs-login"]);
    await page.evaluate(() => window.__mock.release("probe-b"));
    await row(page, "Connected Pod B").waitFor();
    await page.close();
  });

  it("a first page answered after another connection was clicked is read for the run's connection", async () => {
    const { page } = await screens.open({}, twoPods);
    await connectPodA(page);
    await setEditorText(page, "select late");
    await page.keyboard.press("Control+Enter");
    await row(page, "Not checked Pod B").click();
    await row(page, "Connected Pod B").waitFor();
    const answered = await now(page);
    await page.evaluate(() => window.__mock.release("late"));

    const alert = page.getByRole("region", { name: "Bottom panel" }).getByRole("alert");
    await alert.getByText("Needs login", { exact: true }).waitFor();
    await row(page, "Needs login Pod A").waitFor();
    assert.ok(await row(page, "Connected Pod B").isVisible());
    assert.deepEqual(await reports(page, answered), ["a:needs-login"]);
    await page.close();
  });

  it("a check this version cannot make yet fails the connection without blaming the report objects", async () => {
    const { page } = await screens.open({}, twoPods);
    await row(page, "Not checked Integration Dev").click();
    await row(page, "Connection failed Integration Dev").waitFor();
    assert.equal(await page.getByText(/Velisto objects/).count(), 0);
    await page.close();
  });
});
