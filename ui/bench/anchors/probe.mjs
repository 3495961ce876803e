// The measurements of bench/page_speed.sh, the same in the program and in the anchor pages beside this
// file (the same libraries alone): the SQL text typed into, a key typed as the editor receives one,
// the time from a key to the next painted frame, and the grid scrolled to its end page by page.
// Plain functions without imports: the program's scenario hands their source to the page.

/**
 * A script of about `lines` lines: statements of 13 lines with parameters, literals and a comment, and
 * the statement being written, whose literal after "typed: " is where the keys go: at the text's end
 * (`at` "end") or in its middle line ("middle").
 */
export function sqlScript(lines, at = "end") {
  const statements = [];
  for (let i = 0; statements.length * 13 < lines; i++) {
    statements.push(
      `-- statement ${i}: the invoices of one supplier\n` +
        "select i.invoice_id, i.invoice_num, i.invoice_amount,\n" +
        "       s.vendor_name, s.segment1 as supplier_number,\n" +
        "       to_char(i.invoice_date, 'YYYY-MM-DD') as invoice_date\n" +
        "  from ap_invoices_all i\n" +
        "  join poz_suppliers s on s.vendor_id = i.vendor_id\n" +
        " where i.invoice_date >= :date_from\n" +
        "   and i.invoice_date < :date_to\n" +
        "   and s.vendor_name like '%' || :vendor_name || '%'\n" +
        "   and i.invoice_amount >= nvl(:min_amount, 0)\n" +
        `   and i.description <> 'note ${i}'\n` +
        " order by i.invoice_date desc;\n",
    );
  }
  const typed = "select count(*) from ap_invoices_all where description = 'typed: ";
  // At the end the statement is the last one, its literal still open; in the middle it stands between
  // the others, its literal closed.
  if (at === "end") return `${statements.join("\n")}\n${typed}`;
  const half = Math.floor(statements.length / 2);
  return `${statements.slice(0, half).join("\n")}\n${typed}';\n\n${statements.slice(half).join("\n")}`;
}

/** Where the keys go in a text of sqlScript: the offset after "typed: ". */
export function typingPlace(text) {
  return text.indexOf("'typed: ") + "'typed: ".length;
}

/** Resolves once the frame after the current one has been drawn. */
export function painted() {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
}

/**
 * Types `count` letters into the editor at its cursor as a person would (about ten keys a second), each
 * as the key events and the input of the editor's text area; answers each key's time to the next
 * painted frame, in milliseconds.
 */
export async function typeKeys(count) {
  const area = document.querySelector(".monaco-editor textarea");
  if (!area) throw new Error("no editor text area");
  area.focus();
  const times = [];
  for (let i = 0; i < count; i++) {
    await painted();
    await new Promise((done) => setTimeout(done, 60));
    const key = "abcdefghijklmnopqrstuvwxyz"[i % 26];
    const init = { key, code: `Key${key.toUpperCase()}`, bubbles: true, cancelable: true };
    const started = performance.now();
    area.dispatchEvent(new KeyboardEvent("keydown", init));
    area.dispatchEvent(new KeyboardEvent("keypress", init));
    area.setRangeText(key, area.selectionStart, area.selectionEnd, "end");
    area.dispatchEvent(new InputEvent("input", { inputType: "insertText", data: key, bubbles: true }));
    area.dispatchEvent(new KeyboardEvent("keyup", init));
    await painted();
    times.push(performance.now() - started);
  }
  return times;
}

/** Times as the benchmark reads them: milliseconds to a tenth, comma-separated. */
export function keyTimes(times) {
  return times.map((t) => t.toFixed(1)).join(",");
}

/**
 * Scrolls the grid (`[role=grid]`, whose aria-rowcount is its rows and the header) to its end again
 * as soon as a page has come in, until it holds `total` rows; answers the rows per second after the
 * first page.
 */
export async function pageToEnd(grid, total) {
  const loaded = () => Number(grid.getAttribute("aria-rowcount")) - 1;
  const first = loaded();
  const started = performance.now();
  const nextChange = () =>
    new Promise((done) => {
      const watch = new MutationObserver(() => {
        watch.disconnect();
        done();
      });
      watch.observe(grid, { attributes: true, attributeFilter: ["aria-rowcount"] });
      setTimeout(() => {
        watch.disconnect();
        done();
      }, 1000);
    });
  while (loaded() < total) {
    grid.scrollTop = grid.scrollHeight;
    await nextChange();
  }
  return ((loaded() - first) * 1000) / (performance.now() - started);
}
