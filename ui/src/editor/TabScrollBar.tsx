// The tab strip's own scroll bar: a thin band below the tabs, shown only while
// they do not all fit. The engine's bar of the strip is hidden: drawn as an
// overlay it covered the lower part of the tab names and the first tab. The
// thumb follows the strip's scroll, is dragged to scroll it, and a press on
// the band beside it turns the strip by a view's width.
import { useLayoutEffect, useRef, type PointerEvent, type RefObject } from "react";
import type { EditorTab } from "../session/types";
import { scrollForDrag, thumbOf } from "./tabScroll";

export function TabScrollBar({ strip, tabs }: { strip: RefObject<HTMLDivElement | null>; tabs: EditorTab[] }) {
  const band = useRef<HTMLDivElement>(null);
  const thumb = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; from: number } | null>(null);

  // Placed from the strip's sizes whenever it scrolls, or it or a tab changes size: straight on the
  // elements, so a scroll draws nothing else.
  useLayoutEffect(() => {
    const el = strip.current;
    if (!el) return;
    const place = () => {
      const at = thumbOf(el.scrollLeft, el.clientWidth, el.scrollWidth);
      if (band.current) band.current.hidden = at === null;
      if (at && thumb.current) {
        thumb.current.style.width = `${at.width}px`;
        thumb.current.style.transform = `translateX(${at.left}px)`;
      }
    };
    place();
    el.addEventListener("scroll", place, { passive: true });
    const resized = new ResizeObserver(place);
    resized.observe(el);
    for (const child of el.children) resized.observe(child);
    return () => {
      el.removeEventListener("scroll", place);
      resized.disconnect();
    };
  }, [strip, tabs]);

  const press = (e: PointerEvent<HTMLDivElement>) => {
    const el = strip.current;
    if (!el || e.button !== 0) return;
    e.preventDefault();
    if (e.target !== thumb.current) {
      const left = thumb.current?.getBoundingClientRect().left ?? 0;
      el.scrollLeft += e.clientX < left ? -el.clientWidth : el.clientWidth;
      return;
    }
    drag.current = { x: e.clientX, from: el.scrollLeft };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const el = strip.current;
    if (!el || !drag.current) return;
    el.scrollLeft = scrollForDrag(drag.current.from, e.clientX - drag.current.x, el.clientWidth, el.scrollWidth);
  };
  const release = () => (drag.current = null);

  return (
    <div
      ref={band}
      aria-hidden
      data-testid="tab-scroll-bar"
      className="relative h-1 shrink-0"
      onPointerDown={press}
      onPointerMove={move}
      onPointerUp={release}
      onPointerCancel={release}
    >
      <div ref={thumb} className="absolute inset-y-0 left-0 rounded-full bg-faint hover:bg-muted" />
    </div>
  );
}
