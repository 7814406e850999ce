import type { ReportGroup, ReportPoint, ReportRange } from "../types";
import { localDay, localTime } from "./format";

export { localDay };

// The report page's arithmetic: periods of local calendar days, the grouping of the
// chart, labels, and the CSV form of its tables.

export type PeriodPreset = "today" | "week" | "month" | "year";

export const presetLabels: Record<PeriodPreset, string> = {
  today: "今天",
  week: "本周",
  month: "本月",
  year: "本年",
};

/** The local calendar day `days` after `date` (negative for before). */
function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

/**
 * The whole calendar period around `today`: the day, the week from Monday to Sunday, the month,
 * or the year.
 */
export function presetRange(preset: PeriodPreset, today: Date): ReportRange {
  const y = today.getFullYear();
  const m = today.getMonth();
  switch (preset) {
    case "today":
      return { from: localDay(today), to: localDay(today) };
    case "week": {
      const monday = addDays(today, -((today.getDay() + 6) % 7));
      return { from: localDay(monday), to: localDay(addDays(monday, 6)) };
    }
    case "month":
      return { from: localDay(new Date(y, m, 1)), to: localDay(new Date(y, m + 1, 0)) };
    case "year":
      return { from: `${y}-01-01`, to: `${y}-12-31` };
  }
}

/** Calendar days from `from` to `to`, both included. */
export function dayCount({ from, to }: ReportRange): number {
  const day = (text: string) => Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8));
  return Math.round((day(to) - day(from)) / 86_400_000) + 1;
}

/** One chart point per day up to two months, per week up to half a year, else per month. */
export function groupFor(range: ReportRange): ReportGroup {
  const days = dayCount(range);
  if (days <= 62) return "day";
  if (days <= 186) return "week";
  return "month";
}

/** A custom period is usable when both days are given and `to` is not before `from`. */
export function isValidRange({ from, to }: ReportRange): boolean {
  const day = /^\d{4}-\d{2}-\d{2}$/;
  return day.test(from) && day.test(to) && from <= to;
}

/** The axis and hover label of one series point: "3月2日", "3月2日起" or "2026年3月". */
export function pointLabel(point: Pick<ReportPoint, "period">, group: ReportGroup): string {
  const [y, m, d] = point.period.split("-").map(Number);
  if (group === "month") return `${y}年${m}月`;
  return group === "week" ? `${m}月${d}日起` : `${m}月${d}日`;
}

/** A stored UTC time "YYYY-MM-DD HH:MM:SS" as the local day and minute; "" stays "". */
export function localTimeOf(utcText: string): string {
  return localTime(utcText, false);
}

/** A fraction as a percentage with one decimal: 0.3456 → "34.6%". */
export function percent(fraction: number): string {
  return `${(fraction * 100).toFixed(1)}%`;
}

export type CsvCell = string | number;

// Spreadsheets run a cell that begins with one of these as a formula.
const formulaStart = /^[=+\-@\t\r]/;

function csvCell(cell: CsvCell): string {
  let text = String(cell);
  if (typeof cell === "string" && formulaStart.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/**
 * CSV text for spreadsheets: a UTF-8 byte order mark, then the header and one line per row,
 * separated by CRLF. Text cells that a spreadsheet would run as a formula get a leading
 * apostrophe.
 */
export function csvText(header: string[], rows: CsvCell[][]): string {
  const lines = [header, ...rows].map((row) => row.map(csvCell).join(","));
  return `\uFEFF${lines.join("\r\n")}\r\n`;
}

/** The suggested file name of one exported table, e.g. "Kestrova_畅销商品_2026-03-01_2026-03-31.csv". */
export function csvFileName(table: string, { from, to }: ReportRange): string {
  return `Kestrova_${table}_${from}_${to}.csv`;
}

/** A money figure for a chart axis: two decimals below 10,000, else in 万 (ten thousands). */
export function axisMoney(value: number): string {
  return Math.abs(value) >= 10_000 ? `${(value / 10_000).toFixed(1)}万` : `${+value.toFixed(2)}`;
}

/** A money figure for a CSV cell: a number rounded to cents. */
export function csvMoney(value: number): number {
  return +value.toFixed(2);
}

/** How cost of goods sold is computed, as the report page explains it. */
export const cogsHelp = [
  "销货成本按移动加权平均进价计算：商品建档时的初始库存按建档时的进价计入；",
  "每次入库后，平均进价 =（入库前库存 × 原平均进价 + 本次入库金额）÷（入库前库存 + 本次入库数量），",
  "入库前库存为 0 或负数时取本次进价；每笔出库的成本 = 出库数量 × 出库当时的平均进价。",
  "之后再修改商品的进价不改变已发生的成本。毛利 = 销售额 − 销货成本，毛利率 = 毛利 ÷ 销售额。",
  "日期按本机时区的自然日计算。",
].join("");
