// The bar between the tab strip and the toolbar that offers to load the
// active connection's table catalog when it has none.
import { DatabaseZap } from "lucide-react";
import { useConnections } from "../connections/connectionsStore";
import { Spinner } from "../ui/Spinner";
import { dismissOffer, loadCatalog, useCatalog } from "./catalogStore";
import { OFFER_TEXT, offerDetail, offerFor } from "./offer";

const BUTTON = "flex h-6 shrink-0 items-center gap-1.5 rounded px-2 text-xs whitespace-nowrap disabled:opacity-60";

export function CatalogOfferBar() {
  const catalog = useCatalog();
  const c = offerFor(catalog, useConnections());
  if (!c) return null;
  const loading = catalog.loading === c.id;
  return (
    <div role="region" aria-label="Catalog offer" className="flex shrink-0 items-center gap-2 border-b border-line bg-accent/5 px-3 py-1 text-xs">
      <DatabaseZap aria-hidden className="size-3.5 shrink-0 text-accent" />
      <div className="flex min-w-0 flex-1 flex-col">
        {/* The offer wraps in a narrow window; the error keeps to one line. */}
        <p className="min-w-0 leading-snug">
          {OFFER_TEXT.lead} <b className="font-semibold">{c.nickname}</b>? <span className="text-muted">{offerDetail(c)}</span>
        </p>
        {catalog.error && (
          <p role="alert" title={catalog.error} className="min-w-0 truncate text-error">
            {catalog.error}
          </p>
        )}
      </div>
      <button
        type="button"
        className={`${BUTTON} bg-accent text-bg hover:opacity-90`}
        disabled={loading}
        // A failure stays in the bar as the catalog error.
        onClick={() => void loadCatalog(c.id).catch(() => {})}
      >
        {loading && <Spinner className="size-3.5 text-bg" />}
        {loading ? OFFER_TEXT.loading : OFFER_TEXT.load}
      </button>
      <button type="button" className={`${BUTTON} text-muted hover:bg-raised hover:text-fg`} onClick={() => dismissOffer(c.id)}>
        {OFFER_TEXT.dismiss}
      </button>
    </div>
  );
}
