import { invokeCommand } from "./invoke";
import type {
  AppSettings,
  BackupInfo,
  FileDialogOptions,
  TaskProgress,
  TaskSpec,
  CreateCustomerRequest,
  CreateProductRequest,
  CreateStockInRequest,
  CreateStockOutRequest,
  CreateSupplierRequest,
  Customer,
  DashboardStats,
  MovementPage,
  MovementQuery,
  PartyQuery,
  Product,
  RetirementRequest,
  Reversal,
  ReversalRequest,
  ReportRange,
  SalesReport,
  SalesReportRequest,
  SlowMover,
  ProductQuery,
  QueryPage,
  StockIn,
  StockOut,
  Supplier,
  TopProducts,
  UpdateProductRequest,
} from "../types";

/** One wrapper per backend command the page uses; each only builds the argument object. */
export const api = {
  checkHasMasterPassword: () => invokeCommand<boolean>("check_has_master_password"),
  setupMasterPassword: (password: string) =>
    invokeCommand<null>("setup_master_password", { password }),
  unlock: (password: string) => invokeCommand<null>("unlock", { password }),
  lock: () => invokeCommand<null>("lock"),

  getProducts: () => invokeCommand<Product[]>("get_products"),
  createProduct: (product: CreateProductRequest) =>
    invokeCommand<Product>("create_product", { product }),
  updateProduct: (product: UpdateProductRequest) =>
    invokeCommand<null>("update_product", { product }),
  deleteProduct: (id: string) => invokeCommand<null>("delete_product", { id }),

  getSuppliers: () => invokeCommand<Supplier[]>("get_suppliers"),
  createSupplier: (supplier: CreateSupplierRequest) =>
    invokeCommand<Supplier>("create_supplier", { supplier }),
  updateSupplier: (supplier: Supplier) => invokeCommand<null>("update_supplier", { supplier }),
  deleteSupplier: (id: string) => invokeCommand<null>("delete_supplier", { id }),

  getCustomers: () => invokeCommand<Customer[]>("get_customers"),
  createCustomer: (customer: CreateCustomerRequest) =>
    invokeCommand<Customer>("create_customer", { customer }),
  updateCustomer: (customer: Customer) => invokeCommand<null>("update_customer", { customer }),
  deleteCustomer: (id: string) => invokeCommand<null>("delete_customer", { id }),

  getStockInRecords: () => invokeCommand<StockIn[]>("get_stock_in_records"),
  createStockIn: (record: CreateStockInRequest) =>
    invokeCommand<StockIn>("create_stock_in", { record }),
  getStockOutRecords: () => invokeCommand<StockOut[]>("get_stock_out_records"),
  createStockOut: (record: CreateStockOutRequest) =>
    invokeCommand<StockOut>("create_stock_out", { record }),

  getDashboard: () => invokeCommand<DashboardStats>("get_dashboard"),
  getSettings: () => invokeCommand<AppSettings>("get_settings"),
  saveSettings: (settings: AppSettings) => invokeCommand<null>("save_settings", { settings }),
  exportData: () => invokeCommand<string>("export_data"),
  wipeAllData: () => invokeCommand<null>("wipe_all_data"),

  /** The host's native file dialogs: the chosen path, or null when cancelled. */
  chooseSaveFile: (options: FileDialogOptions) =>
    invokeCommand<string | null>("choose_save_file", { options }),
  chooseOpenFile: (options: FileDialogOptions) =>
    invokeCommand<string | null>("choose_open_file", { options }),
  listBackups: () => invokeCommand<BackupInfo[]>("list_backups"),
  restoreDatabase: (path: string) => invokeCommand<null>("restore_database", { path }),
  deleteBackups: () => invokeCommand<null>("delete_backups"),
  startTask: (task: TaskSpec) => invokeCommand<TaskProgress>("start_task", { task }),
  stepTask: () => invokeCommand<TaskProgress>("step_task"),
  cancelTask: () => invokeCommand<null>("cancel_task"),

  getSalesReport: (report: SalesReportRequest) =>
    invokeCommand<SalesReport>("get_sales_report", { report }),
  getTopProducts: (report: ReportRange) =>
    invokeCommand<TopProducts>("get_top_products", { report }),
  getSlowMovers: (report: ReportRange) => invokeCommand<SlowMover[]>("get_slow_movers", { report }),
  queryProducts: (query: ProductQuery) =>
    invokeCommand<QueryPage<Product>>("query_products", { query }),
  querySuppliers: (query: PartyQuery) =>
    invokeCommand<QueryPage<Supplier>>("query_suppliers", { query }),
  queryCustomers: (query: PartyQuery) =>
    invokeCommand<QueryPage<Customer>>("query_customers", { query }),
  queryStockIn: (query: MovementQuery) =>
    invokeCommand<MovementPage<StockIn>>("query_stock_in", { query }),
  queryStockOut: (query: MovementQuery) =>
    invokeCommand<MovementPage<StockOut>>("query_stock_out", { query }),

  /** Whether `password` is the master password (asked again before the wipe). */
  verifyMasterPassword: (password: string) =>
    invokeCommand<boolean>("verify_master_password", { password }),
  /** Saves `text` as a new file in the downloads folder (the host's); answers its path. */
  saveDownload: (suggested_name: string, text: string) =>
    invokeCommand<string>("save_download", { suggested_name, text }),
  reverseStockIn: (reversal: ReversalRequest) =>
    invokeCommand<Reversal>("reverse_stock_in", { reversal }),
  reverseStockOut: (reversal: ReversalRequest) =>
    invokeCommand<Reversal>("reverse_stock_out", { reversal }),
  getReversals: () => invokeCommand<Reversal[]>("get_reversals"),
  setProductRetired: (retirement: RetirementRequest) =>
    invokeCommand<null>("set_product_retired", { retirement }),
  /** One product by id, as getProducts lists it; rejects with 未找到记录 for an unknown id. */
  getProduct: (id: string) => invokeCommand<Product>("get_product", { id }),
};
