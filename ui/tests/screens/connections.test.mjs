// The connections panel and its dialogs against the scripted shell: the
// wizard for each kind, the edit dialog's REST write switches, import and export.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { calls, launchBrowser, openPage, serveDist, waitForCall } from "./harness.mjs";

let server;
let browser;
before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

/** A back end that keeps connections in the page: create, update, delete and list agree. */
function liveStore() {
  const store = { activeId: null, connections: [] };
  let n = 0;
  window.__mock.handle("list_connections", () => ({ value: store }));
  window.__mock.handle("create_connection", ({ input }) => {
    const c = { id: `new-${++n}`, ssoToken: null, ...input };
    store.connections.push(c);
    return { value: c };
  });
  window.__mock.handle("update_connection", ({ id, input }) => {
    const i = store.connections.findIndex((c) => c.id === id);
    store.connections[i] = { ...store.connections[i], ...input };
    return { value: store.connections[i] };
  });
  window.__mock.handle("delete_connection", ({ id }) => {
    store.connections = store.connections.filter((c) => c.id !== id);
    return { value: null };
  });
  window.__mock.handle("set_active_connection", ({ id }) => ((store.activeId = id), { value: null }));
}

const dialog = (page) => page.getByRole("dialog");
const fill = async (page, label, value) => dialog(page).getByLabel(label, { exact: true }).fill(value);

async function startWizard(page, kind) {
  await page.getByRole("button", { name: "New", exact: true }).click();
  await dialog(page).getByRole("radio", { name: kind }).click();
  await dialog(page).getByRole("button", { name: "Next" }).click();
}

describe("new-connection wizard", () => {
  it("Fusion basic: Next waits for a test; objects before Create Connection; metadata unlocks after", async () => {
    const { page } = await openPage(browser, server.url, { load_metadata: { value: { source: "fusion", tableCount: 12345, key: "k" } } }, liveStore);
    await startWizard(page, "Fusion");
    await fill(page, "Nickname", "Pod");
    await fill(page, "Base URL", "https://pod.example.com");
    await fill(page, "Username", "me");
    await fill(page, "Password", "secret");
    assert.equal(await dialog(page).getByLabel("Password", { exact: true }).getAttribute("type"), "password");
    const next = dialog(page).getByRole("button", { name: "Next" });
    assert.ok(await next.isDisabled());
    await dialog(page).getByRole("button", { name: "Test Connection" }).click();
    await dialog(page).getByText("Confirmed this session", { exact: false }).waitFor();
    await next.click();
    await dialog(page).getByText("Finishing touches").waitFor();
    await next.click();
    await dialog(page).getByText("Set up the instance").waitFor();
    // The test already proved the objects; the catalog is open to load.
    await dialog(page).getByText("Velisto objects — already on this pod.").waitFor();
    await dialog(page).getByRole("button", { name: "Load" }).click();
    await dialog(page).getByText("12,345 tables loaded — autocomplete is ready.").waitFor();
    await dialog(page).getByRole("button", { name: "Create Connection" }).click();
    await dialog(page).getByText("Pod is saved and ready.").waitFor();
    await dialog(page).getByRole("button", { name: "Done" }).click();
    assert.equal(await dialog(page).count(), 0);
    assert.deepEqual((await calls(page, "create_connection")).length, 1);
    assert.equal((await calls(page, "delete_connection")).length, 0);
    await page.getByRole("button", { name: "Not checked Pod" }).or(page.getByRole("button", { name: "Connected Pod" })).first().waitFor();
  });

  it("Integration Cloud SSO passes the server step without signing in; abandoning deletes what it saved", async () => {
    const { page } = await openPage(browser, server.url, {}, liveStore);
    await startWizard(page, "Integration Cloud");
    await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
    await fill(page, "Nickname", "OIC");
    await fill(page, "Instance URL", "https://oic.example.com");
    await dialog(page).getByText("Not checked — you can continue without it").waitFor();
    await dialog(page).getByRole("button", { name: "Next" }).click();
    await dialog(page).getByText("Use as Integration Cloud MCP").waitFor();
    const [created] = await calls(page, "create_connection");
    assert.equal(created.args.input.authType, "sso");
    assert.equal((await calls(page, "set_active_connection")).length, 0, "a kind without SQL is never made active");
    await page.keyboard.press("Escape");
    await waitForCall(page, "delete_connection");
    assert.deepEqual((await calls(page, "delete_connection")).map((c) => c.args.id), ["new-1"]);
  });

  it("Autonomous Database: schema required, a failed test shows its text, Fusion SSO switches to basic", async () => {
    const { page } = await openPage(browser, server.url, { check_atp_connection: { error: "ORDS call failed (401): <b>no</b>" } }, liveStore);
    await page.getByRole("button", { name: "New", exact: true }).click();
    await dialog(page).getByRole("button", { name: "Next" }).click();
    await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
    await dialog(page).getByRole("button", { name: "Back" }).click();
    await dialog(page).getByRole("radio", { name: "Autonomous Database" }).click();
    await dialog(page).getByRole("button", { name: "Next" }).click();
    assert.equal(await dialog(page).getByRole("radio", { name: "Single Sign-On" }).count(), 0);
    await fill(page, "Nickname", "ADB");
    await fill(page, "ORDS Base URL", "https://adb.example.com");
    await fill(page, "Username", "admin");
    await fill(page, "Password", "pw");
    const test = dialog(page).getByRole("button", { name: "Test Connection" });
    assert.ok(await test.isDisabled(), "no schema yet");
    await fill(page, "Schema", "HR");
    await test.click();
    await dialog(page).getByText("Connection failed").waitFor();
    // The remote text shows as text, markup and all.
    await dialog(page).getByText("ORDS call failed (401): <b>no</b>", { exact: false }).waitFor();
    assert.ok(await dialog(page).getByRole("button", { name: "Next" }).isDisabled());
    await page.close();
  });
});

