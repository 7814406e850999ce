import { useCallback } from "preact/hooks";
import { amount } from "../lib/format";
import { useAppStore } from "../store/appStore";

/**
 * Shows an amount with the currency symbol of the settings; the same function until the symbol
 * changes, so that list rows drawn with it are drawn again only then.
 */
export function useAmount(): (value: number) => string {
  const symbol = useAppStore((s) => s.settings.currency_symbol);
  return useCallback((value) => amount(value, symbol), [symbol]);
}
