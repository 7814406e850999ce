import { localTime } from "./format";
import type { MovementKindText, MovementPage, MovementQuery } from "../types";

/** The stock a product will have once a movement is reversed: a purchase leaves, a sale returns. */
export function stockAfterReversal(
  kind: MovementKindText,
  stock: number,
  quantity: number,
): number {
  // Rounded to the shop's precision, so 0.3 − 0.1 reads 0.2.
  const after = kind === "in" ? stock - quantity : stock + quantity;
  return Math.round(after * 1e9) / 1e9;
}

/** Whether the reversal of a stock-in would leave the stock below 0 (the backend refuses it). */
export function reversalRefused(kind: MovementKindText, stock: number, quantity: number): boolean {
  return stockAfterReversal(kind, stock, quantity) < 0;
}

/** The tooltip of a reversed row: the reason and the time of its reversal. */
export function reversalTitle(mark: { reason: string; created_at: string }): string {
  return `冲销原因：${mark.reason}\n冲销时间：${localTime(mark.created_at)}`;
}

type Read<Q, A> = (query: Q) => Promise<A | null>;

/** How many movements (purchases and sales) a product has; null when a count failed. */
export async function movementCount(
  readIn: Read<MovementQuery, MovementPage<unknown>>,
  readOut: Read<MovementQuery, MovementPage<unknown>>,
  productId: string,
): Promise<number | null> {
  const query: MovementQuery = {
    text: "",
    product_id: productId,
    from: "",
    to: "",
    offset: 0,
    limit: 0,
  };
  const [ins, outs] = await Promise.all([readIn(query), readOut(query)]);
  return ins && outs ? ins.total + outs.total : null;
}
