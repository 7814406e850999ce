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
  "suppliers",
  "customers",
  "settings",
] as const;
export type PageKey = (typeof pageKeys)[number];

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
}

/** The answer of a query: every matching record counted, the asked window listed. */
export interface QueryPage<R> {
  total: number;
  rows: R[];
}

export interface MovementPage<R> extends QueryPage<R> {
  total_quantity: number;
  total_amount: number;
}
