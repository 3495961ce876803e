// One button per side section, then the theme toggle.
import { Bot, Files, Moon, Sun, Variable, type LucideIcon } from "lucide-react";
import { layoutActions, useShellLayout } from "../layout/layoutStore";
import { openSectionOf, SIDE_SECTIONS, type SectionId } from "../layout/shellLayout";
import { toggleTheme, useTheme } from "../settings/theme";
import { Tip } from "../ui/Tooltip";

const ICONS: Record<SectionId, LucideIcon> = { explorer: Files, params: Variable, mcp: Bot };

const BUTTON =
  "flex size-8 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg aria-pressed:bg-raised aria-pressed:text-fg";

export function ActivityBar() {
  const open = openSectionOf(useShellLayout().layout);
  const theme = useTheme();
  const themeLabel = theme === "dark" ? "Light mode" : "Dark mode";
  return (
    <nav aria-label="Activity bar" className="flex w-8 shrink-0 flex-col items-center gap-1">
      {SIDE_SECTIONS.map(({ id, label }) => {
        const Icon = ICONS[id];
        return (
          <Tip key={id} label={label} side="right">
            <button
              type="button"
              aria-label={label}
              aria-pressed={open === id}
              className={BUTTON}
              onClick={() => layoutActions.toggleSection(id)}
            >
              <Icon className="size-4" />
            </button>
          </Tip>
        );
      })}
      <div className="flex-1" />
      <Tip label={themeLabel} side="right">
        <button type="button" aria-label={themeLabel} className={BUTTON} onClick={() => void toggleTheme()}>
          {theme === "dark" ? <Sun className="size-4" /> : <Moon className="size-4" />}
        </button>
      </Tip>
    </nav>
  );
}
