import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  backupFileName,
  csvFileName,
  localDay,
  percentOf,
  runTask,
  sizeText,
} from "../src/lib/transfer";
import { MainView } from "../src/screens/MainView";
import { appStore, initialFields } from "../src/store/appStore";
import type { CsvPreview, TaskProgress } from "../src/types";
import { restoreQuestion } from "../src/pages/DataTransfer";
import { wipePasswordQuestion, wipeQuestion } from "../src/pages/SettingsPage";
import { answer, shownQuestion } from "./confirmDialog";
import { installBridge, settle, type Call, type Handler } from "./fakeBridge";

let sent: Call[];
const settings = { auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" };

async function showSettings(handlers: Record<string, Handler> = {}) {
  sent = installBridge({ get_settings: () => settings, list_backups: () => [], ...handlers });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page: "settings" });
  render(<MainView />);
  await screen.findByText("备份与恢复");
  await new Promise((resolve) => setTimeout(resolve, 50));
}

/** A task that takes `steps` slices of 10 units each, then answers `result`. */
function steppedTask(steps: number, result: unknown, stage: TaskProgress["stage"] = "reading") {
  let done = 0;
  const total = steps * 10;
  const progress = (): TaskProgress => ({ stage, done, total, finished: false, result: null });
  return {
    start_task: () => ((done = 0), progress()),
    step_task: () => {
      done += 10;
      return done < total ? progress() : { ...progress(), finished: true, result };
    },
  };
}

beforeEach(() => appStore.setState(initialFields()));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("transfer helpers", () => {
  it("names files by the local day", () => {
    const now = new Date(2026, 0, 5, 23, 59);
    expect(localDay(now)).toBe("2026-01-05");
    expect(backupFileName(now)).toBe("Kestrova_备份_2026-01-05.db");
    expect(csvFileName("stock_out", now)).toBe("Kestrova_出库记录_2026-01-05.csv");
  });

  it.each([
    [{ done: 0, total: 0 }, 0],
    [{ done: 1, total: 3 }, 33],
    [{ done: 5, total: 5 }, 100],
    [{ done: 7, total: 5 }, 100],
  ])("reads %o as %d percent", (progress, percent) => {
    expect(percentOf(progress)).toBe(percent);
  });

  it.each([
    [512, "512 B"],
    [3482, "3.4 KB"],
    [12 * 1024 * 1024, "12.0 MB"],
  ])("shows %d bytes as %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it("steps a task to its end and reports every slice", async () => {
    sent = installBridge(steppedTask(3, { rows: 7 }));
    const seen: number[] = [];
    const result = await runTask({ type: "backup", path: "/x.db" }, (p) => seen.push(p.done));
    expect(result).toEqual({ rows: 7 });
    expect(seen).toEqual([0, 10, 20, 30]);
    expect(sent.map((c) => c.cmd)).toEqual(["start_task", "step_task", "step_task", "step_task"]);
  });
});

