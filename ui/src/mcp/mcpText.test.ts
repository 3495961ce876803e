import { describe, expect, it } from "vitest";
import { HIDDEN_TOKEN, llmPrompt, portDigits, portToCommit, stateWord } from "./mcpText";

describe("the port field", () => {
  it.each([
    ["47101", 47100, 47101],
    ["1024", 47100, 1024],
    ["65535", 47100, 65535],
    ["47100", 47100, null], // the port it has: nothing to change
    ["1023", 47100, null],
    ["80", 47100, null],
    ["65536", 47100, null],
    ["70000", 47100, null],
    ["", 47100, null],
    ["0", 47100, null],
    ["047101", 47100, 47101],
    ["4710a", 47100, null],
    ["8080", undefined, 8080], // before the status has come
  ])("%j with the server on %s commits %s", (text, current, port) => {
    expect(portToCommit(text, current)).toBe(port);
  });

  it("keeps only the digits typed", () => {
    expect(portDigits("47 1a0-0")).toBe("47100");
    expect(portDigits("x")).toBe("");
  });
});

describe("the prompt for an assistant", () => {
  it("names the address and the token", () => {
    expect(llmPrompt("http://127.0.0.1:47100", "qvt_abc")).toBe(
      "There's a Quorvane server at http://127.0.0.1:47100, bearer token qvt_abc, read GET / to learn it.",
    );
  });
  it.each([
    [null, "qvt_abc"],
    ["http://127.0.0.1:47100", null],
    [null, null],
    [undefined, undefined],
  ])("is empty while the address (%j) or the token (%j) is missing", (url, token) => {
    expect(llmPrompt(url, token)).toBe("");
  });
});

describe("the status line", () => {
  it.each([
    [null, "Off"],
    [{ enabled: false, running: false }, "Off"],
    [{ enabled: true, running: false }, "Not running"],
    [{ enabled: true, running: true }, "Listening"],
  ])("%j → %s", (status, word) => {
    expect(stateWord(status)).toBe(word);
  });
  it("hides a token behind twenty dots", () => {
    expect(HIDDEN_TOKEN).toBe("••••••••••••••••••••");
  });
});
