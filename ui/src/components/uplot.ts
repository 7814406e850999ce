// The chart library, loaded on demand by ReportChart. Its module reads the window's
// matchMedia and a number format of navigator.language as it loads, so the language guard
// comes first.
import "../lib/languageTag";
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";

export default uPlot;
