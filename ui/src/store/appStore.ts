import { api } from "../commands/api";
import { failureText } from "../commands/invoke";
import type {
  AppSettings,
  Customer,
  DashboardStats,
  PageKey,
  Party,
  Product,
  ReportData,
  SalesReportRequest,
  MovementKindText,
  Reversal,
  ReversalRequest,
  StockIn,
  StockOut,
  Supplier,
  View,
} from "../types";
import { createStore, useStore } from "./createStore";

export type EditableRecord = Product | Party;

export interface AppFields {
  view: View;
  page: PageKey;
  loading: boolean;
  error: string | null;
  products: Product[];
  suppliers: Supplier[];
  customers: Customer[];
  stockInRecords: StockIn[];
  stockOutRecords: StockOut[];
  dashboard: DashboardStats | null;
  /** The report page's period and answers; null until it first loads. */
  report: ReportData | null;
  settings: AppSettings;
  searchQuery: string;
  showEditor: boolean;
  editingItem: EditableRecord | null;
  /** Raised whenever a page is shown through the sidebar: its list is read again. */
  listVersion: number;
  /** The fields whose read is on its way; a second request for one joins the first. */
  readsInFlight: (keyof AppFields)[];
  /** The last success notice; a new one has a new id. */
  notice: { id: number; text: string } | null;
  /** The question of the confirm dialog, while one is asked. */
  confirmation: Confirmation | null;
  /** Set when the inactivity lock closed the books: after how many idle minutes. */
  idleLockMinutes: number | null;
}

/** A question asked in the program's own dialog (see `ask`). */
export interface Confirmation {
  id: number;
  title: string;
  question: string;
  confirmLabel: string;
  /** A grave step: the confirm button in the danger look. */
  danger: boolean;
  /** Asks for the master password, checked by the backend, before it counts as confirmed. */
  password: boolean;
}

export type ConfirmOptions = Partial<Omit<Confirmation, "id" | "question">>;

type Api = typeof api;
/** A change through the backend command `C`: its argument in, whether it was accepted out. */
type Change<C extends keyof Api> = (arg: Parameters<Api[C]>[0]) => Promise<boolean>;
/** A list query through the backend command `C`: its answer, or null once a failure is stored. */
type Query<C extends keyof Api> = (
  query: Parameters<Api[C]>[0],
) => Promise<Awaited<ReturnType<Api[C]>> | null>;

export interface AppActions {
  init(): Promise<void>;
  setPage(page: PageKey): void;
  setSearchQuery(text: string): void;
  clearError(): void;
  setupMasterPassword(password: string): Promise<void>;
  unlock(password: string): Promise<void>;
  lock(): Promise<void>;
  loadProducts(): Promise<void>;
  loadSuppliers(): Promise<void>;
  loadCustomers(): Promise<void>;
  loadStockIn(): Promise<void>;
  loadStockOut(): Promise<void>;
  loadDashboard(): Promise<void>;
  loadSettings(): Promise<void>;
  /** Reads the report of one period; an answer overtaken by a later request is dropped. */
  loadReport(request: SalesReportRequest): Promise<void>;
  // Changes and removals, each through the backend command of its name.
  createProduct: Change<"createProduct">;
  updateProduct: Change<"updateProduct">;
  createSupplier: Change<"createSupplier">;
  updateSupplier: Change<"updateSupplier">;
  createCustomer: Change<"createCustomer">;
  updateCustomer: Change<"updateCustomer">;
  createStockIn: Change<"createStockIn">;
  createStockOut: Change<"createStockOut">;
  deleteProduct: Change<"deleteProduct">;
  deleteSupplier: Change<"deleteSupplier">;
  deleteCustomer: Change<"deleteCustomer">;
  /** Tells whether the save succeeded. */
  saveSettings(settings: AppSettings): Promise<boolean>;
  /** The export document as JSON text; rejects with the failure text. Changes no state. */
  exportData(): Promise<string>;
  wipeAllData(): Promise<void>;
  openEditor(record?: EditableRecord): void;
  closeEditor(): void;
  /** Shows a short success notice. */
  notify(text: string): void;
  /** Asks `question` in the confirm dialog; true once confirmed, false when cancelled. */
  ask(question: string, options?: ConfirmOptions): Promise<boolean>;
  /** Answers the question shown (the dialog's buttons). */
  answerConfirmation(confirmed: boolean): void;
  /** Locks as `lock` does and notes that `minutes` idle minutes caused it. */
  lockAfterIdle(minutes: number): Promise<void>;
  // Windows of the lists, for the pages and pickers; a failure is stored and answers null.
  queryProducts: Query<"queryProducts">;
  querySuppliers: Query<"querySuppliers">;
  queryCustomers: Query<"queryCustomers">;
  queryStockIn: Query<"queryStockIn">;
  queryStockOut: Query<"queryStockOut">;
  /** Reverses (冲销) one movement; tells whether the backend took it. The lists are read again. */
  reverseMovement(kind: MovementKindText, reversal: ReversalRequest): Promise<boolean>;
  /** Retires (停用) or restores a product; tells whether the backend took it. */
  setProductRetired: Change<"setProductRetired">;
  /** Every reversal, newest first; a failure is stored and answers null. */
  getReversals(): Promise<Reversal[] | null>;
  /** The product with `id` as it is now; a failure (an unknown id too) is stored and answers null. */
  getProduct(id: string): Promise<Product | null>;
}

