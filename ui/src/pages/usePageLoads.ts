import { useEffect } from "preact/hooks";
import { startPageLoads } from "../store/appStore";
import type { PageKey } from "../types";

/** Starts the page's reads each time the page is shown. */
export function usePageLoads(page: PageKey): void {
  useEffect(() => startPageLoads(page), [page]);
}
