// The formatting options menu beside the Format button: the one editor hint
// and the formatter's choices, each group with its current value marked.
import { ChevronDown } from "lucide-react";
import { Fragment } from "react";
import { DropdownMenu } from "../ui/Menu";
import { Tip } from "../ui/Tooltip";
import { setEditorField, setFormatterField, useEditorSettings } from "./editorSettingsStore";
import type { FormatterSettings } from "./formatterSettings";

type Group<K extends keyof FormatterSettings> = { label: string; key: K; choices: [FormatterSettings[K], string][] };

const GROUPS = [
  { label: "Keywords", key: "keywordCase", choices: [["upper", "UPPER CASE"], ["lower", "lower case"], ["preserve", "Leave as typed"]] },
  { label: "Indent", key: "indent", choices: [[2, "2 spaces"], [4, "4 spaces"]] },
  {
    label: "Layout",
    key: "indentStyle",
    choices: [["standard", "Standard"], ["tabularLeft", "Tabular, keywords left"], ["tabularRight", "Tabular, keywords right"]],
  },
  { label: "AND / OR", key: "logicalOperatorNewline", choices: [["before", "At the start of the line"], ["after", "At the end of the line"]] },
  { label: "Between statements", key: "linesBetweenQueries", choices: [[1, "1 blank line"], [2, "2 blank lines"]] },
] as Group<keyof FormatterSettings>[];

export function FormatMenu() {
  const { formatter, editor } = useEditorSettings();
  return (
    <DropdownMenu.Root>
      <Tip label="Formatting and hint options">
        <DropdownMenu.Trigger asChild>
          <button
            type="button"
            aria-label="Formatting options"
            className="flex h-6 items-center rounded px-1 text-muted hover:bg-raised hover:text-fg"
          >
            <ChevronDown className="size-3.5" />
          </button>
        </DropdownMenu.Trigger>
      </Tip>
      <DropdownMenu.Content label="Formatting options">
        <DropdownMenu.Label>Hints</DropdownMenu.Label>
        <DropdownMenu.Choice checked={editor.autoAlias} onSelect={() => setEditorField("autoAlias", !editor.autoAlias)}>
          Add table aliases automatically
        </DropdownMenu.Choice>
        {GROUPS.map((group) => (
          <Fragment key={group.key}>
            <DropdownMenu.Separator />
            <DropdownMenu.Label>{group.label}</DropdownMenu.Label>
            {group.choices.map(([value, text]) => (
              <DropdownMenu.Choice
                key={String(value)}
                checked={formatter[group.key] === value}
                onSelect={() => setFormatterField(group.key, value)}
              >
                {text}
              </DropdownMenu.Choice>
            ))}
          </Fragment>
        ))}
      </DropdownMenu.Content>
    </DropdownMenu.Root>
  );
}