export type AppState = AppFields & AppActions;

export type LoadAction =
  | "loadProducts"
  | "loadSuppliers"
  | "loadCustomers"
  | "loadStockIn"
  | "loadStockOut"
  | "loadDashboard"
  | "loadSettings";

/**
 * The reads each page needs, in the order they are started. The list pages read only the
 * windows they show, through the queries, whenever `listVersion` changes.
 */
export const pageLoads: Record<PageKey, LoadAction[]> = {
  dashboard: ["loadDashboard"],
  products: [],
  "stock-in": [],
  "stock-out": [],
  reports: [],
  suppliers: [],
  customers: [],
  settings: ["loadSettings"],
};

export const defaultSettings: AppSettings = {
  auto_lock_minutes: 5,
  default_unit: "个",
  currency_symbol: "¥",
};

/** What locking and wiping forget: everything read from the books. */
const noBookData = {
  products: [],
  suppliers: [],
  customers: [],
  stockInRecords: [],
  stockOutRecords: [],
  dashboard: null,
  report: null,
} satisfies Partial<AppFields>;

export function initialFields(): AppFields {
  return {
    view: "setup",
    page: "dashboard",
    loading: true,
    error: null,
    ...noBookData,
    settings: defaultSettings,
    searchQuery: "",
    showEditor: false,
    editingItem: null,
    listVersion: 0,
    readsInFlight: [],
    notice: null,
    confirmation: null,
    idleLockMinutes: null,
  };
}

