import { useEffect } from "preact/hooks";
import { useAppStore } from "../store/appStore";
import { appStore } from "../store/appStore";
import { EntryScreen } from "./EntryScreen";
import { LoadingScreen } from "./LoadingScreen";
import { MainView } from "./MainView";

export function AppRoot() {
  const loading = useAppStore((s) => s.loading);
  const view = useAppStore((s) => s.view);
  useEffect(() => {
    void appStore.getState().init();
  }, []);

  if (loading) return <LoadingScreen />;
  // Keyed by mode so that a new mode always starts with empty, masked fields.
  if (view !== "main") return <EntryScreen key={view} mode={view} />;
  return <MainView />;
}
