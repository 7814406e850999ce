// Records exchanged with the backend, keyed exactly as the backend serializes them.

export interface Product {
  id: string;
  name: string;
  category: string;
  unit: string;
  buy_price: number;
  sell_price: number;
  stock: number;
  min_stock: number;
  notes: string;
  created_at: string;
  updated_at: string;
}

export interface CreateProductRequest {
  name: string;
  category: string;
  unit: string;
  buy_price: number;
  sell_price: number;
  stock: number;
  min_stock: number;
  notes: string;
}

/** The backend ignores `stock` on update; the editor sends it along all the same. */
export interface UpdateProductRequest extends CreateProductRequest {
  id: string;
}

/** Suppliers and customers share one shape. */
export interface Party {
  id: string;
  name: string;
  contact: string;
  phone: string;
  address: string;
  notes: string;
  created_at: string;
}
export type Supplier = Party;
export type Customer = Party;

export interface CreatePartyRequest {
  name: string;
  contact: string;
  phone: string;
  address: string;
  notes: string;
}
export type CreateSupplierRequest = CreatePartyRequest;
export type CreateCustomerRequest = CreatePartyRequest;

export interface StockIn {
  id: string;
  product_id: string;
  product_name: string;
  supplier_id: string;
  supplier_name: string;
  quantity: number;
  unit_price: number;
  total_amount: number;
  notes: string;
  created_at: string;
}

export interface StockOut {
  id: string;
  product_id: string;
  product_name: string;
  customer_id: string;
  customer_name: string;
  quantity: number;
  unit_price: number;
  total_amount: number;
  notes: string;
  created_at: string;
}

export interface CreateStockInRequest {
  product_id: string;
  supplier_id: string;
  quantity: number;
  unit_price: number;
  notes: string;
}

export interface CreateStockOutRequest {
  product_id: string;
  customer_id: string;
  quantity: number;
  unit_price: number;
  notes: string;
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
