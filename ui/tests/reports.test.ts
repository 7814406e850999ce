import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  csvText,
  groupFor,
  isValidRange,
  localTimeOf,
  pointLabel,
  presetRange,
  type PeriodPreset,
} from "../src/lib/reports";
import { appStore, initialFields } from "../src/store/appStore";
import type { ReportRange, SalesReport } from "../src/types";
import { installBridge, settle, type Handler } from "./fakeBridge";

describe("presetRange", () => {
  // Wednesday 2026-03-04, a quarter past midnight local time.
  const today = new Date(2026, 2, 4, 0, 15);
  it.each<[PeriodPreset, ReportRange]>([
    ["today", { from: "2026-03-04", to: "2026-03-04" }],
    ["week", { from: "2026-03-02", to: "2026-03-08" }],
    ["month", { from: "2026-03-01", to: "2026-03-31" }],
    ["year", { from: "2026-01-01", to: "2026-12-31" }],
  ])("%s is %j", (preset, range) => {
    expect(presetRange(preset, today)).toEqual(range);
  });

  it("starts a week on Monday also when today is Sunday, across a month's end", () => {
    expect(presetRange("week", new Date(2026, 2, 1, 23, 59))).toEqual({
      from: "2026-02-23",
      to: "2026-03-01",
    });
    expect(presetRange("month", new Date(2024, 1, 10))).toEqual({
      from: "2024-02-01",
      to: "2024-02-29",
    });
  });
});

describe("groupFor and isValidRange", () => {
  it.each<[string, string, string]>([
    ["2026-03-04", "2026-03-04", "day"],
    ["2026-03-01", "2026-05-01", "day"],
    ["2026-03-01", "2026-05-02", "week"],
    ["2026-01-01", "2026-07-05", "week"],
    ["2026-01-01", "2026-07-06", "month"],
    ["2026-01-01", "2026-12-31", "month"],
  ])("%s to %s by %s", (from, to, group) => {
    expect(groupFor({ from, to })).toBe(group);
  });

  it("refuses empty days and an end before the start", () => {
    expect(isValidRange({ from: "2026-03-01", to: "2026-03-01" })).toBe(true);
    expect(isValidRange({ from: "", to: "2026-03-01" })).toBe(false);
    expect(isValidRange({ from: "2026-03-02", to: "2026-03-01" })).toBe(false);
  });
});

describe("labels and times", () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it("labels a point by its group", () => {
    expect(pointLabel({ period: "2026-03-02" }, "day")).toBe("3月2日");
    expect(pointLabel({ period: "2026-03-02" }, "week")).toBe("3月2日起");
    expect(pointLabel({ period: "2026-03" }, "month")).toBe("2026年3月");
  });

  it("shows a stored UTC time in the local zone", () => {
    vi.stubEnv("TZ", "Asia/Shanghai");
    expect(localTimeOf("2026-03-01 16:00:00")).toBe("2026-03-02 00:00");
    vi.stubEnv("TZ", "America/Los_Angeles");
    expect(localTimeOf("2026-03-01 16:00:00")).toBe("2026-03-01 08:00");
    expect(localTimeOf("")).toBe("");
  });
});

describe("csvText", () => {
  it("writes a byte order mark, CRLF lines and quotes only where needed", () => {
    expect(
      csvText(
        ["商品", "销售额"],
        [
          ["茶叶", 12.5],
          ['礼盒, "大"', -3],
          ["两行\n文字", 0],
        ],
      ),
    ).toBe('\uFEFF商品,销售额\r\n茶叶,12.5\r\n"礼盒, ""大""",-3\r\n"两行\n文字",0\r\n');
  });

  it.each([
    ["=1+1", "'=1+1"],
    ["+86 138", "'+86 138"],
    ["-折扣", "'-折扣"],
    ["@SUM(A1)", "'@SUM(A1)"],
    ["普通", "普通"],
  ])("keeps the text %j from running as a formula", (text, cell) => {
    expect(csvText(["名称"], [[text]])).toBe(`\uFEFF名称\r\n${cell}\r\n`);
  });
});

describe("loadReport", () => {
  const sales = (revenue: number): SalesReport => ({
    revenue,
    purchases: 0,
    cogs: 0,
    gross_profit: revenue,
    margin: 1,
    sales_count: 1,
    units_sold: 1,
    series: [],
  });
  const top = { by_revenue: [], by_gross_profit: [] };

  beforeEach(() => appStore.setState({ ...initialFields(), view: "main", page: "reports" }));

  it("asks the three report commands and keeps their answers with the request", async () => {
    const sent = installBridge({
      get_sales_report: () => sales(5),
      get_top_products: () => top,
      get_slow_movers: () => [],
    });
    const request = { from: "2026-03-01", to: "2026-03-31", group: "day" as const };
    await appStore.getState().loadReport(request);
    expect(sent).toEqual([
      { cmd: "get_sales_report", args: { report: request } },
      { cmd: "get_top_products", args: { report: { from: "2026-03-01", to: "2026-03-31" } } },
      { cmd: "get_slow_movers", args: { report: { from: "2026-03-01", to: "2026-03-31" } } },
    ]);
    expect(appStore.getState().report).toEqual({ request, sales: sales(5), top, slow: [] });
  });

  it("drops an answer that a later request overtook", async () => {
    let release: (() => void) | undefined;
    const slowFirst: Handler = (args) => {
      const { from } = args.report as ReportRange;
      if (from !== "2026-01-01") return sales(2);
      return new Promise((resolve) => {
        release = () => resolve(sales(1));
      });
    };
    installBridge({
      get_sales_report: slowFirst,
      get_top_products: () => top,
      get_slow_movers: () => [],
    });
    const first = appStore
      .getState()
      .loadReport({ from: "2026-01-01", to: "2026-01-31", group: "day" });
    await appStore.getState().loadReport({ from: "2026-02-01", to: "2026-02-28", group: "day" });
    release?.();
    await first;
    await settle();
    expect(appStore.getState().report?.sales.revenue).toBe(2);
  });

  it("shows a refusal and forgets the report on lock", async () => {
    installBridge({
      get_sales_report: () => {
        throw "应用已锁定";
      },
      get_top_products: () => top,
      get_slow_movers: () => [],
      lock: () => null,
    });
    appStore.setState({
      report: { request: { from: "a", to: "b", group: "day" }, sales: sales(1), top, slow: [] },
    });
    await appStore.getState().loadReport({ from: "2026-01-01", to: "2026-01-31", group: "day" });
    expect(appStore.getState().error).toBe("应用已锁定");
    await appStore.getState().lock();
    expect(appStore.getState().report).toBeNull();
  });
});
