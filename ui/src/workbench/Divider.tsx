// A resize divider: the shell gap itself. It ignores the pointer until the
// layout has loaded, and has no width while the panel beside it is folded.
import { Separator } from "react-resizable-panels";

export function Divider({ loaded, folded = false, across }: { loaded: boolean; folded?: boolean; across: "x" | "y" }) {
  const size = across === "x" ? (folded ? "w-0" : "w-gap") : "h-gap";
  const inert = !loaded || folded;
  return (
    <Separator
      disabled={inert}
      className={`${size} shrink-0 rounded-full transition-colors data-[separator=active]:bg-accent/40 data-[separator=hover]:bg-accent/25 ${inert ? "pointer-events-none" : ""}`}
    />
  );
}
