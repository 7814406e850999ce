import type { JSX } from "preact";
import { useCallback, useEffect, useMemo, useState } from "preact/hooks";
import {
  cardBlock,
  clippedCell,
  emptyCell,
  figureCell,
  headCell,
  hintText,
  inputStyle,
  pageBlock,
  pageTitle,
  primaryButton,
  secondaryButton,
  sectionTitle,
  table,
  bodyCell,
  textShare,
  widePage,
} from "../components/looks";
import { ReportChart, type ChartSeries } from "../components/ReportChart";
import { Download } from "../icons";
import { keysOf, money } from "../lib/format";
import {
  axisMoney,
  cogsHelp,
  csvFileName,
  csvMoney,
  csvText,
  groupFor,
  isValidRange,
  localTimeOf,
  percent,
  pointLabel,
  presetLabels,
  presetRange,
  type CsvCell,
  type PeriodPreset,
} from "../lib/reports";
import { appStore, useAppStore } from "../store/appStore";
import type { ProductSales, ReportData, ReportPoint, ReportRange, SlowMover } from "../types";
import { offerDownload } from "./SettingsPage";

type Choice = PeriodPreset | "custom";

/** Slow movers shown on the page; the CSV export holds all of them. */
export const slowRowsShown = 100;

function loadReport(range: ReportRange): void {
  void appStore.getState().loadReport({ ...range, group: groupFor(range) });
}

const chip = (active: boolean): JSX.CSSProperties => ({
  ...secondaryButton,
  padding: "6px 14px",
  background: active ? "var(--accent-light)" : "transparent",
  color: active ? "var(--accent)" : "var(--text-primary)",
  borderColor: active ? "var(--accent)" : "var(--border)",
  fontWeight: active ? 600 : 400,
});

function PeriodPicker({ onRange }: { onRange: (range: ReportRange) => void }) {
  const [choice, setChoice] = useState<Choice>("month");
  const [custom, setCustom] = useState<ReportRange>(() => presetRange("month", new Date()));
  const pick = (preset: PeriodPreset) => {
    setChoice(preset);
    onRange(presetRange(preset, new Date()));
  };
  const dateInput: JSX.CSSProperties = { ...inputStyle, width: 136, padding: "6px 10px" };
  const dateField = (label: string, key: "from" | "to") => (
    <input
      type="date"
      aria-label={label}
      style={dateInput}
      value={custom[key]}
      onInput={(e) => setCustom({ ...custom, [key]: e.currentTarget.value })}
    />
  );
  return (
    <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 8 }}>
      {keysOf(presetLabels).map((preset) => (
        <button
          key={preset}
          type="button"
          style={chip(choice === preset)}
          onClick={() => pick(preset)}
        >
          {presetLabels[preset]}
        </button>
      ))}
      <button type="button" style={chip(choice === "custom")} onClick={() => setChoice("custom")}>
        自定义
      </button>
      {choice === "custom" && (
        <>
          {dateField("开始日期", "from")}
          <span style={{ color: "var(--text-secondary)" }}>至</span>
          {dateField("结束日期", "to")}
          <button
            type="button"
            style={{ ...primaryButton, padding: "6px 14px" }}
            disabled={!isValidRange(custom)}
            onClick={() => onRange(custom)}
          >
            查询
          </button>
        </>
      )}
    </div>
  );
}

function Figure({ label, value, tone }: { label: string; value: string; tone?: string }) {
  return (
    <div style={cardBlock} data-figure={label}>
      <div style={{ ...hintText, marginBottom: 8 }}>{label}</div>
      <div
        style={{
          fontSize: 20,
          fontWeight: 700,
          color: tone ?? "var(--text-primary)",
          fontVariantNumeric: "tabular-nums",
          whiteSpace: "nowrap",
        }}
      >
        {value}
      </div>
    </div>
  );
}

interface Column<R> {
  title: string;
  cell: (row: R) => string;
  csv: (row: R) => CsvCell;
  numeric?: boolean;
}

