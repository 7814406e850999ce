// The editors' checks before a record is sent: each answers the Chinese message shown under the
// field, or null when the value is fine. The backend refuses the same values, in fewer words.

/** The largest magnitude the books store for quantities, prices, stock and thresholds. */
export const numberLimit = 1e15;

export const messages = {
  name: "请输入名称",
  productName: "请输入商品名称",
  product: "请选择商品",
  notNumber: "请输入数字",
  outOfRange: "数值超出范围（±1e15）",
  negative: "不能为负数",
  quantity: "数量必须大于 0",
} as const;

/** A required text: blank (spaces only) is refused. */
export function nameProblem(text: string, message: string = messages.name): string | null {
  return text.trim() === "" ? message : null;
}

/**
 * A figure: not a number, beyond ±1e15, or (for prices, stock and thresholds) negative. A
 * quantity must be more than 0.
 */
export function numberProblem(
  value: number,
  rule: "any" | "nonNegative" | "positive" = "any",
): string | null {
  if (Number.isNaN(value)) return messages.notNumber;
  if (!(Math.abs(value) <= numberLimit)) return messages.outOfRange;
  if (rule === "positive" && !(value > 0)) return messages.quantity;
  if (rule === "nonNegative" && value < 0) return messages.negative;
  return null;
}

/** The messages of a form, by field; empty when it may be sent. */
export type Problems<F> = Partial<Record<keyof F, string>>;

/** Collects the non-null checks of a form. */
export function problemsOf<F>(checks: [keyof F, string | null][]): Problems<F> {
  const found: Problems<F> = {};
  for (const [field, problem] of checks) if (problem !== null) found[field] = problem;
  return found;
}

export const hasProblems = (problems: object) => Object.keys(problems).length > 0;

/**
 * The number a decimal field's text stands for: "" is 0, any other text is read whole (so "4.125"
 * keeps its decimals, "1e16" is out of range and "abc" or a lone "-" is not a number).
 */
export function readNumber(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : Number(trimmed);
}
