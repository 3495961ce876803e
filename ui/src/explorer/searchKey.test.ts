import { describe, expect, it, vi } from "vitest";
import { catchSearchKey } from "./searchKey";

const key = (mods: Partial<Record<"ctrlKey" | "metaKey" | "shiftKey" | "altKey", boolean>>, key = "p") => ({
  key, code: `Key${key.toUpperCase()}`, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false,
  preventDefault: vi.fn(), stopPropagation: vi.fn(), ...mods,
});

describe("the search key", () => {
  it.each([
    ["Ctrl+P", key({ ctrlKey: true }), false, true],
    ["Ctrl+Shift+P", key({ ctrlKey: true, shiftKey: true }, "P"), false, false],
    ["Ctrl+Alt+P", key({ ctrlKey: true, altKey: true }), false, false],
    ["P alone", key({}), false, false],
    ["Ctrl+O", key({ ctrlKey: true }, "o"), false, false],
    ["Cmd+P on a Mac", key({ metaKey: true }), true, true],
    ["Ctrl+P on a Mac", key({ ctrlKey: true }), true, false],
    ["Ctrl+P with Caps Lock", key({ ctrlKey: true }, "P"), false, true],
  ])("%s", (_, e, mac, caught) => {
    const field = { focus: vi.fn(), select: vi.fn() };
    expect(catchSearchKey(e, mac, () => field)).toBe(caught);
    for (const spy of [field.focus, field.select, e.preventDefault]) expect(spy).toHaveBeenCalledTimes(caught ? 1 : 0);
  });
});
