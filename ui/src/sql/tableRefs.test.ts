import { describe, expect, it } from "vitest";
import { aliasMap, generatedAlias, isTablePosition, restAllowsAlias, tablesInScope } from "./tableRefs";

describe("alias map", () => {
  it.each([
    [
      "aliases of a join",
      "select aia.invoice_id from ap_invoices_all aia join poz_suppliers ps on ps.vendor_id = aia.vendor_id",
      { AP_INVOICES_ALL: "AP_INVOICES_ALL", AIA: "AP_INVOICES_ALL", POZ_SUPPLIERS: "POZ_SUPPLIERS", PS: "POZ_SUPPLIERS" },
    ],
    ["a schema is not part of the name", "select * from hr.employees e", { EMPLOYEES: "EMPLOYEES", E: "EMPLOYEES" }],
    ["WHERE is no alias", "select * from emp where x = 1", { EMP: "EMP" }],
    ["AS before the alias, any case", "SELECT * FROM Emp As e", { EMP: "EMP", E: "EMP" }],
    ["a comma list, with and without aliases", "select * from a x, hr.b , c\nwhere 1=1", { A: "A", X: "A", B: "B", C: "C" }],
    ["a stop word as table ends the list", "select * from where", {}],
    ["a subquery ends the list; its own FROM is read", "select * from (select * from inner_t i) q, t2", { INNER_T: "INNER_T", I: "INNER_T" }],
    ["FROM must be a whole word followed by space", "select datefrom, x.from_col from t", { T: "T" }],
    ["a LEFT JOIN's alias; ON ends it", "select * from a left join b bb on bb.id = a.id", { A: "A", B: "B", BB: "B" }],
  ])("%s", (_what, sql, expected) => {
    expect(Object.fromEntries(aliasMap(sql))).toEqual(expected);
  });

  it("lists each table once, in the order read", () => {
    expect(tablesInScope(aliasMap("select * from b x join a on 1=1 join b y on 1=1"))).toEqual(["B", "A"]);
  });
});

describe("table position", () => {
  it.each([
    ["select * from ", true],
    ["select * FROM", true],
    ["select * from a join ", true],
    ["select * from emp where ", false],
    ["select * from emp e, ", true],
    ["select * from hr.emp as e, dept d,", true],
    ["select a, ", false],
    ["select * from t where x in (1, ", false],
    ["select * from t order by a, ", false],
    ["select * from (select 1 from dual), ", false],
    ["select * fromage ", false],
  ])("%j: %s", (before, expected) => {
    expect(isTablePosition(before)).toBe(expected);
  });
});

describe("rest of the line", () => {
  it.each([
    ["", true],
    ["   ", true],
    [" where x = 1", true],
    [" JOIN b", true],
    [") q", true],
    ["LOYEES", false],
    [" e where", false],
  ])("%j allows an alias: %s", (rest, expected) => {
    expect(restAllowsAlias(rest)).toBe(expected);
  });
});

describe("generated alias", () => {
  const inStatement = (sql: string) => aliasMap(sql);
  it.each([
    ["initials", "AP_INVOICES_ALL", "", "aia"],
    ["taken by the statement", "AP_INVOICE_ALLOCATIONS", "select * from ap_invoices_all aia", "aia1"],
    ["taken twice", "AP_INVOICE_ALLOCATIONS", "select * from ap_invoices_all aia, x aia1", "aia2"],
    ["a reserved short word", "ORDER_NUMBERS", "", "on1"],
    ["a taken table name", "EMP", "select * from e", "e1"],
    ["no initials: the first two characters", "$#", "", "$#"],
    ["nothing at all", "", "", "t"],
  ])("%s: %s", (_what, table, sql, expected) => {
    expect(generatedAlias(table, inStatement(sql))).toBe(expected);
  });
});
