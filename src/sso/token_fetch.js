// The token fetch of a Fusion sign-in window. It runs in the window's isolated script world, asks the pod
// for a short-lived access token with the page's own cookies, and leaves the outcome in
// window.__ssoResult: null while it runs, then {success, token, username} or {success: false, error}.
(function () {
  window.__ssoResult = null;

  function get(path, headers) {
    return fetch(path, { method: "GET", credentials: "same-origin", cache: "no-store", headers: headers || {} });
  }

  function succeeded(response) {
    return response.status >= 200 && response.status <= 299;
  }

  // The user name from the token's payload: prn, sub or email, whichever is first there; else "sso".
  function userName(token) {
    try {
      var payload = String(token).split(".")[1].replace(/-/g, "+").replace(/_/g, "/");
      while (payload.length % 4 !== 0) payload += "=";
      var binary = atob(payload);
      var bytes = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      var claims = JSON.parse(new TextDecoder("utf-8").decode(bytes));
      var names = ["prn", "sub", "email"];
      for (var n = 0; n < names.length; n++) {
        var value = claims[names[n]];
        if (typeof value === "string" && value !== "") return value;
      }
    } catch (e) {
      // An unreadable payload only costs the user name.
    }
    return "sso";
  }

  (async function () {
    try {
      var csrf = await get("/fscmRestApi/anticsrf");
      if (!succeeded(csrf)) throw new Error("anticsrf failed: " + csrf.status);
      var xsrf = (await csrf.json()).xsrftoken;
      var relay = await get("/fscmRestApi/tokenrelay", { "X-XSRF-TOKEN": xsrf });
      if (!succeeded(relay)) throw new Error("tokenrelay failed: " + relay.status);
      var token = (await relay.json()).access_token;
      window.__ssoResult = { success: true, token: token, username: userName(token) };
    } catch (e) {
      window.__ssoResult = { success: false, error: (e && e.message) || String(e) };
    }
  })();
})();
