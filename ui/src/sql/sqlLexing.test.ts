import { describe, expect, it } from "vitest";
import table from "../../../tests/fixtures/sql_lexing.json";
import { scanBindNames, scanSql } from "./bindScanner";

type Case = { why: string; sql: string; pieces: [string, string][]; binds: string[] };

// The statement table the back end's lexer answers too (tests/query/sql_text_test.cpp).
describe("shared statement table", () => {
  it.each((table.cases as Case[]).map((c) => [c.why, c] as const))("%s", (_why, c) => {
    expect(scanSql(c.sql).map((p) => [p.kind, c.sql.slice(p.start, p.end)])).toEqual(c.pieces);
    expect(scanBindNames(c.sql)).toEqual(c.binds);
  });
});
