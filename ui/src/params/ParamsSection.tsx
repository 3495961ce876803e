// The active tab's bind parameters: a chip with each name and a field for its value.
import { activeTab, setParamValue, useTabs } from "../session/tabStore";

function Chip({ name }: { name: string }) {
  return <span className="shrink-0 rounded bg-raised px-1.5 py-0.5 font-mono text-[11px] text-[#c2560d] dark:text-[#f0975c]">:{name}</span>;
}

export function ParamsSection() {
  const tab = activeTab(useTabs());
  const params = tab?.params ?? [];
  if (!tab || params.length === 0) {
    return (
      <p className="px-3 py-2 text-xs text-muted">
        This query doesn't have any <Chip name="parameter" />
      </p>
    );
  }
  return (
    <ul aria-label="Parameters" className="flex flex-col gap-1.5 px-3 py-2">
      {params.map((p) => (
        <li key={p.id} className="flex items-center gap-2">
          <Chip name={p.name} />
          <input
            aria-label={p.name}
            placeholder="value"
            spellCheck={false}
            className="min-w-0 flex-1 rounded border border-line bg-transparent px-1.5 py-0.5 font-mono text-xs outline-none focus:border-accent"
            value={p.value}
            onChange={(e) => setParamValue(tab.id, p.id, e.target.value)}
          />
        </li>
      ))}
    </ul>
  );
}
