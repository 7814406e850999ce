import type { FunctionComponent } from "preact";
import { useEffect } from "preact/hooks";
import { DashboardPage } from "../pages/DashboardPage";
import { CustomersPage, SuppliersPage } from "../pages/PartyPage";
import { ProductsPage } from "../pages/ProductsPage";
import { ReportsPage } from "../pages/ReportsPage";
import { SettingsPage } from "../pages/SettingsPage";
import { StockInPage, StockOutPage } from "../pages/StockPage";
import { appStore, useAppStore } from "../store/appStore";
import type { PageKey } from "../types";
import { DialogErrorsContext, type DialogErrors } from "../components/dialogErrors";
import { ConfirmDialog } from "./ConfirmDialog";
import { ErrorToast } from "./ErrorToast";
import { Notice } from "./Notice";
import { Sidebar } from "./Sidebar";
import { useIdleLock } from "./useIdleLock";

const pages: Record<PageKey, FunctionComponent> = {
  dashboard: DashboardPage,
  products: ProductsPage,
  "stock-in": StockInPage,
  "stock-out": StockOutPage,
  reports: ReportsPage,
  suppliers: SuppliersPage,
  customers: CustomersPage,
  settings: SettingsPage,
};

/** The one error box, shown inside the open dialog. */
const dialogErrors: DialogErrors = {
  Box: () => <ErrorToast inDialog />,
  dismiss: () => {
    const store = appStore.getState();
    if (store.error === null) return false;
    store.clearError();
    return true;
  },
};

export function MainView() {
  const page = useAppStore((s) => s.page);
  const Page = pages[page];
  // While a dialog is open the error box is shown inside it instead.
  const inDialog = useAppStore((s) => s.showEditor || s.confirmation !== null);

  // The stored idle time applies from the moment the books are opened.
  useEffect(() => {
    void appStore.getState().loadSettings();
  }, []);
  useIdleLock();

  return (
    <DialogErrorsContext.Provider value={dialogErrors}>
      <div style={{ display: "flex", height: "100vh", background: "var(--bg-primary)" }}>
        <Sidebar />
        <main
          style={{
            flex: 1,
            minWidth: 0,
            height: "100%",
            display: "flex",
            flexDirection: "column",
          }}
        >
          {!inDialog && <ErrorToast />}
          <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
            <Page key={page} />
          </div>
        </main>
        <ConfirmDialog />
        <Notice />
      </div>
    </DialogErrorsContext.Provider>
  );
}
