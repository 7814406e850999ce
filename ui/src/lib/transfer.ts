// Backup and CSV helpers of the settings page: file names, labels and the task runner.
import { api } from "../commands/api";
import type { CsvImportKind, CsvKind, TaskProgress, TaskSpec } from "../types";

/** The local calendar day of `now` as "YYYY-MM-DD". */
export function localDay(now: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

export function backupFileName(now: Date): string {
  return `Kestrova_备份_${localDay(now)}.db`;
}

export const csvKindLabels: Record<CsvKind, string> = {
  products: "商品",
  suppliers: "供应商",
  customers: "客户",
  stock_in: "入库记录",
  stock_out: "出库记录",
};

export const csvImportKinds: CsvImportKind[] = ["products", "suppliers", "customers"];

export function csvFileName(kind: CsvKind, now: Date): string {
  return `Kestrova_${csvKindLabels[kind]}_${localDay(now)}.csv`;
}

/** The Chinese name of a record field read by the import. */
export const fieldLabels: Record<string, string> = {
  name: "名称",
  category: "分类",
  unit: "单位",
  buy_price: "进价",
  sell_price: "售价",
  stock: "库存",
  min_stock: "最低库存",
  notes: "备注",
  contact: "联系人",
  phone: "电话",
  address: "地址",
};

export const stageLabels: Record<TaskProgress["stage"], string> = {
  copying: "正在备份",
  exporting: "正在导出",
  reading: "正在读取",
  writing: "正在写入",
};

/** Whole percent of a task's progress, 0 to 100. */
export function percentOf(progress: Pick<TaskProgress, "done" | "total">): number {
  if (progress.total <= 0) return 0;
  return Math.min(100, Math.floor((progress.done / progress.total) * 100));
}

/** A byte count as people read file sizes: "512 B", "3.4 KB", "12.0 MB". */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

/**
 * Runs a backend task to its end a slice at a time, reporting each slice's progress, and
 * resolves with its result. The page stays responsive between slices.
 */
export async function runTask<R>(
  task: TaskSpec,
  onProgress: (progress: TaskProgress) => void,
): Promise<R> {
  let progress = await api.startTask(task);
  onProgress(progress);
  while (!progress.finished) {
    progress = await api.stepTask();
    onProgress(progress);
  }
  return progress.result as R;
}