export const appStore = createStore<AppState>((set, get) => {
  const fail = (reason: unknown) => set({ error: failureText(reason) });

  // A read already on its way is not asked again: the page shown and the action that showed it
  // share one request.
  const running = new Map<keyof AppFields, Promise<void>>();
  const loader =
    <K extends keyof AppFields>(field: K, read: () => Promise<AppFields[K]>) =>
    () => {
      const joined = running.get(field);
      if (joined && get().readsInFlight.includes(field)) return joined;
      set({ readsInFlight: [...get().readsInFlight, field] });
      const load: Promise<void> = read().then((value) => set({ [field]: value }), fail);
      void load.finally(() => {
        set({ readsInFlight: get().readsInFlight.filter((f) => f !== field) });
        if (running.get(field) === load) running.delete(field);
      });
      running.set(field, load);
      return load;
    };

  const query =
    <Q, A>(command: (query: Q) => Promise<A>) =>
    async (q: Q): Promise<A | null> => {
      try {
        return await command(q);
      } catch (reason) {
        fail(reason);
        return null;
      }
    };

  // A change (a removal, a correction, a retirement): the shown lists are read again once the
  // backend accepts it.
  const listChange =
    <A>(command: (arg: A) => Promise<unknown>) =>
    async (arg: A): Promise<boolean> => {
      try {
        await command(arg);
      } catch (reason) {
        fail(reason);
        return false;
      }
      await refreshLists();
      return true;
    };

  // A change made in the editor: as `listChange`, and once accepted the editor closes; a refused
  // change leaves the editor open with its input.
  const editorChange =
    <A>(command: (arg: A) => Promise<unknown>) =>
    async (arg: A): Promise<boolean> => {
      if (!(await listChange(command)(arg))) return false;
      set({ showEditor: false, editingItem: null });
      return true;
    };

  let lastNotice = 0;
  let lastQuestion = 0;
  let answerQuestion: ((confirmed: boolean) => void) | null = null;

  const enter = (command: (password: string) => Promise<unknown>) => async (password: string) => {
    set({ loading: true, error: null });
    try {
      await command(password);
    } catch (reason) {
      set({ error: failureText(reason), loading: false });
      return;
    }
    set({ view: "main", loading: false, idleLockMinutes: null });
    void get().loadDashboard();
  };

  let latestReport = 0;

  const leave = (command: () => Promise<unknown>, view: View) => async () => {
    try {
      await command();
    } catch (reason) {
      fail(reason);
      return;
    }
    get().answerConfirmation(false);
    set({ view, ...noBookData });
  };

  return {
    ...initialFields(),

    async init() {
      try {
        const hasPassword = await api.checkHasMasterPassword();
        set({ view: hasPassword ? "unlock" : "setup", loading: false });
      } catch (reason) {
        set({ error: failureText(reason), loading: false, view: "setup" });
      }
    },
    setPage(page) {
      set({
        page,
        searchQuery: "",
        showEditor: false,
        editingItem: null,
        listVersion: get().listVersion + 1,
      });
      startPageLoads(page);
    },
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    clearError: () => set({ error: null }),

    setupMasterPassword: enter(api.setupMasterPassword),
    unlock: enter(api.unlock),
    lock: leave(api.lock, "unlock"),
    wipeAllData: leave(api.wipeAllData, "setup"),

    loadProducts: loader("products", api.getProducts),
    loadSuppliers: loader("suppliers", api.getSuppliers),
    loadCustomers: loader("customers", api.getCustomers),
    loadStockIn: loader("stockInRecords", api.getStockInRecords),
    loadStockOut: loader("stockOutRecords", api.getStockOutRecords),
    loadDashboard: loader("dashboard", api.getDashboard),
    loadSettings: loader("settings", api.getSettings),
    async loadReport(request) {
      const ticket = ++latestReport;
      try {
        const range = { from: request.from, to: request.to };
        const [sales, top, slow] = await Promise.all([
          api.getSalesReport(request),
          api.getTopProducts(range),
          api.getSlowMovers(range),
        ]);
        if (ticket === latestReport) set({ report: { request, sales, top, slow } });
      } catch (reason) {
        if (ticket === latestReport) fail(reason);
      }
    },

    // The list pages read their windows again on `listVersion`; nothing else is reloaded.
    createProduct: editorChange(api.createProduct),
    updateProduct: editorChange(api.updateProduct),
    createSupplier: editorChange(api.createSupplier),
    updateSupplier: editorChange(api.updateSupplier),
    createCustomer: editorChange(api.createCustomer),
    updateCustomer: editorChange(api.updateCustomer),
    createStockIn: editorChange(api.createStockIn),
    createStockOut: editorChange(api.createStockOut),

    deleteProduct: listChange(api.deleteProduct),
    deleteSupplier: listChange(api.deleteSupplier),
    deleteCustomer: listChange(api.deleteCustomer),

    queryProducts: query(api.queryProducts),
    querySuppliers: query(api.querySuppliers),
    queryCustomers: query(api.queryCustomers),
    queryStockIn: query(api.queryStockIn),
    queryStockOut: query(api.queryStockOut),

    reverseMovement: (kind, reversal) =>
      listChange(kind === "in" ? api.reverseStockIn : api.reverseStockOut)(reversal),
    setProductRetired: listChange(api.setProductRetired),
    getReversals: () => query(api.getReversals)(undefined),
    getProduct: query(api.getProduct),

    async saveSettings(settings) {
      try {
        await api.saveSettings(settings);
      } catch (reason) {
        fail(reason);
        return false;
      }
      set({ settings });
      return true;
    },
    exportData: () => api.exportData(),

    notify: (text) => set({ notice: { id: ++lastNotice, text } }),
    ask(question, options = {}) {
      get().answerConfirmation(false);
      set({
        confirmation: {
          id: ++lastQuestion,
          title: "请确认",
          confirmLabel: "确定",
          danger: false,
          password: false,
          ...options,
          question,
        },
      });
      return new Promise<boolean>((resolve) => (answerQuestion = resolve));
    },
    answerConfirmation(confirmed) {
      const answer = answerQuestion;
      answerQuestion = null;
      if (get().confirmation !== null) set({ confirmation: null });
      answer?.(confirmed);
    },
    async lockAfterIdle(minutes) {
      await get().lock();
      if (get().view === "unlock") set({ idleLockMinutes: minutes });
    },

    openEditor: (record) => set({ showEditor: true, editingItem: record ?? null }),
    closeEditor: () => set({ showEditor: false, editingItem: null }),
  };
});

const listReloads = new Set<() => Promise<void>>();

/** Registers the shown list's reload, run after every change; returns its removal. */
export function registerListReload(reload: () => Promise<void>): () => void {
  listReloads.add(reload);
  return () => listReloads.delete(reload);
}

/** Reads the shown lists again, as a change requires, before the editor closes. */
async function refreshLists(): Promise<void> {
  await Promise.all([...listReloads].map((reload) => reload()));
}

/** Starts, without waiting for them, the reads of a page. */
export function startPageLoads(page: PageKey): void {
  const state = appStore.getState();
  for (const load of pageLoads[page]) void state[load]();
}

export function useAppStore<T>(select: (state: AppState) => T): T {
  return useStore(appStore, select);
}
