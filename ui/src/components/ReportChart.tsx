import { useEffect, useRef, useState } from "preact/hooks";
import type uPlot from "uplot";
import "./reportChart.css";

/** One plotted series; `colour` names a theme custom property such as "--accent". */
export interface ChartSeries {
  label: string;
  colour: string;
  values: number[];
  kind: "line" | "bars";
}

const darkQuery = "(prefers-color-scheme: dark)";

/** Whether the dark palette applies now; follows the system's changes. */
function useDarkScheme(): boolean {
  const [dark, setDark] = useState(() => window.matchMedia(darkQuery).matches);
  useEffect(() => {
    const query = window.matchMedia(darkQuery);
    const changed = () => setDark(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, []);
  return dark;
}

/** "#rrggbb" with an alpha byte added; other colour forms stay as they are. */
function translucent(colour: string, alpha: string): string {
  return /^#[0-9a-f]{6}$/i.test(colour) ? colour + alpha : colour;
}

const height = 220;

/**
 * A chart of one value per period: x is the period's position, its label comes from `labels`.
 * Hovering shows the period and every value in the legend. The plotted data is mirrored in the
 * container's `data-points` attribute, so tests read what was drawn without reading pixels.
 */
export function ReportChart({
  name,
  labels,
  series,
  axisText,
  valueText,
}: {
  name: string;
  labels: string[];
  series: ChartSeries[];
  /** A value on the y axis, short. */
  axisText: (value: number) => string;
  /** A value in the hover legend, in full. */
  valueText: (value: number) => string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const dark = useDarkScheme();

  useEffect(() => {
    const element = box.current;
    if (element === null) return;
    let gone = false;
    let teardown = () => {};
    void import("./uplot").then(({ default: uPlot }) => {
      if (gone) return;
      const theme = getComputedStyle(document.documentElement);
      const colour = (property: string) => theme.getPropertyValue(property).trim();
      const axis = {
        stroke: colour("--text-secondary"),
        grid: { stroke: colour("--border-light"), width: 1 },
        ticks: { stroke: colour("--border-light"), width: 1 },
        font: "11px sans-serif",
      };
      const xs = labels.map((_, i) => i);
      const options: uPlot.Options = {
        width: Math.max(element.clientWidth, 200),
        height,
        scales: { x: { time: false, range: (_u, min, max) => [min - 0.5, max + 0.5] } },
        cursor: { points: { size: 7 } },
        series: [
          { label: "时段", value: (_u, i) => (i == null ? "-" : (labels[Math.round(i)] ?? "-")) },
          ...series.map((s): uPlot.Series => {
            const stroke = colour(s.colour);
            const shared = {
              label: s.label,
              stroke,
              width: 2,
              value: (_u: uPlot, v: number | null) => (v == null ? "-" : valueText(v)),
            };
            return s.kind === "bars"
              ? {
                  ...shared,
                  fill: translucent(stroke, "99"),
                  paths: uPlot.paths.bars!({ size: [0.6, 40] }),
                  points: { show: false },
                }
              : {
                  ...shared,
                  fill: translucent(stroke, "1a"),
                  points: { show: labels.length <= 62, fill: colour("--bg-primary") },
                };
          }),
        ],
        axes: [
          {
            ...axis,
            space: 60,
            incrs: [1, 2, 3, 4, 5, 7, 10, 14, 30, 60, 90],
            values: (_u, splits) => splits.map((i) => labels[i] ?? ""),
          },
          { ...axis, size: 64, values: (_u, splits) => splits.map((v) => axisText(v)) },
        ],
      };
      const chart = new uPlot(options, [xs, ...series.map((s) => s.values)], element);
      element.dataset.points = JSON.stringify({
        labels,
        series: series.map((s, i) => ({ label: s.label, values: chart.data[i + 1] })),
      });
      const resized = new ResizeObserver(() =>
        chart.setSize({ width: Math.max(element.clientWidth, 200), height }),
      );
      resized.observe(element);
      teardown = () => {
        resized.disconnect();
        chart.destroy();
      };
    });
    return () => {
      gone = true;
      teardown();
    };
  }, [labels, series, axisText, valueText, dark]);

  return <div ref={box} class="report-chart" data-chart={name} />;
}
