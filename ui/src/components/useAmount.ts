import { amount } from "../lib/format";
import { useAppStore } from "../store/appStore";

/** Shows an amount with the currency symbol of the settings. */
export function useAmount(): (value: number) => string {
  const symbol = useAppStore((s) => s.settings.currency_symbol);
  return (value) => amount(value, symbol);
}
