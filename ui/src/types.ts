// Records exchanged with the backend, keyed exactly as the backend serializes them.

export interface CreateProductRequest {
  name: string;
  category: string;
  unit: string;
  buy_price: number;
  sell_price: number;
  /** The initial stock; later only stock movements change it. */
  stock: number;
  min_stock: number;
  notes: string;
}

export interface Product extends CreateProductRequest {
  id: string;
  created_at: string;
  updated_at: string;
  /** 停用; only in the rows of a product query with `show_retired`. */
  retired?: boolean;
}

/** The backend ignores `stock` on update; the editor sends it along all the same. */
export interface UpdateProductRequest extends CreateProductRequest {
  id: string;
}

export interface CreatePartyRequest {
  name: string;
  contact: string;
  phone: string;
  address: string;
  notes: string;
}

/** Suppliers and customers share one shape. */
export interface Party extends CreatePartyRequest {
  id: string;
  created_at: string;
}
export type Supplier = Party;
export type Customer = Party;

export type CreateSupplierRequest = CreatePartyRequest;
export type CreateCustomerRequest = CreatePartyRequest;

/** What every stock movement, purchase or sale, carries. */
interface Movement {
  id: string;
  product_id: string;
  product_name: string;
  quantity: number;
  unit_price: number;
  total_amount: number;
  notes: string;
  created_at: string;
}

export interface StockIn extends Movement {
  supplier_id: string;
  supplier_name: string;
}

export interface StockOut extends Movement {
  customer_id: string;
  customer_name: string;
}

interface CreateMovementRequest {
  product_id: string;
  quantity: number;
  unit_price: number;
  notes: string;
}

export interface CreateStockInRequest extends CreateMovementRequest {
  supplier_id: string;
}

export interface CreateStockOutRequest extends CreateMovementRequest {
  customer_id: string;
}

export interface DashboardStats {
  product_count: number;
  supplier_count: number;
  customer_count: number;
  total_stock_value: number;
  low_stock_count: number;
  recent_stock_in: StockIn[];
  recent_stock_out: StockOut[];
}

export interface AppSettings {
  auto_lock_minutes: number;
  default_unit: string;
  currency_symbol: string;
}

export type View = "setup" | "unlock" | "main";

/** Pages of the main view, in sidebar order. */
export const pageKeys = [
  "dashboard",
  "products",
  "stock-in",
  "stock-out",
  "reports",
  "suppliers",
  "customers",
  "settings",
] as const;
export type PageKey = (typeof pageKeys)[number];

/** An automatic backup in the `backups` folder beside the database. */
export interface BackupInfo {
  path: string;
  /** Local time, "YYYY-MM-DD HH:MM:SS". */
  created_at: string;
  size: number;
}

export type CsvKind = "products" | "suppliers" | "customers" | "stock_in" | "stock_out";
export type CsvImportKind = "products" | "suppliers" | "customers";

/** A long backend task, run a slice per `step_task` call. */
export type TaskSpec =
  | { type: "backup"; path: string }
  | { type: "export_csv"; kind: CsvKind; path: string }
  | { type: "preview_csv_import"; kind: CsvImportKind; path: string }
  | { type: "import_csv"; kind: CsvImportKind; path: string; on_existing: "skip" | "update" };

export interface TaskProgress {
  stage: "copying" | "exporting" | "reading" | "writing";
  done: number;
  total: number;
  finished: boolean;
  /** The task's result once finished, else null. */
  result: unknown;
}

export interface CsvPreview {
  /** The file's heads in order; `field` is the record field read from it, or null when ignored. */
  columns: { head: string; field: string | null }[];
  rows: number;
  valid: number;
  /** Valid rows whose name is already stored (or came earlier in the file). */
  existing: number;
  invalid_count: number;
  invalid: { line: number; reason: string }[];
  preview: { line: number; cells: string[]; reason: string | null }[];
}