describe("settings page: backup and CSV", () => {
  it("lists automatic backups and restores one after the question, ending on the unlock screen", async () => {
    await showSettings({
      list_backups: () => [
        { path: "/b/kestrova-1.db", created_at: "2026-12-15 08:00:00", size: 4096 },
      ],
      restore_database: () => null,
      lock: () => null,
    });
    const list = screen.getByTestId("backup-list");
    expect(within(list).getByText("2026-12-15 08:00:00")).toBeTruthy();
    expect(within(list).getByText("4.0 KB")).toBeTruthy();
    fireEvent.click(within(list).getByRole("button", { name: "恢复" }));
    expect(await shownQuestion()).toEqual({ title: "从备份恢复", question: restoreQuestion });
    await answer(restoreQuestion, false);
    expect(sent.map((c) => c.cmd)).not.toContain("restore_database");
    fireEvent.click(within(list).getByRole("button", { name: "恢复" }));
    await answer(restoreQuestion, true);
    expect(sent.find((c) => c.cmd === "restore_database")?.args).toEqual({
      path: "/b/kestrova-1.db",
    });
    expect(appStore.getState().view).toBe("unlock");
  });

  it("backs up to the chosen file with the dated name suggested, and a cancelled dialog does nothing", async () => {
    let answer: string | null = null;
    await showSettings({ choose_save_file: () => answer, ...steppedTask(2, null, "copying") });
    fireEvent.click(screen.getByRole("button", { name: "备份数据" }));
    await settle();
    expect(sent.map((c) => c.cmd)).not.toContain("start_task");
    answer = "/home/a/b.db";
    fireEvent.click(screen.getByRole("button", { name: "备份数据" }));
    await screen.findByText("已备份到 /home/a/b.db");
    const dialog = sent.find((c) => c.cmd === "choose_save_file")!.args as {
      options: Record<string, unknown>;
    };
    expect(dialog.options.suggested_name).toBe(backupFileName(new Date()));
    expect(sent.find((c) => c.cmd === "start_task")?.args).toEqual({
      task: { type: "backup", path: "/home/a/b.db" },
    });
  });

  it("previews an import with its invalid rows and writes only on confirmation", async () => {
    const preview: CsvPreview = {
      columns: [
        { head: "商品名称", field: "name" },
        { head: "颜色", field: null },
      ],
      rows: 2,
      valid: 1,
      existing: 0,
      invalid_count: 1,
      invalid: [{ line: 3, reason: "缺少名称" }],
      preview: [
        { line: 2, cells: ["苹果", "红"], reason: null },
        { line: 3, cells: ["", "绿"], reason: "缺少名称" },
      ],
    };
    let phase: "preview" | "import" = "preview";
    const previewTask = steppedTask(1, preview);
    const importTask = steppedTask(
      2,
      { inserted: 1, updated: 0, skipped: 0, invalid: 1 },
      "writing",
    );
    await showSettings({
      choose_open_file: () => "/in.csv",
      start_task: (args) => {
        phase = (args.task as { type: string }).type === "import_csv" ? "import" : "preview";
        return (phase === "import" ? importTask : previewTask).start_task();
      },
      step_task: () => (phase === "import" ? importTask : previewTask).step_task(),
    });
    fireEvent.click(screen.getByRole("button", { name: "导入 CSV" }));
    const shown = await screen.findByTestId("import-preview");
    expect(within(shown).getByText("颜色（不导入）")).toBeTruthy();
    expect(within(screen.getByTestId("invalid-rows")).getByText("第 3 行：缺少名称")).toBeTruthy();
    expect(sent.filter((c) => c.cmd === "start_task").length).toBe(1);

    fireEvent.click(within(shown).getByLabelText("更新"));
    fireEvent.click(within(shown).getByRole("button", { name: "确认导入" }));
    await screen.findByText("导入完成：新增 1 条，更新 0 条，跳过 0 条，无效 1 行");
    expect(sent.filter((c) => c.cmd === "start_task")[1]?.args).toEqual({
      task: { type: "import_csv", kind: "products", path: "/in.csv", on_existing: "update" },
    });
    expect(screen.queryByTestId("import-preview")).toBeNull();
  });

  it("asks about the automatic backups before a wipe only when there are some", async () => {
    await showSettings({
      list_backups: () => [{ path: "/b/1.db", created_at: "2026-12-15 08:00:00", size: 1 }],
      delete_backups: () => null,
      wipe_all_data: () => null,
      verify_master_password: () => true,
    });
    fireEvent.click(screen.getByRole("button", { name: "清除所有数据" }));
    await answer(wipeQuestion, true);
    await answer(wipePasswordQuestion, true, "secret-123");
    await answer("是否同时删除自动备份？（确定：删除；取消：保留）", true);
    const cmds = sent.map((c) => c.cmd);
    expect(cmds.indexOf("delete_backups")).toBeLessThan(cmds.indexOf("wipe_all_data"));
    expect(appStore.getState().view).toBe("setup");
  });
});
