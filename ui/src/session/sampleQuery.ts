// The text of the one tab of a first start.
export const SAMPLE_QUERY = [
  "SELECT hp.PARTY_NAME           AS VENDOR_NAME,",
  "       ps.SEGMENT1             AS SUPPLIER_NUMBER,",
  "       pss.VENDOR_SITE_CODE,",
  "       aia.INVOICE_NUM,",
  "       aia.INVOICE_DATE,",
  "       aia.INVOICE_AMOUNT,",
  "       aia.INVOICE_CURRENCY_CODE",
  "FROM   AP_INVOICES_ALL           aia",
  "JOIN   POZ_SUPPLIERS             ps  ON ps.VENDOR_ID       = aia.VENDOR_ID",
  "JOIN   HZ_PARTIES                hp  ON hp.PARTY_ID        = ps.PARTY_ID",
  "JOIN   POZ_SUPPLIER_SITES_ALL_M  pss ON pss.VENDOR_SITE_ID = aia.VENDOR_SITE_ID",
  "WHERE  aia.INVOICE_DATE BETWEEN :date_from AND :date_to",
  "AND    (:vendor_name IS NULL OR UPPER(hp.PARTY_NAME) LIKE UPPER('%' || :vendor_name || '%'))",
  "AND    (:min_amount IS NULL OR aia.INVOICE_AMOUNT >= :min_amount)",
  "ORDER BY hp.PARTY_NAME, aia.INVOICE_DATE DESC",
].join("\n");
