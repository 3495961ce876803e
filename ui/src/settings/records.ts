// The settings as load_settings answers them, and the colour theme.

export type Theme = "dark" | "light";

export type Settings = {
  lastFolder: string | null;
  formatter: Record<string, unknown>;
  editor: { autoAlias: boolean };
  mcp: { enabled: boolean; port: number; token: string | null };
  theme: Theme;
};
