import { useLayoutEffect, useRef } from "preact/hooks";
import { appStore, useAppStore } from "../store/appStore";
import { activityEvents, IdleTimer, idleClock } from "../store/idleLock";

/**
 * Locks the books, as the sidebar's lock entry does, after the configured idle minutes; the
 * unlock screen then says so, and an open editor comes back with its input after the unlock.
 */
export function useIdleLock(): void {
  const minutes = useAppStore((s) => s.settings.auto_lock_minutes);
  const timer = useRef<IdleTimer | null>(null);

  useLayoutEffect(() => {
    const idle = new IdleTimer(idleClock(), () => {
      const store = appStore.getState();
      void store.lockAfterIdle(store.settings.auto_lock_minutes);
    });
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
