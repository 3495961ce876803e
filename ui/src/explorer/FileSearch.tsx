// The file search above the tree: the field, and while its query has two
// characters or more, the hit tree and the status line in place of the tree.
import { Search, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { errorText, invoke } from "../bridge";
import { openFile } from "../session/tabFiles";
import { Spinner } from "../ui/Spinner";
import { Tip } from "../ui/Tooltip";
import { focusFolder, useExplorer } from "./explorerStore";
import { FileSearch as Runner, isSearchActive, type SearchView } from "./fileSearch";
import { HitTree } from "./HitTree";
import { hitRows, type HitRow } from "./hitTree";
import { searchFieldRef } from "./searchField";
import { searchStatus } from "./searchStatus";

const ask = (root: string, query: string, limit: number) => invoke("search_paths", { root, query, limit });

/** The search's field, state and results; `tree` shows while no search is active. */
export function FileSearchArea({ root, rootName, tree }: { root: string; rootName: string; tree: ReactNode }) {
  const { changes, searchClears } = useExplorer();
  const [text, setText] = useState("");
  const [view, setView] = useState<SearchView>({ answer: null, error: null, busy: false });
  const [active, setActive] = useState(0);
  const field = useRef<HTMLInputElement | null>(null);
  const runner = useMemo(() => new Runner(ask, setView), []);
  const query = text.trim();
  const searching = isSearchActive(query);

  const lastRoot = useRef(root);
  useEffect(() => {
    runner.update({ root, query }, lastRoot.current !== root);
    lastRoot.current = root;
  }, [root, query, changes]);
  useEffect(() => () => runner.cancel(), []);
  useEffect(() => {
    if (searchClears > 0) setText("");
  }, [searchClears]);

  const rows = useMemo(() => (view.answer ? hitRows(root, view.answer.hits) : []), [root, view.answer]);
  // The active row starts on the first hit of a new search; later answers to
  // the same search (while the index is built) keep it where the keys put it.
  const startedFor = useRef<string | null>(null);
  useEffect(() => {
    const search = `${root}\n${query}`;
    if (startedFor.current !== search && rows.length > 0) {
      startedFor.current = search;
      setActive(Math.max(0, rows.findIndex((r) => r.matched)));
    } else setActive((a) => Math.min(a, Math.max(rows.length - 1, 0)));
  }, [rows]);

  const choose = (row: HitRow) => {
    if (row.isDir) {
      setText("");
      focusFolder(row.path);
    } else void openFile({ name: row.name, path: row.path, isDir: false });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      if (text !== "") setText("");
      else field.current?.blur();
      return;
    }
    if (!searching) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : -1;
      setActive((a) => Math.min(Math.max(a + step, 0), Math.max(rows.length - 1, 0)));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const row = rows[active] ?? rows[0];
      if (row) choose(row);
    }
  };

  const status = searchStatus(rootName, view.answer, view.error === null ? null : errorText(view.error));
  return (
    <>
      <div className="flex shrink-0 items-center gap-1 px-2 pb-1.5">
        <div className="flex min-w-0 flex-1 items-center gap-1 rounded-md border border-field-line bg-field px-1.5 focus-within:border-accent">
          <Search aria-hidden className="size-3.5 shrink-0 text-faint" />
          <input
            ref={(el) => {
              field.current = el;
              searchFieldRef(el);
            }}
            type="text"
            role="searchbox"
            value={text}
            placeholder={`Search ${rootName}`}
            aria-label={`Search ${rootName}`}
            spellCheck={false}
            className="h-6 min-w-0 flex-1 bg-transparent text-xs text-fg outline-none placeholder:text-faint"
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKeyDown}
          />
          {view.busy && <Spinner className="size-3 shrink-0" />}
          {text !== "" && (
            <Tip label="Clear search">
              <button type="button" aria-label="Clear search" className="text-muted hover:text-fg" onClick={() => setText("")}>
                <X className="size-3.5" />
              </button>
            </Tip>
          )}
        </div>
      </div>
      {searching ? (
        <>
          <HitTree root={root} rows={rows} query={query} active={active} onChoose={choose} onActive={setActive} />
          <div role="status" className={`shrink-0 truncate border-t border-line px-3 py-1 text-[11px] ${view.error !== null ? "text-error" : "text-muted"}`}>
            {status}
          </div>
        </>
      ) : (
        <div className="min-h-0 flex-1">{tree}</div>
      )}
    </>
  );
}
