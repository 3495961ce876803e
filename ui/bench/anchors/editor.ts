// Anchor: the program's editor library alone — the same monaco-editor version, features, options,
// SQL grammar, themes and fonts, and the same text — at the size of the program's editor area.
// ?lines=<n> is the text's length, ?at=middle puts the cursor in its middle (else at its end). It says "ready" once it can be typed into; a go "type <round> <n>"
// types n keys and says "typed <round> <letters arrived so far> <each key's ms, comma-separated>".
import "@fontsource-variable/jetbrains-mono";
import { monaco } from "../../src/editor/monaco/monaco";
import { EDITOR_OPTIONS, MODEL_OPTIONS } from "../../src/editor/monaco/options";
import { registerSqlLanguage, SQL } from "../../src/editor/monaco/sqlLanguage";
import { defineThemes, EDITOR_THEME } from "../../src/editor/monaco/themes";
import { onGo, param, say } from "./host";
import { keyTimes, sqlScript, typeKeys, typingPlace } from "./probe.mjs";

const host = document.getElementById("editor")!;
host.style.width = `${param("width", 760)}px`;
host.style.height = `${param("height", 420)}px`;

registerSqlLanguage();
defineThemes();
const text = sqlScript(param("lines", 3000), new URLSearchParams(location.search).get("at") === "middle" ? "middle" : "end");
const model = monaco.editor.createModel(text, SQL);
model.updateOptions(MODEL_OPTIONS);
const editor = monaco.editor.create(host, { ...EDITOR_OPTIONS, model, theme: EDITOR_THEME.dark });
const place = model.getPositionAt(typingPlace(text));
editor.setPosition(place);
editor.revealPosition(place);
editor.focus();

const before = model.getValueLength();
onGo((line) => {
  const [what, round, keys] = line.split(" ");
  if (what !== "type") return;
  void typeKeys(Number(keys)).then((times) => say(`typed ${round} ${model.getValueLength() - before} ${keyTimes(times)}`));
});
void (async () => {
  await document.fonts.ready;
  await new Promise((done) => setTimeout(done, 2000));
  say("ready");
})();
