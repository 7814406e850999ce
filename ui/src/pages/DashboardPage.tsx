import { useEffect, useState } from "preact/hooks";
import { dimmed, Mark } from "../components/corrections";
import { reversalTitle } from "../lib/corrections";
import { usePageLoads } from "./usePageLoads";
import {
  card,
  cardBlock,
  clippedText,
  hintText,
  pageBlock,
  pageTitle,
  sectionTitle,
  widePage,
} from "../components/looks";
import { useAmount } from "../components/useAmount";
import {
  ArrowDownToLine,
  ArrowUpFromLine,
  Package,
  TrendingUp,
  TriangleAlert,
  Truck,
  Users,
  type Icon,
} from "../icons";
import { appStore, useAppStore } from "../store/appStore";
import type { DashboardStats, PageKey, Reversal } from "../types";
import "./dashboard.css";

interface StatCard {
  label: string;
  /** The figure shown; `cash` writes an amount with the currency symbol. */
  value: (stats: DashboardStats, cash: (value: number) => string) => string | number;
  icon: Icon;
  color: string;
  bg: string;
  page: PageKey;
}

export const statCards: StatCard[] = [
  {
    label: "商品总数",
    value: (s) => s.product_count,
    icon: Package,
    color: "var(--accent)",
    bg: "var(--accent-light)",
    page: "products",
  },
  {
    label: "供应商",
    value: (s) => s.supplier_count,
    icon: Truck,
    color: "var(--info)",
    bg: "var(--info-bg)",
    page: "suppliers",
  },
  {
    label: "客户",
    value: (s) => s.customer_count,
    icon: Users,
    color: "var(--purple)",
    bg: "var(--purple-bg)",
    page: "customers",
  },
  {
    label: "库存总值",
    value: (s, cash) => cash(s.total_stock_value),
    icon: TrendingUp,
    color: "var(--warning)",
    bg: "var(--warning-bg)",
    page: "products",
  },
];