export interface ImportCounts {
  inserted: number;
  updated: number;
  skipped: number;
  invalid: number;
}

export interface FileDialogOptions {
  title: string;
  suggested_name?: string;
  filter_name: string;
  patterns: string[];
}

/** A period of local calendar days, both ends included ("YYYY-MM-DD"). */
export interface ReportRange {
  from: string;
  to: string;
}

export type ReportGroup = "day" | "week" | "month";

export interface SalesReportRequest extends ReportRange {
  group: ReportGroup;
}

export interface ReportPoint {
  /** The first day ("YYYY-MM-DD") of a day or week, or the month ("YYYY-MM"). */
  period: string;
  revenue: number;
  gross_profit: number;
  purchases: number;
}

export interface SalesReport {
  revenue: number;
  purchases: number;
  cogs: number;
  gross_profit: number;
  /** gross_profit / revenue; 0 without revenue. */
  margin: number;
  sales_count: number;
  units_sold: number;
  series: ReportPoint[];
}

export interface ProductSales {
  product_id: string;
  name: string;
  category: string;
  unit: string;
  units_sold: number;
  revenue: number;
  cogs: number;
  gross_profit: number;
  margin: number;
}

export interface TopProducts {
  by_revenue: ProductSales[];
  by_gross_profit: ProductSales[];
}

export interface SlowMover {
  product_id: string;
  name: string;
  category: string;
  unit: string;
  stock: number;
  /** Stock × the product's moving average purchase cost. */
  stock_value: number;
  /** The latest sale before the period (UTC "YYYY-MM-DD HH:MM:SS"); "" for none. */
  last_sale_at: string;
}

/** What the report page shows for one period: the figures and series, and its tables. */
export interface ReportData {
  request: SalesReportRequest;
  sales: SalesReport;
  top: TopProducts;
  slow: SlowMover[];
}

/** A window of a paged list query: `offset` and `limit` (at most 1000) pick the rows. */
export interface ListWindow {
  offset: number;
  limit: number;
}

export interface ProductQuery extends ListWindow {
  /** Lower-cased substring of name or category, as the page's filter; "" for all. */
  text: string;
  sort: ProductSortKey;
  desc: boolean;
  low_stock_only: boolean;
  /** Also list retired products (default false); the rows then carry `retired`. */
  show_retired?: boolean;
}
export type ProductSortKey =
  "updated_at" | "name" | "category" | "stock" | "buy_price" | "sell_price";

export interface PartyQuery extends ListWindow {
  text: string;
}

export interface MovementQuery extends ListWindow {
  /** Matches the product name, the party name or the notes. */
  text: string;
  product_id: string;
  /** UTC times "YYYY-MM-DD HH:MM:SS", from inclusive, to exclusive; "" for open. */
  from: string;
  to: string;
  /** Rows carry `reversal` and the answer `reversed_count` (default false). */
  with_reversals?: boolean;
}

/** The answer of a query: every matching record counted, the asked window listed. */
export interface QueryPage<R> {
  total: number;
  rows: R[];
}

export interface MovementPage<R> extends QueryPage<R> {
  /** The sums leave reversed movements out; `total` counts them, as they are listed. */
  total_quantity: number;
  total_amount: number;
  /** With `with_reversals`: how many of `total` are reversed. */
  reversed_count?: number;
}

/** The reversal (冲销) of one movement, as a listed row carries it. */
export interface ReversalMark {
  id: string;
  reason: string;
  created_at: string;
}

/** A movement row of a query with `with_reversals`. */
export type Reversible<M> = M & { reversal?: ReversalMark | null };

export type MovementKindText = "in" | "out";

/** One stored reversal. */
export interface Reversal extends ReversalMark {
  kind: MovementKindText;
  movement_id: string;
}

export interface ReversalRequest {
  movement_id: string;
  /** Required: not empty once trimmed. */
  reason: string;
}

export interface RetirementRequest {
  id: string;
  retired: boolean;
}
