import { describe, expect, it } from "vitest";
import { acceptedName, renameSelection } from "./names";
import { baseName, joinPath, parentOf, partsBelow } from "./paths";

describe("paths under a Linux root use '/' alone", () => {
  const root = "/home/me/sql";
  it.each([
    ["/home/me/sql", "a.sql", "/home/me/sql/a.sql"],
    ["/", "etc", "/etc"],
    ["/home/me/sql/", "x", "/home/me/sql/x"],
    ["/home/me/sql", "back\\slash.sql", "/home/me/sql/back\\slash.sql"],
  ])("join %j + %j", (folder, name, joined) => expect(joinPath(folder, name, root)).toBe(joined));

  it.each([
    ["/home/me/sql/a.sql", "/home/me/sql"],
    ["/home/me/sql/dir\\sub/x", "/home/me/sql/dir\\sub"],
    ["/home/me/sql/dir\\x", "/home/me/sql"],
    ["/etc", "/"],
    ["/", "/"],
  ])("parent of %j", (path, parent) => expect(parentOf(path, root)).toBe(parent));

  it.each([
    ["/home/me/sql", "sql"],
    ["/home/me/a\\b", "a\\b"],
    ["/", "/"],
    ["/home/me/sql/", "sql"],
  ])("name of %j", (path, name) => expect(baseName(path)).toBe(name));

  it("cuts a path below the root into its parts, a '\\' staying in its part", () => {
    expect(partsBelow("/home/me/sql/a\\b/c.sql", root)).toEqual(["a\\b", "c.sql"]);
    expect(partsBelow("/home/me/sqlx/c.sql", root)).toBeNull();
    expect(partsBelow("/etc/hosts", "/")).toEqual(["etc", "hosts"]);
  });
});

describe("paths under a Windows root", () => {
  const root = "C:\\work";
  it.each([
    ["C:\\work", "a.sql", "C:\\work\\a.sql"],
    ["C:\\", "a.sql", "C:\\a.sql"],
  ])("join %j + %j", (folder, name, joined) => expect(joinPath(folder, name, root)).toBe(joined));
  it.each([
    ["C:\\work\\a.sql", "C:\\work"],
    ["C:\\work\\mixed/a.sql", "C:\\work\\mixed"],
    ["\\share", "\\share"],
  ])("parent of %j", (path, parent) => expect(parentOf(path, root)).toBe(parent));
  it("takes the name after the last '\\'", () => expect(baseName("C:\\work\\q", root)).toBe("q"));
  it("without a '\\' in the root, '/' separates", () => expect(joinPath("rel/dir", "x", "rel/dir")).toBe("rel/dir/x"));
});

describe("typed names", () => {
  it.each([
    ["  report.sql ", "report.sql"],
    ["", null],
    ["   ", null],
    ["a/b", null],
    ["a\\b", null],
    ["..x", "..x"],
  ])("%j is taken as %j", (typed, name) => expect(acceptedName(typed)).toBe(name));

  it.each([
    [".gitignore", [0, 10]],
    ["a.b.sql", [0, 3]],
    ["noext", [0, 5]],
    ["trailing.", [0, 8]],
  ])("renaming %j selects %j", (name, range) => expect(renameSelection(name)).toEqual(range));
});
