import {
  ArrowDownToLine,
  ArrowUpFromLine,
  LayoutDashboard,
  Lock,
  ChartColumn,
  Package,
  Settings,
  Truck,
  Users,
  type Icon,
} from "../icons";
import { appStore, useAppStore } from "../store/appStore";
import type { PageKey } from "../types";
import "./sidebar.css";

export const navItems: { key: PageKey; label: string; icon: Icon }[] = [
  { key: "dashboard", label: "总览", icon: LayoutDashboard },
  { key: "products", label: "商品", icon: Package },
  { key: "stock-in", label: "入库", icon: ArrowDownToLine },
  { key: "stock-out", label: "出库", icon: ArrowUpFromLine },
  { key: "reports", label: "报表", icon: ChartColumn },
  { key: "suppliers", label: "供应商", icon: Truck },
  { key: "customers", label: "客户", icon: Users },
  { key: "settings", label: "设置", icon: Settings },
];

function NavEntry({ item, current }: { item: (typeof navItems)[number]; current: boolean }) {
  const ItemIcon = item.icon;
  return (
    <button
      type="button"
      class="nav-entry"
      aria-current={current ? "page" : undefined}
      onClick={() => appStore.getState().setPage(item.key)}
    >
      <ItemIcon size={18} />
      {item.label}
    </button>
  );
}

function LockEntry() {
  return (
    <button
      type="button"
      class="nav-entry lock-entry"
      onClick={() => void appStore.getState().lock()}
    >
      <Lock size={16} />
      锁定
    </button>
  );
}

export function Sidebar() {
  const page = useAppStore((s) => s.page);
  return (
    <aside
      style={{
        width: 200,
        flexShrink: 0,
        height: "100%",
        background: "var(--bg-secondary)",
        borderRight: "1px solid var(--border-light)",
        display: "flex",
        flexDirection: "column",
        userSelect: "none",
        WebkitUserSelect: "none",
      }}
    >
      <div style={{ padding: "20px 16px 12px", borderBottom: "1px solid var(--border-light)" }}>
        <div
          style={{
            fontSize: 16,
            fontWeight: 700,
            color: "var(--text-primary)",
            letterSpacing: "-0.3px",
          }}
        >
          Kestrova
        </div>
        <div style={{ fontSize: 11, color: "var(--text-tertiary)", marginTop: 2 }}>
          本地安全 · 极简高效
        </div>
      </div>
      <nav
        aria-label="页面"
        style={{ flex: 1, padding: 8, display: "flex", flexDirection: "column", gap: 2 }}
      >
        {navItems.map((item) => (
          <NavEntry key={item.key} item={item} current={item.key === page} />
        ))}
      </nav>
      <div style={{ padding: "8px 8px 12px", borderTop: "1px solid var(--border-light)" }}>
        <LockEntry />
      </div>
    </aside>
  );
}