const REST_POD = { id: "p1", nickname: "Pod", baseUrl: "https://pod.example.com", username: "me", password: "pw", authType: "basic", kind: "fusion", mcpRest: true, restWrites: { post: false, patch: true, put: false, delete: false } };

describe("edit dialog", () => {
  it("REST writes: on only after a confirmation, off at once, all off with the REST role; saved on Save", async () => {
    const { page } = await openPage(browser, server.url, { list_connections: { value: { activeId: null, connections: [REST_POD] } } });
    await page.getByRole("button", { name: "Edit Pod" }).click();
    await dialog(page).getByRole("button", { name: "Instance" }).click();
    const post = dialog(page).getByRole("button", { name: "Allow POST" });
    await post.click();
    const confirm = page.getByRole("alertdialog");
    await confirm.getByText("Allow agents to send POST?").waitFor();
    await confirm.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await post.getAttribute("aria-pressed"), "false");
    await page.getByRole("button", { name: "Allow DELETE" }).click();
    await page.getByText("delete rows, with no undo", { exact: false }).waitFor();
    await page.getByRole("alertdialog").getByRole("button", { name: "OK, allow DELETE" }).click();
    assert.equal(await page.getByRole("button", { name: "Allow DELETE" }).getAttribute("aria-pressed"), "true");
    const rest = dialog(page).getByRole("switch", { name: "Use as REST API MCP" });
    await rest.click();
    await rest.click();
    for (const m of ["POST", "PATCH", "PUT", "DELETE"]) assert.equal(await page.getByRole("button", { name: `Allow ${m}` }).getAttribute("aria-pressed"), "false");
    assert.equal((await calls(page, "update_connection")).length, 0, "nothing changes before Save");
    await dialog(page).getByRole("button", { name: "Save" }).click();
    await waitForCall(page, "update_connection");
    const [saved] = await calls(page, "update_connection");
    assert.deepEqual(saved.args.input.restWrites, { post: false, patch: false, put: false, delete: false });
    await page.close();
  });

  it("an empty password is refused before anything is saved", async () => {
    const { page } = await openPage(browser, server.url, { list_connections: { value: { activeId: null, connections: [REST_POD] } } });
    await page.getByRole("button", { name: "Edit Pod" }).click();
    await dialog(page).getByRole("button", { name: "Authentication" }).click();
    await fill(page, "Password", "");
    await dialog(page).getByRole("button", { name: "Save" }).click();
    await dialog(page).getByText("Username and Password are required for Username/Password auth.").waitFor();
    assert.equal((await calls(page, "update_connection")).length, 0);
    await page.close();
  });
});

