import type { Party, Product } from "../types";

/** A figure with exactly two decimals, standard rounding, no thousands separators. */
export function money(value: number): string {
  return value.toFixed(2);
}

/** An amount as shown on every screen: the chosen currency symbol, then `money`. */
export function amount(value: number, symbol: string): string {
  return symbol + money(value);
}

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

/** The local calendar day of `date` as "YYYY-MM-DD". */
export function localDay(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * A stored UTC time "YYYY-MM-DD HH:MM:SS" as the same form in the process's time zone, or to
 * the minute without `seconds`; "" stays "", and a text that is no such time is shown as it is.
 */
export function localTime(utc: string, seconds = true): string {
  if (utc === "") return "";
  const date = new Date(`${utc.replace(" ", "T")}Z`);
  if (!/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/.test(utc) || Number.isNaN(date.getTime()))
    return utc;
  const minute = `${localDay(date)} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
  return seconds ? `${minute}:${pad(date.getSeconds())}` : minute;
}

/** A decimal field's text read by its longest leading numeric part; empty or unreadable gives 0. */
export function parseDecimal(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

/** The auto-lock minutes read by their leading integer part; empty, 0 or unreadable gives 5. */
export function parseLockMinutes(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) && value !== 0 ? value : 5;
}

/** A product counts as low only when it has a positive threshold and stock at or below it. */
export function isLowStock(product: Pick<Product, "stock" | "min_stock">): boolean {
  return product.min_stock > 0 && product.stock <= product.min_stock;
}

/** Records whose lower-cased fields contain the lower-cased (untrimmed) search text. */
export function searchFilter<R>(records: R[], query: string, fields: (keyof R)[]): R[] {
  if (query === "") return records;
  const needle = query.toLowerCase();
  return records.filter((record) =>
    fields.some((field) => String(record[field]).toLowerCase().includes(needle)),
  );
}

export const productSearchFields: (keyof Product)[] = ["name", "category"];
export const partySearchFields: (keyof Party)[] = ["name", "contact"];

/** The export's suggested file name, dated by the UTC calendar day of `now`. */
export function exportFileName(now: Date): string {
  return `Kestrova_数据导出_${now.toISOString().slice(0, 10)}.json`;
}

/** "-" stands in for an empty text in table cells. */
export function orDash(text: string): string {
  return text === "" ? "-" : text;
}

/**
 * The keys of a record keyed by a union of texts, typed as that union. (`Object.keys` answers
 * plain strings: TypeScript cannot know an object has no keys beyond its type's.)
 */
export function keysOf<K extends string>(record: Record<K, unknown>): K[] {
  return Object.keys(record) as K[];
}

/**
 * An editor's starting values: each key takes the record's value, or the default when there is
 * no record or its value is empty or 0.
 */
export function formFrom<F extends object>(record: object | null, defaults: F): F {
  const source = (record ?? {}) as Record<string, unknown>;
  const entries = Object.entries(defaults).map(([key, fallback]: [string, unknown]) => [
    key,
    source[key] || fallback,
  ]);
  return Object.fromEntries(entries) as F;
}

/** A time range of the stock pages: a preset, or local calendar days "YYYY-MM-DD" when custom. */
export interface TimeRange {
  preset: "today" | "7d" | "30d" | "all" | "custom";
  from: string;
  to: string;
}

/** A moment as the backend writes times: UTC "YYYY-MM-DD HH:MM:SS". */
export function utcText(moment: Date): string {
  return moment.toISOString().slice(0, 19).replace("T", " ");
}

/**
 * The UTC bounds of a range (from inclusive, to exclusive, "" for open) for the local calendar
 * days it names: today, the last 7 or 30 days with today, or the custom days, both included.
 */
export function rangeBounds(range: TimeRange, now: Date): { from: string; to: string } {
  const midnight = (daysBack: number) =>
    new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysBack);
  const day = (text: string, after: number) => {
    const [y, m, d] = text.split("-").map(Number);
    return text === "" ? "" : utcText(new Date(y!, m! - 1, d! + after));
  };
  switch (range.preset) {
    case "today":
      return { from: utcText(midnight(0)), to: "" };
    case "7d":
      return { from: utcText(midnight(6)), to: "" };
    case "30d":
      return { from: utcText(midnight(29)), to: "" };
    case "custom":
      return { from: day(range.from, 0), to: day(range.to, 1) };
    case "all":
      return { from: "", to: "" };
  }
}
