import { describe, expect, it } from "vitest";
import { isMacKeyboard, runKeyHint } from "./keyboard";

describe("the Run key hint follows the keyboard in use", () => {
  const cases: [string, string][] = [
    ["MacIntel", "⌘⏎"],
    ["iPad", "⌘⏎"],
    ["Linux x86_64", "Ctrl+⏎"],
    ["Win32", "Ctrl+⏎"],
    ["", "Ctrl+⏎"],
  ];
  it.each(cases)("%j shows %s", (platform, hint) => {
    expect(runKeyHint(isMacKeyboard(platform))).toBe(hint);
  });
});
