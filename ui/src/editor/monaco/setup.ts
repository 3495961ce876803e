// Everything the editor needs registered once per page: the SQL language, the
// two themes, the formatting and completion providers, and one text model per
// tab (dropped when its tab closes).
import { tabsStore } from "../../session/tabStore";
import type { EditorTab } from "../../session/types";
import { followTabText } from "../textFacts";
import { registerCompletion } from "./completion";
import { registerFormatting } from "./formatting";
import { monaco } from "./monaco";
import { MODEL_OPTIONS } from "./options";
import { registerSqlLanguage, SQL } from "./sqlLanguage";
import { defineThemes } from "./themes";

let done = false;
const models = new Map<string, monaco.editor.ITextModel>();

export function setupEditor(): void {
  if (done) return;
  done = true;
  registerSqlLanguage();
  defineThemes();
  registerFormatting();
  registerCompletion();
  tabsStore.subscribe((next, prev) => {
    if (next.tabs === prev.tabs) return;
    const open = new Set(next.tabs.map((t) => t.id));
    for (const [id, model] of models) {
      if (open.has(id)) continue;
      models.delete(id);
      model.dispose();
    }
  });
}

/** The tab's text model, made from its text the first time it is shown; each keeps its own undo history. */
export function modelFor(tab: EditorTab): monaco.editor.ITextModel {
  let model = models.get(tab.id);
  if (!model) {
    model = monaco.editor.createModel(tab.sql, SQL, monaco.Uri.parse(`inmemory://tabs/${tab.id}.sql`));
    model.updateOptions(MODEL_OPTIONS);
    followTabText(tab.id, model);
    models.set(tab.id, model);
  }
  return model;
}
