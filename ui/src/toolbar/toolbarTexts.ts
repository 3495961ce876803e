// The toolbar's fixed texts.
export const PLSQL_TIP = {
  on: "PL/SQL mode: the whole editor text runs as one statement — semicolons are part of it, nothing is split. Click to go back to running the statement under the cursor.",
  auto: "This text was recognised as a PL/SQL script (WITH FUNCTION / DECLARE / BEGIN) and runs whole. Click to force PL/SQL mode for any text.",
  off: "Run the whole editor text as one statement, semicolons included — for WITH FUNCTION scripts. Off: Run executes the selection, or the statement under the cursor.",
};

export const EXPORT_TIP = {
  ready: "Export the whole result of the last run to CSV or Excel — all rows, not only the loaded ones.",
  none: "Run a query first.",
};

export const FORMAT_TIP =
  "Format the selection, or the whole document (Shift+Alt+F). Only layout and letter case change — the statement itself never does.";

export const MORE_ROWS_TIP = "More rows exist — scroll to the bottom of the results to load them.";
