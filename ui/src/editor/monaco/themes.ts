// The editor themes "app-dark" and "app-light": the page shell's token and
// surface colours over Monaco's own dark and light bases.
import type { Theme } from "../../settings/records";
import { monaco } from "./monaco";
import { BIND_TOKEN } from "./sqlLanguage";

type Palette = { base: "vs-dark" | "vs"; tokens: Record<string, string>; colors: Record<string, string> };

const PALETTES: Record<Theme, Palette> = {
  dark: {
    base: "vs-dark",
    tokens: {
      comment: "7b808d", keyword: "7dabfa", operator: "8f929c", delimiter: "8f929c", string: "86efac",
      number: "fca5a5", predefined: "c4b5fd", identifier: "f2f3f8", [BIND_TOKEN]: "f0975c",
    },
    colors: {
      "editor.background": "#1e2129", "editor.foreground": "#f2f3f8",
      "editor.lineHighlightBackground": "#252830", "editor.selectionBackground": "#485061",
    },
  },
  light: {
    base: "vs",
    tokens: {
      comment: "6b7280", keyword: "1d4ed8", operator: "52525b", delimiter: "52525b", string: "15803d",
      number: "b91c1c", predefined: "7c3aed", identifier: "18181b", [BIND_TOKEN]: "c2560d",
    },
    colors: {
      "editor.background": "#ffffff", "editor.foreground": "#18181b",
      "editor.lineHighlightBackground": "#f4f4f5", "editor.selectionBackground": "#dbeafe",
    },
  },
};

export const EDITOR_THEME: Record<Theme, string> = { dark: "app-dark", light: "app-light" };

export function defineThemes(): void {
  for (const [theme, p] of Object.entries(PALETTES) as [Theme, Palette][]) {
    monaco.editor.defineTheme(EDITOR_THEME[theme], {
      base: p.base,
      inherit: true,
      rules: Object.entries(p.tokens).map(([token, foreground]) =>
        token === "comment" ? { token, foreground, fontStyle: "italic" } : { token, foreground },
      ),
      colors: p.colors,
    });
  }
}
