// The code editor component, loaded once: Monaco's editor API with the
// editing features a SQL editor uses (no language services, no diff editor,
// no command palette: the page loads faster without them), and its background
// worker built by Vite into /assets/ and started from there.
import "monaco-editor/features/bracketMatching/register.js";
import "monaco-editor/features/caretOperations/register.js";
import "monaco-editor/features/clipboard/register.js";
import "monaco-editor/features/codicon/register.js";
import "monaco-editor/features/comment/register.js";
import "monaco-editor/features/contextmenu/register.js";
import "monaco-editor/features/cursorUndo/register.js";
import "monaco-editor/features/dnd/register.js";
import "monaco-editor/features/find/register.js";
import "monaco-editor/features/folding/register.js";
import "monaco-editor/features/format/register.js";
import "monaco-editor/features/hover/register.js";
import "monaco-editor/features/indentation/register.js";
import "monaco-editor/features/lineSelection/register.js";
import "monaco-editor/features/linesOperations/register.js";
import "monaco-editor/features/multicursor/register.js";
import "monaco-editor/features/smartSelect/register.js";
import "monaco-editor/features/snippet/register.js";
import "monaco-editor/features/suggest/register.js";
import "monaco-editor/editor/contrib/suggest/browser/suggestController.js";
import "monaco-editor/features/wordHighlighter/register.js";
import "monaco-editor/features/wordOperations/register.js";
import "monaco-editor/features/wordPartOperations/register.js";
import * as monaco from "monaco-editor/editor/editor.api.js";
import workerUrl from "monaco-editor/editor/editor.worker.js?worker&url";

/**
 * A classic worker from the page's own /assets/. Should a web view refuse a
 * worker from the page's custom scheme outright, a blob: worker (also allowed
 * by the page's policy) loads the same script instead.
 */
function startWorker(_workerId: string, label: string): Worker {
  const url = new URL(workerUrl, document.baseURI).href;
  try {
    return new Worker(url, { name: label });
  } catch {
    const boot = new Blob([`importScripts(${JSON.stringify(url)});`], { type: "text/javascript" });
    return new Worker(URL.createObjectURL(boot), { name: label });
  }
}

self.MonacoEnvironment = { getWorker: startWorker };

export { monaco };
export type CodeEditor = monaco.editor.IStandaloneCodeEditor;
