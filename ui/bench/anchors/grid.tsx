// Anchor: the program's grid library alone — @tanstack/react-virtual with the same columns, row height,
// overscan and header — filled page by page from its window as the program's grid is from the back end,
// and scrolled to its end by the same loop. ?rows=<n> is how many rows there are. It says "ready" with
// its first page shown; the go "page <round> <rows>" scrolls it page by page until it holds that many
// rows and says "paged <round> <rows per second>".
import "@fontsource-variable/inter";
import "@fontsource-variable/jetbrains-mono";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { fetchPage, onGo, param, say } from "./host";
import { pageToEnd } from "./probe.mjs";

const COLUMNS = ["ID", "NAME", "CREATED", "AMOUNT", "NOTE"];
const WIDTHS = [64, 96, 96, 72, 160];
const NUMBER_PX = 56;
const ROW_PX = 24;
const HEADER_PX = 28;
const PAGE = 20;
const TOTAL = param("rows", 2000);
const LINE = "1px solid #2c3039";
const CELL = { flexShrink: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", padding: "0 8px", borderLeft: LINE } as const;

function Grid() {
  const scroller = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const [rows, setRows] = useState<string[][]>([]);
  const [more, setMore] = useState(true);
  const asking = useRef(false);
  const rowsVirtual = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_PX,
    overscan: 12,
    scrollMargin: HEADER_PX,
  });

  const askNext = (from: number) => {
    if (asking.current) return;
    asking.current = true;
    void fetchPage(from, PAGE).then((page) => {
      asking.current = false;
      setRows((r) => r.concat(page));
      setMore(page.length === PAGE);
    });
  };
  useEffect(() => askNext(0), []);
  useEffect(() => {
    const el = sentinel.current;
    if (!more || !el || rows.length === 0) return;
    const observer = new IntersectionObserver((e) => e.some((x) => x.isIntersecting) && askNext(rows.length), { root: scroller.current, rootMargin: "80px" });
    observer.observe(el);
    return () => observer.disconnect();
  }, [more, rows.length]);

  const width = NUMBER_PX + WIDTHS.reduce((a, b) => a + b, 0);
  return (
    <div ref={scroller} role="grid" aria-rowcount={rows.length + 1} style={{ height: param("height", 300), width: param("width", 900), overflow: "auto", font: "12px 'JetBrains Mono Variable', monospace" }}>
      <div style={{ width, minWidth: "100%" }}>
        <div role="row" style={{ position: "sticky", top: 0, zIndex: 1, display: "flex", height: HEADER_PX, lineHeight: `${HEADER_PX}px`, background: "#252830", fontFamily: "'Inter Variable', sans-serif", fontWeight: 600, borderBottom: LINE }}>
          <div style={{ width: NUMBER_PX, flexShrink: 0, textAlign: "right", padding: "0 8px" }}>#</div>
          {COLUMNS.map((c, i) => (
            <div key={c} role="columnheader" style={{ ...CELL, width: WIDTHS[i] }}>{c}</div>
          ))}
        </div>
        <div style={{ position: "relative", height: rows.length * ROW_PX }}>
          {rowsVirtual.getVirtualItems().map((v) => (
            <div key={v.index} role="row" style={{ position: "absolute", top: 0, left: 0, display: "flex", width, height: ROW_PX, lineHeight: `${ROW_PX - 1}px`, transform: `translateY(${v.start - HEADER_PX}px)`, borderBottom: LINE, contain: "strict" }}>
              <div style={{ width: NUMBER_PX, flexShrink: 0, textAlign: "right", padding: "0 8px", color: "#7b808d" }}>{v.index + 1}</div>
              {rows[v.index].map((cell, i) => (
                <div key={i} role="gridcell" style={{ ...CELL, width: WIDTHS[i], textAlign: i === 0 || i === 3 ? "right" : "left" }}>{cell}</div>
              ))}
            </div>
          ))}
        </div>
        {more && <div ref={sentinel} style={{ position: "sticky", left: 0, height: 28 }} />}
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Grid />);

void (async () => {
  await document.fonts.ready;
  const grid = await new Promise<HTMLElement>((done) => {
    const look = () => {
      const el = document.querySelector<HTMLElement>("[role=grid]");
      if (el && Number(el.getAttribute("aria-rowcount")) > 1) done(el);
      else setTimeout(look, 50);
    };
    look();
  });
  await new Promise((done) => setTimeout(done, 1000));
  onGo((line) => {
    const [go, round, rows] = line.split(" ");
    if (go === "page") void pageToEnd(grid, Math.min(Number(rows), TOTAL)).then((rate) => say(`paged ${round} ${rate.toFixed(1)}`));
  });
  say("ready");
})();
