import { describe, expect, it } from "vitest";
import css from "../styles/theme.css?raw";

// The theme's colour pairs as the screens put them together, checked against the WCAG 2.1
// contrast ratios: 4.5:1 for text, 3:1 for icons and large text, in both appearances.

/** The custom properties of the first rule block that starts at `from`. */
function properties(from: number): Record<string, string> {
  const block = css.slice(css.indexOf("{", from) + 1, css.indexOf("}", from));
  return Object.fromEntries(
    [...block.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map(([, name, value]) => [name!, value!.trim()]),
  );
}

const light = properties(css.indexOf(":root"));
const dark = { ...light, ...properties(css.indexOf(":root", css.indexOf("prefers-color-scheme"))) };

function luminance(hex: string): number {
  const digits = hex.replace("#", "");
  const full = digits.length === 3 ? [...digits].map((d) => d + d).join("") : digits;
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = Number.parseInt(full.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high! + 0.05) / (low! + 0.05);
}

const text = 4.5;
const icon = 3;

/** [foreground, background, minimum ratio, where the pair is seen]. */
const pairs: [string, string, number, string][] = [
  ["--text-primary", "--bg-primary", text, "body text, cells, dialogs"],
  ["--text-primary", "--bg-secondary", text, "inputs, sidebar, row hover"],
  ["--text-primary", "--bg-tertiary", text, "sidebar entry hover"],
  ["--text-primary", "--accent-light", text, "imported CSV column marks"],
  ["--text-primary", "--success-bg", text, "finished transfer notice"],
  ["--text-primary", "--info-bg", text, "stock-out total"],
  ["--text-secondary", "--bg-primary", text, "labels, secondary cells"],
  ["--text-secondary", "--bg-secondary", text, "table heads, sidebar entries"],
  ["--text-secondary", "--bg-tertiary", text, "hovered sidebar entries, skipped CSV columns"],
  ["--text-tertiary", "--bg-primary", text, "hints, empty texts"],
  ["--text-tertiary", "--bg-secondary", text, "placeholders in inputs, sidebar version line"],
  ["--text-tertiary", "--bg-tertiary", text, "hovered lock entry"],
  ["--on-accent", "--accent", text, "primary buttons"],
  ["--accent", "--bg-primary", text, "正常, +quantity, profit figure"],
  ["--accent", "--bg-secondary", text, "+quantity on a hovered row"],
  ["--accent", "--accent-light", text, "current sidebar entry, chosen period"],
  ["--info", "--bg-primary", text, "-quantity, revenue figure"],
  ["--info", "--bg-secondary", text, "-quantity on a hovered row"],
  ["--warning", "--bg-primary", text, "低库存 mark, purchases figure"],
  ["--warning", "--bg-secondary", text, "低库存 on a hovered row"],
  ["--warning", "--warning-bg", text, "low-stock warning"],
  ["--danger", "--bg-primary", text, "error texts, delete icons"],
  ["--danger", "--bg-secondary", text, "delete icon on a hovered row"],
  ["--danger", "--danger-bg", text, "error box, wipe button, over-stock warning"],
  ["--accent", "--accent-light", icon, "products card tile"],
  ["--info", "--info-bg", icon, "suppliers card tile"],
  ["--purple", "--purple-bg", icon, "customers card tile"],
  ["--warning", "--warning-bg", icon, "stock value card tile"],
];

describe.each([
  ["light", light],
  ["dark", dark],
])("the %s appearance", (_, theme) => {
  it.each(pairs)("%s on %s reaches %d:1 (%s)", (fg, bg, minimum) => {
    expect(theme[fg], fg).toMatch(/^#[0-9a-f]{3,6}$/i);
    expect(theme[bg], bg).toMatch(/^#[0-9a-f]{3,6}$/i);
    expect(contrast(theme[fg]!, theme[bg]!)).toBeGreaterThanOrEqual(minimum);
  });
});

describe("contrast", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#777777", "#ffffff", 4.48],
    ["#34c759", "#ffffff", 2.22],
    ["#ffffff", "#ffffff", 1],
  ])("%s on %s is %d:1", (a, b, ratio) => expect(contrast(a, b)).toBeCloseTo(ratio, 2));
});
