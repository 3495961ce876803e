// The token-fetch script as the sign-in page runs it, against a stubbed window and fetch.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const script = readFileSync(process.env.QV_TOKEN_FETCH_JS, "utf8");

function answer(status, body) {
  return {
    status,
    json: async () => (typeof body === "function" ? body() : body),
  };
}

// Runs the script with `fetch` answering by path; resolves with what it leaves in window.__ssoResult and the
// requests it made.
async function run(routes) {
  const calls = [];
  const window = {};
  const context = vm.createContext({
    window,
    atob,
    TextDecoder,
    fetch: async (path, options) => {
      calls.push({ path, options });
      const route = routes[path];
      if (route instanceof Error) throw route;
      return route;
    },
  });
  vm.runInContext(script, context);
  assert.equal(window.__ssoResult, null, "null while the fetch runs");
  for (let i = 0; i < 100 && window.__ssoResult === null; i++) await new Promise((r) => setTimeout(r, 1));
  // Read back as the program reads it: as JSON text.
  return { result: JSON.parse(JSON.stringify(window.__ssoResult)), calls };
}

const token = (claims) =>
  "eyJhbGciOiJSUzI1NiJ9." + Buffer.from(JSON.stringify(claims), "utf8").toString("base64url") + ".c2ln";

const ok = (accessToken) => ({
  "/fscmRestApi/anticsrf": answer(200, { xsrftoken: "xsrf-1" }),
  "/fscmRestApi/tokenrelay": answer(200, accessToken === undefined ? {} : { access_token: accessToken }),
});

test("asks for the token with the page's own cookies and the anti-forgery header", async () => {
  const t = token({ prn: "ada" });
  const { result, calls } = await run(ok(t));
  assert.deepEqual(result, { success: true, token: t, username: "ada" });
  assert.deepEqual(
    calls.map((c) => c.path),
    ["/fscmRestApi/anticsrf", "/fscmRestApi/tokenrelay"],
  );
  for (const { options } of calls) {
    assert.equal(options.credentials, "same-origin");
    assert.equal(options.cache, "no-store");
    assert.equal(options.method, "GET");
  }
  assert.equal(calls[1].options.headers["X-XSRF-TOKEN"], "xsrf-1");
});

test("failures become the result's error", async () => {
  const cases = [
    [{ "/fscmRestApi/anticsrf": answer(401, {}) }, "anticsrf failed: 401"],
    [{ "/fscmRestApi/anticsrf": answer(199, {}) }, "anticsrf failed: 199"],
    [{ ...ok("t"), "/fscmRestApi/tokenrelay": answer(403, {}) }, "tokenrelay failed: 403"],
    [{ "/fscmRestApi/anticsrf": new TypeError("Failed to fetch") }, "Failed to fetch"],
    [
      { "/fscmRestApi/anticsrf": answer(200, () => { throw new SyntaxError("Unexpected token <"); }) },
      "Unexpected token <",
    ],
  ];
  for (const [routes, error] of cases) {
    const { result } = await run(routes);
    assert.deepEqual(result, { success: false, error }, error);
  }
});

test("a missing access token is left out of the result", async () => {
  const { result } = await run(ok(undefined));
  assert.deepEqual(result, { success: true, username: "sso" });
});

test("the user name comes from prn, sub or email, as UTF-8", async () => {
  const cases = [
    [{ prn: "p", sub: "s", email: "e" }, "p"],
    [{ prn: "", sub: "s", email: "e" }, "s"],
    [{ email: "e" }, "e"],
    [{ name: "n" }, "sso"],
    [{ prn: "Zoë Ångström 山田" }, "Zoë Ångström 山田"],
    // Payload lengths that leave 2 and 3 over a multiple of 4.
    [{ sub: "a" }, "a"],
    [{ sub: "abc" }, "abc"],
    // Bytes whose URL-safe text holds "-" and "_".
    [{ sub: "?>?>~~" }, "?>?>~~"],
  ];
  for (const [claims, username] of cases) {
    const t = token(claims);
    const { result } = await run(ok(t));
    assert.equal(result.username, username, JSON.stringify(claims));
  }
  assert.equal(token({ sub: "abc" }).split(".")[1].length % 4, 2);
  assert.equal(token({ sub: "a" }).split(".")[1].length % 4, 3);
  assert.match(token({ sub: "?>?>~~" }).split(".")[1], /[-_]/);
});

test("an unreadable payload only costs the user name", async () => {
  for (const t of ["no-dots", "a.!!!.c", "a." + Buffer.from("not json").toString("base64url") + ".c"]) {
    const { result } = await run(ok(t));
    assert.deepEqual(result, { success: true, token: t, username: "sso" }, t);
  }
});