const PREVIEW = [
  { nickname: "Prod", finalNickname: "Prod", kind: "fusion", baseUrl: "https://a.example.com", authType: "basic", outcome: "new", reason: null },
  { nickname: "Test", finalNickname: "Test (2)", kind: "atp", baseUrl: "https://b.example.com", authType: "basic", outcome: "renamed", reason: null },
  { nickname: "Old", finalNickname: "Old", kind: "oic", baseUrl: "https://c.example.com", authType: "sso", outcome: "duplicate", reason: "You already have a connection to this." },
  { nickname: "<i>x</i>", finalNickname: "", kind: "ATP", baseUrl: "", authType: "basic", outcome: "invalid", reason: 'Unknown connection type "ATP".' },
];

describe("import and export", () => {
  it("import previews new, renamed, duplicate and invalid rows, then imports", async () => {
    const { page } = await openPage(browser, server.url, {
      "shell:dialog_open": { value: "/tmp/in.json" },
      preview_connection_import: { value: PREVIEW },
      import_connections: { value: { added: 2, renamed: 1, skipped: 1, invalid: 1 } },
    });
    await page.getByRole("button", { name: "Import or export connections" }).click();
    await page.getByRole("menuitem", { name: "Import connections…" }).click();
    await dialog(page).getByText("2 will be added, 1 already there, 1 unusable.").waitFor();
    const lines = dialog(page).getByRole("list", { name: "Connections in the file" }).getByRole("listitem");
    assert.deepEqual(await lines.evaluateAll((ls) => ls.map((l) => l.dataset.outcome)), ["new", "renamed", "duplicate", "invalid"]);
    await dialog(page).getByText("(was “Test”)", { exact: false }).waitFor();
    await dialog(page).getByText("<i>x</i>").waitFor();
    await dialog(page).getByText("Username-and-password connections arrive without credentials", { exact: false }).waitFor();
    const [open] = await calls(page, "shell:dialog_open");
    assert.deepEqual(open.args.filters, [{ name: "Quorvane connections", extensions: ["json"] }]);
    await dialog(page).getByRole("button", { name: "Import 2" }).click();
    await page.getByText("Imported 2 connections").waitFor();
    await page.getByText("1 already there, 1 unusable").waitFor();
    assert.deepEqual((await calls(page, "import_connections")).map((c) => c.args), [{ path: "/tmp/in.json" }]);
    await page.close();
  });

  it("a preview of duplicates only has nothing to add", async () => {
    const { page } = await openPage(browser, server.url, { "shell:dialog_open": { value: "/tmp/in.json" }, preview_connection_import: { value: [PREVIEW[2]] } });
    await page.getByRole("button", { name: "Import or export connections" }).click();
    await page.getByRole("menuitem", { name: "Import connections…" }).click();
    await dialog(page).getByText("Nothing to add.").waitFor();
    assert.ok(await dialog(page).getByRole("button", { name: "Import 0" }).isDisabled());
    await page.close();
  });

  it("export writes the selected connections", async () => {
    const two = [REST_POD, { ...REST_POD, id: "p2", nickname: "Second" }];
    const { page } = await openPage(browser, server.url, {
      list_connections: { value: { activeId: null, connections: two } },
      "shell:dialog_save": { value: "/tmp/out.json" },
      export_connections: { value: 1 },
    });
    await page.getByRole("button", { name: "Import or export connections" }).click();
    await page.getByRole("menuitem", { name: "Export connections…" }).click();
    await dialog(page).getByRole("button", { name: "Select none" }).click();
    assert.ok(await dialog(page).getByRole("button", { name: "Export …" }).isDisabled());
    await dialog(page).getByLabel("Second").check();
    await dialog(page).getByRole("button", { name: "Export 1…" }).click();
    await page.getByText("Exported 1 connection").waitFor();
    const [save] = await calls(page, "shell:dialog_save");
    assert.match(save.args.defaultPath, /^velisto-connections-\d{4}-\d{2}-\d{2}\.json$/);
    assert.deepEqual((await calls(page, "export_connections")).map((c) => c.args), [{ ids: ["p2"], path: "/tmp/out.json" }]);
    await page.close();
  });
});
