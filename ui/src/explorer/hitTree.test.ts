import { describe, expect, it } from "vitest";
import { highlightRanges } from "./highlight";
import { hitRows, type SearchHit } from "./hitTree";

const root = "/w";
const hit = (rel: string, isDir = false): SearchHit => ({ name: rel.split("/").pop()!, path: `${root}/${rel}`, isDir });
const show = (rows: ReturnType<typeof hitRows>) =>
  rows.map((r) => `${"  ".repeat(r.depth)}${r.name}${r.isDir ? "/" : ""}${r.matched ? " *" : ""}`);

describe("the hit tree", () => {
  it.each([
    ["a hit three levels deep shows its two folders above it, dim", [hit("a/b/report.sql")], ["a/", "  b/", "    report.sql *"]],
    [
      "folders first, then names by lower case, at every level, whatever the ranking",
      [hit("b.sql"), hit("Zeta", true), hit("A.sql"), hit("x/y.sql"), hit("x/Q", true)],
      ["x/", "  Q/ *", "  y.sql *", "Zeta/ *", "A.sql *", "b.sql *"],
    ],
    [
      "a folder that is a hit and also holds hits is one matched row",
      [hit("lib/util.sql"), hit("lib", true)],
      ["lib/ *", "  util.sql *"],
    ],
    ["hits outside the root are left out", [{ name: "x", path: "/other/x", isDir: false }, hit("in.sql")], ["in.sql *"]],
    ["a '\\' in a Linux name stays in the name", [hit("a\\b/c.sql")], ["a\\b/", "  c.sql *"]],
  ])("%s", (_, hits, rows) => expect(show(hitRows(root, hits))).toEqual(rows));

  it("shows a name that is not UTF-8 with U+FFFD and keeps each row's carried path", () => {
    const rows = hitRows(root, [hit("odd\u0000FF/report\u0000FF.sql"), hit("odd\u0000FF/report\uFFFD.sql")]);
    expect(rows.map((r) => r.name)).toEqual(["odd\uFFFD", "report\uFFFD.sql", "report\uFFFD.sql"]);
    expect(rows.map((r) => r.path)).toEqual(["/w/odd\u0000FF", "/w/odd\u0000FF/report\u0000FF.sql", "/w/odd\u0000FF/report\uFFFD.sql"]);
  });

  it("gives folder rows their paths, so they can be focused", () => {
    expect(hitRows(root, [hit("a/b/c.sql")]).map((r) => r.path)).toEqual(["/w/a", "/w/a/b", "/w/a/b/c.sql"]);
    expect(hitRows("/", [{ name: "hosts", path: "/etc/hosts", isDir: false }]).map((r) => r.path)).toEqual(["/etc", "/etc/hosts"]);
  });
});

describe("highlighted parts of a name", () => {
  it.each([
    ["report.sql", "rep", [[0, 3]]],
    ["Report_REPORT.sql", "report", [[0, 6], [7, 13]]],
    ["aaaa", "aa", [[0, 4]]],
    ["sales_report.sql", "report sal", [[0, 3], [6, 12]]],
    ["abcdef", "abc  cde", [[0, 5]]],
    ["abcdef", "ab cd", [[0, 4]]],
    ["x.sql", "zz", []],
    ["x.sql", "   ", []],
    ["İstanbul.sql", "stan", [[1, 5]]],
    ["İx", "i", [[0, 1]]],
  ])("%j for %j", (name, query, ranges) => expect(highlightRanges(name, query)).toEqual(ranges));
});
