import { useLayoutEffect, useRef } from "preact/hooks";
import { appStore, useAppStore } from "../store/appStore";
import { activityEvents, IdleTimer, idleClock } from "../store/idleLock";

/** Locks the books, as the sidebar's lock entry does, after the configured idle minutes. */
export function useIdleLock(): void {
  const minutes = useAppStore((s) => s.settings.auto_lock_minutes);
  const timer = useRef<IdleTimer | null>(null);

  useLayoutEffect(() => {
    const idle = new IdleTimer(idleClock(), () => void appStore.getState().lock());
    timer.current = idle;
    const onActivity = () => idle.activity();
    for (const name of activityEvents) window.addEventListener(name, onActivity, true);
    return () => {
      for (const name of activityEvents) window.removeEventListener(name, onActivity, true);
      idle.stop();
      timer.current = null;
    };
  }, []);

  useLayoutEffect(() => {
    timer.current?.configure(minutes);
  }, [minutes]);
}
