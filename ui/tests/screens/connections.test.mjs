// The connections panel and its dialogs against the scripted shell: connect
// all, the edit dialog's pages and outcomes, import and export. The wizard has
// its own file.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, loadedCatalog, POD, podWithoutObjects, screenTests, waitForCall, WITH_POD } from "./harness.mjs";

const screens = screenTests();

const dialog = (page) => page.getByRole("dialog");
const fill = async (page, label, value) => dialog(page).getByLabel(label, { exact: true }).fill(value);

describe("connections panel", () => {
  it("connect all sums up in a toast with one line per outcome", async () => {
    const list = [
      { ...POD, id: "a", nickname: "Alpha" },
      { ...POD, id: "b", nickname: "Beta" },
      { ...POD, id: "c", nickname: "Gamma", password: "" },
      { ...POD, id: "s", nickname: "Sigma", authType: "sso", ssoToken: null },
    ];
    const { page } = await screens.open({
      list_connections: { value: { activeId: null, connections: list } },
      execute_sql: { error: "Request failed: Connection refused" },
      sso_refresh: { error: "SSO session expired" },
    });
    await page.getByRole("button", { name: "Connect all", exact: true }).click();
    const toast = page.locator("[data-sonner-toast]", { hasText: "0 connected" });
    await toast.waitFor();
    assert.equal(await toast.locator("[data-title]").innerText(), "0 connected, 1 need sign-in, 1 need credentials, 2 failed");
    assert.deepEqual((await toast.locator("[data-description]").innerText()).split("\n"), [
      "Need sign-in: Sigma",
      "Need credentials: Gamma",
      "Failed: Alpha, Beta",
    ]);
    assert.equal((await calls(page, "sso_login")).length, 0, "no sign-in window opens");
    await page.close();
  });
});

const REST_POD = { id: "p1", nickname: "Pod", baseUrl: "https://pod.example.com", username: "me", password: "pw", authType: "basic", kind: "fusion", mcpRest: true, restWrites: { post: false, patch: true, put: false, delete: false } };

describe("edit dialog", () => {
  it("the Instance page shows each action's stage, failure and summary", async () => {
    const { page } = await screens.open({ ...WITH_POD, load_metadata: { value: loadedCatalog(1234) } }, podWithoutObjects);
    await page.getByRole("button", { name: `Edit ${POD.nickname}` }).click();
    await dialog(page).getByRole("button", { name: "Instance" }).click();
    const card = dialog(page).getByRole("status", { name: "Connection status" });
    await dialog(page).getByRole("button", { name: "Load", exact: true }).click();
    await card.getByText("Can't load metadata — Velisto objects not installed", { exact: false }).waitFor();
    await card.getByText("report definition not found: /~me/Velisto/VelistoReport.xdo", { exact: false }).waitFor();
    await dialog(page).getByText("not installed", { exact: true }).waitFor();
    await page.evaluate(() => window.__mock.holdNext("ensure_velisto_objects", "install"));
    await dialog(page).getByRole("button", { name: "Create", exact: true }).click();
    await card.getByText("Creating Velisto objects…").waitFor();
    await page.evaluate(() => window.__mock.release("install"));
    await card.getByText("VelistoReport.xdo created, VelistoDM.xdm created — in /~ME/Velisto.").waitFor();
    await dialog(page).getByRole("button", { name: "Load", exact: true }).click();
    await card.getByText(`Loaded 1,234 tables from ${POD.nickname}. Query hints now use this instance.`).waitFor();
    await dialog(page).getByText("1,234 tables", { exact: true }).waitFor();
    await page.close();
  });

  it("a single sign-on connection's Refresh token button says what it does", async () => {
    const sso = { ...POD, id: "s1", nickname: "SSO Pod", authType: "sso", ssoToken: null, username: "", password: "" };
    const { page } = await screens.open({ list_connections: { value: { activeId: null, connections: [sso] } } });
    await page.getByRole("button", { name: "Edit SSO Pod" }).click();
    await dialog(page).getByText("Press Refresh token to sign in.").waitFor();
    assert.equal((await dialog(page).getByRole("button", { name: "Refresh token" }).innerText()).trim(), "Refresh token");
    await page.close();
  });

  it("REST writes: on only after a confirmation, off at once, all off with the REST role; saved on Save", async () => {
    const { page } = await screens.open({ list_connections: { value: { activeId: null, connections: [REST_POD] } } });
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
    const { page } = await screens.open({ list_connections: { value: { activeId: null, connections: [REST_POD] } } });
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
    const { page } = await screens.open({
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
    // A kind this page does not know is shown as the file names it, not as a Fusion connection.
    assert.deepEqual((await lines.nth(3).innerText()).split("\n"), ["<i>x</i>", "ATP", 'Unknown connection type "ATP".']);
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
    const { page } = await screens.open({ "shell:dialog_open": { value: "/tmp/in.json" }, preview_connection_import: { value: [PREVIEW[2]] } });
    await page.getByRole("button", { name: "Import or export connections" }).click();
    await page.getByRole("menuitem", { name: "Import connections…" }).click();
    await dialog(page).getByText("Nothing to add.").waitFor();
    assert.ok(await dialog(page).getByRole("button", { name: "Import 0" }).isDisabled());
    await page.close();
  });

  it("a native dialog that fails, unlike a cancelled one, says so", async () => {
    // Two texts, so the second toast is told apart whether or not the first is still shown.
    const openFails = { error: "No file chooser is available on this desktop" };
    const saveFails = { error: "No save dialog is available on this desktop" };
    const { page } = await screens.open({ ...WITH_POD, "shell:dialog_open": openFails, "shell:dialog_save": saveFails });
    const failed = page.locator("[data-sonner-toast]", { hasText: "Couldn't open the dialog" });
    await page.getByRole("button", { name: "Import or export connections" }).click();
    await page.getByRole("menuitem", { name: "Import connections…" }).click();
    await failed.getByText(openFails.error).waitFor();
    assert.equal(await dialog(page).count(), 0, "no import without a file");
    await page.getByRole("button", { name: "Import or export connections" }).click();
    await page.getByRole("menuitem", { name: "Export connections…" }).click();
    await dialog(page).getByRole("button", { name: "Export 1…" }).click();
    await failed.getByText(saveFails.error).waitFor();
    assert.equal(await dialog(page).count(), 1, "the export dialog stays for another try");
    assert.equal((await calls(page, "export_connections")).length, 0);
    await page.close();
  });

  it("export writes the selected connections", async () => {
    const two = [REST_POD, { ...REST_POD, id: "p2", nickname: "Second" }];
    const { page } = await screens.open({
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
