import type { DashboardStats, Party, Product, StockIn, StockOut } from "../src/types";

export function product(overrides: Partial<Product> = {}): Product {
  return {
    id: "p1",
    name: "U盘",
    category: "电子产品",
    unit: "个",
    buy_price: 20,
    sell_price: 35,
    stock: 10,
    min_stock: 2,
    notes: "",
    created_at: "2025-03-01 08:00:00",
    updated_at: "2025-03-01 08:00:00",
    ...overrides,
  };
}

export function party(overrides: Partial<Party> = {}): Party {
  return {
    id: "s1",
    name: "华强电子",
    contact: "张三",
    phone: "13800000000",
    address: "深圳",
    notes: "",
    created_at: "2025-03-01 08:00:00",
    ...overrides,
  };
}

export const stockIn: StockIn = {
  id: "i1",
  product_id: "p1",
  product_name: "U盘",
  supplier_id: "",
  supplier_name: "",
  quantity: 5,
  unit_price: 10,
  total_amount: 50,
  notes: "",
  created_at: "2025-03-01 09:00:00",
};

export const stockOut: StockOut = {
  id: "o1",
  product_id: "p1",
  product_name: "U盘",
  customer_id: "",
  customer_name: "",
  quantity: 2.5,
  unit_price: 10,
  total_amount: 25,
  notes: "",
  created_at: "2025-03-01 10:00:00",
};

export const dashboard: DashboardStats = {
  product_count: 3,
  supplier_count: 1,
  customer_count: 2,
  total_stock_value: 1234.5,
  low_stock_count: 1,
  recent_stock_in: [stockIn],
  recent_stock_out: [stockOut],
};