function StatCardView({ stat, stats }: { stat: StatCard; stats: DashboardStats }) {
  const cash = useAmount();
  const StatIcon = stat.icon;
  return (
    <button
      type="button"
      class="stat-card"
      onClick={() => appStore.getState().setPage(stat.page)}
      style={card}
    >
      <span style={{ display: "flex", alignItems: "center", gap: 10, marginBottom: 8 }}>
        <span
          style={{
            width: 36,
            height: 36,
            borderRadius: 10,
            background: stat.bg,
            color: stat.color,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          <StatIcon size={20} />
        </span>
        <span style={{ ...hintText, whiteSpace: "nowrap" }}>{stat.label}</span>
      </span>
      <span
        style={{
          display: "block",
          fontSize: 22,
          fontWeight: 700,
          fontVariantNumeric: "tabular-nums",
          whiteSpace: "nowrap",
        }}
      >
        {stat.value(stats, cash)}
      </span>
    </button>
  );
}

interface RecentRow {
  id: string;
  product_name: string;
  quantity: number;
  total_amount: number;
}

/** One of the dashboard's lists of the latest movements, by direction. */
interface RecentKind {
  kind: Reversal["kind"];
  title: string;
  icon: Icon;
  colour: string;
  sign: string;
  emptyText: string;
  rows: (stats: DashboardStats) => RecentRow[];
}

const recentPanels: RecentKind[] = [
  {
    kind: "in",
    title: "最近入库",
    icon: ArrowDownToLine,
    colour: "var(--accent)",
    sign: "+",
    emptyText: "暂无入库记录",
    rows: (s) => s.recent_stock_in,
  },
  {
    kind: "out",
    title: "最近出库",
    icon: ArrowUpFromLine,
    colour: "var(--info)",
    sign: "-",
    emptyText: "暂无出库记录",
    rows: (s) => s.recent_stock_out,
  },
];

function RecentPanel({
  panel,
  rows,
  reversals,
}: {
  panel: RecentKind;
  rows: RecentRow[];
  /** The reversals of this panel's direction, by movement id. */
  reversals: Map<string, Reversal>;
}) {
  const { title, icon: PanelIcon, colour, sign, emptyText } = panel;
  const cash = useAmount();
  return (
    <div style={{ ...cardBlock, minWidth: 0 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 12 }}>
        <span style={{ color: colour, display: "flex" }}>
          <PanelIcon size={16} />
        </span>
        <span style={sectionTitle}>{title}</span>
      </div>
      {rows.length === 0 ? (
        <div
          style={{
            textAlign: "center",
            color: "var(--text-tertiary)",
            fontSize: 13,
            padding: 20,
          }}
        >
          {emptyText}
        </div>
      ) : (
        rows.map((row) => {
          const reversal = reversals.get(row.id);
          return (
            <div
              key={row.id}
              style={{
                display: "flex",
                justifyContent: "space-between",
                gap: 12,
                padding: "8px 0",
                borderBottom: "1px solid var(--border-light)",
                fontSize: 13,
              }}
            >
              <span style={{ display: "inline-flex", gap: 6, alignItems: "center", minWidth: 0 }}>
                <span
                  style={{ ...clippedText, minWidth: 0, ...(reversal ? dimmed : {}) }}
                  title={row.product_name}
                >
                  {row.product_name}
                </span>
                {reversal && <Mark text="已冲销" title={reversalTitle(reversal)} />}
              </span>
              <span
                style={{
                  color: colour,
                  whiteSpace: "nowrap",
                  fontVariantNumeric: "tabular-nums",
                  ...(reversal ? dimmed : {}),
                }}
              >
                {sign}
                {row.quantity} | {cash(row.total_amount)}
              </span>
            </div>
          );
        })
      )}
    </div>
  );
}

export function DashboardPage() {
  usePageLoads("dashboard");
  const stats = useAppStore((s) => s.dashboard);
  // The recent lists mark reversed movements; reversals are few, so all are read.
  const [reversals, setReversals] = useState<Reversal[]>([]);
  useEffect(() => {
    if (stats !== null)
      void appStore
        .getState()
        .getReversals()
        .then((r) => r && setReversals(r));
  }, [stats]);
  const reversed = (kind: Reversal["kind"]) =>
    new Map(reversals.filter((r) => r.kind === kind).map((r) => [r.movement_id, r]));
  if (stats === null) {
    return <div style={{ padding: 24, color: "var(--text-secondary)" }}>加载中...</div>;
  }
  return (
    <div style={{ ...pageBlock, maxWidth: widePage }}>
      <h2 style={{ ...pageTitle, marginBottom: 20 }}>总览</h2>
      <div
        style={{
          display: "grid",
          gridTemplateColumns: "repeat(4, minmax(0, 1fr))",
          gap: 16,
          marginBottom: 24,
        }}
      >
        {statCards.map((stat) => (
          <StatCardView key={stat.label} stat={stat} stats={stats} />
        ))}
      </div>
      {stats.low_stock_count > 0 && (
        <div
          style={{
            padding: 14,
            borderRadius: "var(--radius)",
            marginBottom: 24,
            background: "var(--warning-bg)",
            border: "1px solid var(--warning)",
            display: "flex",
            alignItems: "center",
            gap: 10,
            color: "var(--warning)",
            fontSize: 13,
          }}
        >
          <TriangleAlert size={18} />
          <span>有 {stats.low_stock_count} 件商品库存不足，请及时补货</span>
        </div>
      )}
      <div style={{ display: "grid", gridTemplateColumns: "repeat(2, minmax(0, 1fr))", gap: 16 }}>
        {recentPanels.map((panel) => (
          <RecentPanel
            key={panel.kind}
            panel={panel}
            rows={panel.rows(stats)}
            reversals={reversed(panel.kind)}
          />
        ))}
      </div>
    </div>
  );
}
