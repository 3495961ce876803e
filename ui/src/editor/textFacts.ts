// The statement index of each tab's text model, kept up to date by the
// model's own change events (whoever changes the text), and what follows from
// it for the tab on every key: its parameters, and whether it reads as PL/SQL.
// A key costs what the lines it touched cost, not what the whole text does.
import { createStore } from "../lib/store";
import { setTabBindNames } from "../session/tabStore";
import { SqlTextIndex, type LineEdit } from "../sql/textIndex";
import type { monaco } from "./monaco/monaco";

type Model = monaco.editor.ITextModel;

/** Tab id → whether its text reads as PL/SQL, for the tabs whose text the editor holds. */
export const plsqlTextStore = createStore<Record<string, boolean>>({});

const indexes = new WeakMap<Model, SqlTextIndex>();

function newIndex(model: Model): SqlTextIndex {
  const index = new SqlTextIndex(model.getLineCount(), (i) => model.getLineContent(i + 1), model.getEOL());
  indexes.set(model, index);
  return index;
}

function notePlsql(tabId: string, plsql: boolean): void {
  plsqlTextStore.set((s) => (s[tabId] === plsql ? s : { ...s, [tabId]: plsql }));
}

const lineEdit = (c: monaco.editor.IModelContentChange): LineEdit => ({
  startLine: c.range.startLineNumber - 1,
  endLine: c.range.endLineNumber - 1,
  text: c.text,
});

/** Starts following a tab's model; its index lives and goes with the model. */
export function followTabText(tabId: string, model: Model): void {
  let index = newIndex(model);
  let eol = model.getEOL();
  notePlsql(tabId, index.isPlsql());
  model.onDidChangeContent((e) => {
    let namesChanged: boolean;
    if (e.eol !== eol) {
      // Another line break changes what a quote delimited by one is: read the text anew.
      eol = e.eol;
      index = newIndex(model);
      namesChanged = true;
    } else {
      namesChanged = index.apply(e.changes.map(lineEdit));
    }
    if (namesChanged) setTabBindNames(tabId, index.bindNames());
    notePlsql(tabId, index.isPlsql());
  });
  model.onWillDispose(() =>
    plsqlTextStore.set((s) => {
      const { [tabId]: _gone, ...rest } = s;
      return rest;
    }),
  );
}

export function textIndexOf(model: Model): SqlTextIndex | undefined {
  return indexes.get(model);
}