function ReportTable<R>({
  title,
  columns,
  rows,
  shown = rows.length,
  emptyText,
  fileName,
}: {
  title: string;
  columns: Column<R>[];
  rows: R[];
  shown?: number;
  emptyText: string;
  fileName: string;
}) {
  const exportCsv = () =>
    void offerDownload(
      csvText(
        columns.map((c) => c.title),
        rows.map((row) => columns.map((c) => c.csv(row))),
      ),
      fileName,
    );
  const align = (c: Column<R>) => (c.numeric ? "right" : "left");
  const texts = columns.filter((c) => !c.numeric).length;
  return (
    <section style={cardBlock} data-table={title}>
      <div style={{ display: "flex", alignItems: "center", marginBottom: 12 }}>
        <h3 style={{ ...sectionTitle, flex: 1 }}>{title}</h3>
        <button
          type="button"
          style={{ ...secondaryButton, padding: "4px 10px", fontSize: 12, display: "flex", gap: 4 }}
          disabled={rows.length === 0}
          onClick={exportCsv}
        >
          <Download size={13} /> 导出 CSV
        </button>
      </div>
      <table style={table}>
        <thead>
          <tr>
            {columns.map((c) => (
              <th
                key={c.title}
                style={{
                  ...headCell,
                  position: "static",
                  textAlign: align(c),
                  ...(c.numeric ? {} : { width: textShare(texts) }),
                }}
              >
                {c.title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columns.length} style={{ ...emptyCell, padding: 20 }}>
                {emptyText}
              </td>
            </tr>
          ) : (
            rows.slice(0, shown).map((row, i) => (
              <tr key={i} style={{ borderBottom: "1px solid var(--border-light)" }}>
                {columns.map((c) => (
                  <td
                    key={c.title}
                    style={{
                      ...bodyCell,
                      ...(c.numeric
                        ? { fontVariantNumeric: figureCell.fontVariantNumeric }
                        : clippedCell),
                      padding: "8px 12px",
                      textAlign: align(c),
                    }}
                    title={c.numeric ? undefined : c.cell(row)}
                  >
                    {c.cell(row)}
                  </td>
                ))}
              </tr>
            ))
          )}
        </tbody>
      </table>
      {rows.length > shown && (
        <div style={{ fontSize: 12, color: "var(--text-tertiary)", marginTop: 8 }}>
          共 {rows.length} 项，此处列出前 {shown} 项；导出的 CSV 含全部。
        </div>
      )}
    </section>
  );
}

/** A column of amounts: with the currency symbol on the page, as a plain number in the CSV. */
function moneyColumn<R>(title: string, symbol: string, value: (row: R) => number): Column<R> {
  return {
    title,
    cell: (row) => symbol + money(value(row)),
    csv: (row) => csvMoney(value(row)),
    numeric: true,
  };
}

function productColumns(symbol: string): Column<ProductSales>[] {
  return [
    { title: "商品", cell: (r) => r.name, csv: (r) => r.name },
    {
      title: "数量",
      cell: (r) => `${r.units_sold} ${r.unit}`,
      csv: (r) => r.units_sold,
      numeric: true,
    },
    moneyColumn("销售额", symbol, (r) => r.revenue),
    moneyColumn("销货成本", symbol, (r) => r.cogs),
    moneyColumn("毛利", symbol, (r) => r.gross_profit),
    {
      title: "毛利率",
      cell: (r) => percent(r.margin),
      csv: (r) => percent(r.margin),
      numeric: true,
    },
  ];
}

function slowColumns(symbol: string): Column<SlowMover>[] {
  return [
    { title: "商品", cell: (r) => r.name, csv: (r) => r.name },
    { title: "分类", cell: (r) => r.category || "-", csv: (r) => r.category },
    { title: "库存", cell: (r) => `${r.stock} ${r.unit}`, csv: (r) => r.stock, numeric: true },
    moneyColumn("库存成本", symbol, (r) => r.stock_value),
    {
      title: "上次销售",
      cell: (r) => localTimeOf(r.last_sale_at) || "期前无销售",
      csv: (r) => localTimeOf(r.last_sale_at),
    },
  ];
}

/** One figure of every period of the report, as a chart series. */
function plotted(
  points: ReportPoint[],
  figure: "revenue" | "gross_profit" | "purchases",
  look: Omit<ChartSeries, "values">,
): ChartSeries {
  return { ...look, values: points.map((point) => point[figure]) };
}

/** A chart of amounts in a card of its own, under its title. */
function ChartCard({
  title,
  name,
  labels,
  series,
  cash,
}: {
  title: string;
  name: string;
  labels: string[];
  series: ChartSeries[];
  cash: (value: number) => string;
}) {
  return (
    <section style={{ ...cardBlock, marginBottom: 16 }}>
      <h3 style={{ ...sectionTitle, marginBottom: 8 }}>{title}</h3>
      <ReportChart
        name={name}
        labels={labels}
        series={series}
        axisText={axisMoney}
        valueText={cash}
      />
    </section>
  );
}

function ReportBody({ report, symbol }: { report: ReportData; symbol: string }) {
  const { request, sales, top, slow } = report;
  const cash = useCallback((value: number) => symbol + money(value), [symbol]);
  const labels = useMemo(
    () => sales.series.map((p) => pointLabel(p, request.group)),
    [sales, request.group],
  );
  const earnings = useMemo(
    () => [
      plotted(sales.series, "revenue", { label: "销售额", colour: "--info", kind: "line" }),
      plotted(sales.series, "gross_profit", { label: "毛利", colour: "--accent", kind: "line" }),
    ],
    [sales],
  );
  const purchases = useMemo(
    () => [
      plotted(sales.series, "purchases", { label: "进货额", colour: "--warning", kind: "bars" }),
    ],
    [sales],
  );
  const groupText = { day: "按日", week: "按周", month: "按月" }[request.group];
  const products = productColumns(symbol);
  return (
    <>
      <div
        style={{
          display: "grid",
          gridTemplateColumns: "repeat(4, 1fr)",
          gap: 12,
          marginBottom: 16,
        }}
      >
        <Figure label="销售额" value={cash(sales.revenue)} tone="var(--info)" />
        <Figure label="销货成本" value={cash(sales.cogs)} />
        <Figure label="毛利" value={cash(sales.gross_profit)} tone="var(--accent)" />
        <Figure label="毛利率" value={percent(sales.margin)} />
        <Figure label="进货额" value={cash(sales.purchases)} tone="var(--warning)" />
        <Figure label="销售笔数" value={String(sales.sales_count)} />
        <Figure label="销售数量" value={String(sales.units_sold)} />
      </div>
      <ChartCard
        title={`销售额与毛利（${groupText}）`}
        name="earnings"
        labels={labels}
        series={earnings}
        cash={cash}
      />
      <ChartCard
        title={`进货额（${groupText}）`}
        name="purchases"
        labels={labels}
        series={purchases}
        cash={cash}
      />
      <div
        style={{
          display: "grid",
          gridTemplateColumns: "repeat(auto-fit, minmax(420px, 1fr))",
          gap: 16,
          marginBottom: 16,
        }}
      >
        <ReportTable
          title="销售额前 10"
          columns={products}
          rows={top.by_revenue}
          emptyText="本期没有销售"
          fileName={csvFileName("销售额前10", request)}
        />
        <ReportTable
          title="毛利前 10"
          columns={products}
          rows={top.by_gross_profit}
          emptyText="本期没有销售"
          fileName={csvFileName("毛利前10", request)}
        />
      </div>
      <ReportTable
        title="滞销商品（有库存、本期无销售）"
        columns={slowColumns(symbol)}
        rows={slow}
        shown={slowRowsShown}
        emptyText="没有滞销商品"
        fileName={csvFileName("滞销商品", request)}
      />
    </>
  );
}

export function ReportsPage() {
  const report = useAppStore((s) => s.report);
  const symbol = useAppStore((s) => s.settings.currency_symbol);
  useEffect(() => loadReport(presetRange("month", new Date())), []);
  return (
    <div style={{ ...pageBlock, maxWidth: widePage }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 12, marginBottom: 16 }}>
        <h2 style={pageTitle}>报表</h2>
        {report && (
          <span style={{ fontSize: 13, color: "var(--text-secondary)" }} data-period>
            {report.request.from} 至 {report.request.to}
          </span>
        )}
      </div>
      <div style={{ marginBottom: 16 }}>
        <PeriodPicker onRange={loadReport} />
      </div>
      {report === null ? (
        <div style={{ color: "var(--text-secondary)" }}>加载中...</div>
      ) : (
        <ReportBody report={report} symbol={symbol} />
      )}
      <p
        style={{ fontSize: 12, lineHeight: 1.8, color: "var(--text-tertiary)", marginTop: 16 }}
        data-help
      >
        {cogsHelp}
      </p>
    </div>
  );
}
