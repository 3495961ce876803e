import { describe, expect, it } from "vitest";
import { EDITOR_OPTIONS } from "./options";

describe("editor options", () => {
  it("Tab accepts a suggestion only while the list is open", () => {
    // tabCompletion "on" makes Tab insert the best completion even with no list shown,
    // which takes Tab away from indenting once completions exist.
    expect(EDITOR_OPTIONS.tabCompletion ?? "off").toBe("off");
  });
});
