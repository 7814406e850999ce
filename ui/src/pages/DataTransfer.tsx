// The settings page's backup, restore and CSV cards. One backend task runs at a time, so the
// two cards share one busy state and one progress bar.
import type { ComponentChildren, JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { api } from "../commands/api";
import { failureText } from "../commands/invoke";
import {
  bodyCell,
  headCell,
  hintText,
  noticeBox,
  primaryButton,
  secondaryButton,
  secondaryIconButton,
  selectArrow,
  selectStyle,
  table,
  withIcon,
} from "../components/looks";
import { DatabaseBackup, FileDown, FileUp, RotateCcw } from "../icons";
import { keysOf } from "../lib/format";
import {
  backupFileName,
  csvFileName,
  csvImportKinds,
  csvKindLabels,
  fieldLabels,
  percentOf,
  runTask,
  sizeText,
  stageLabels,
} from "../lib/transfer";
import { appStore } from "../store/appStore";
import type {
  BackupInfo,
  CsvImportKind,
  CsvKind,
  CsvPreview,
  ImportCounts,
  TaskProgress,
} from "../types";

export const restoreQuestion =
  "恢复会用备份中的数据替换当前全部数据（当前数据会先自动备份）。恢复后请用该备份的主密码解锁。确定恢复吗？";

const backupFilter = { filter_name: "Kestrova 备份 (*.db)", patterns: ["*.db"] };
const csvFilter = { filter_name: "CSV 文件 (*.csv)", patterns: ["*.csv"] };

const row: JSX.CSSProperties = { display: "flex", gap: 12, alignItems: "center", flexWrap: "wrap" };
const subTitle: JSX.CSSProperties = { fontSize: 13, fontWeight: 600, margin: "16px 0 8px" };
// The preview's cells show whole texts, wrapped, as the file holds them.
const smallCell: JSX.CSSProperties = { ...bodyCell, padding: "6px 10px", whiteSpace: "normal" };
const smallHead: JSX.CSSProperties = { ...headCell, padding: "6px 10px", position: "static" };

type Card = (props: { title: string; children: ComponentChildren }) => JSX.Element;

/** What is under way: a task's progress, or a step without measurable progress. */
type Busy = { label: string; progress: TaskProgress | null } | null;

function ProgressBar({ busy }: { busy: NonNullable<Busy> }) {
  const percent = busy.progress ? percentOf(busy.progress) : null;
  const label = busy.progress ? stageLabels[busy.progress.stage] : busy.label;
  return (
    <div style={{ marginTop: 12 }}>
      <div style={{ ...hintText, marginBottom: 4 }}>
        {label}…{percent === null ? "" : ` ${percent}%`}
      </div>
      <div
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
        style={{ height: 6, borderRadius: 3, background: "var(--bg-tertiary)", overflow: "hidden" }}
      >
        <div
          style={{
            height: "100%",
            width: `${percent ?? 100}%`,
            background: "var(--accent)",
            opacity: percent === null ? 0.5 : 1,
          }}
        />
      </div>
    </div>
  );
}

function KindSelect<K extends CsvKind>({
  label,
  kinds,
  value,
  onChoose,
}: {
  label: string;
  kinds: K[];
  value: K;
  onChoose: (kind: K) => void;
}) {
  return (
    <div style={{ position: "relative", width: 140 }}>
      <select
        aria-label={label}
        value={value}
        onChange={(e) => {
          const { value } = e.currentTarget;
          const chosen = kinds.find((kind) => kind === value);
          if (chosen !== undefined) onChoose(chosen);
        }}
        style={selectStyle}
      >
        {kinds.map((kind) => (
          <option key={kind} value={kind}>
            {csvKindLabels[kind]}
          </option>
        ))}
      </select>
      <span aria-hidden="true" style={selectArrow} />
    </div>
  );
}

function ImportPreview({
  preview,
  onExisting,
  setOnExisting,
  onConfirm,
  onCancel,
  disabled,
}: {
  preview: CsvPreview;
  onExisting: "skip" | "update";
  setOnExisting: (choice: "skip" | "update") => void;
  onConfirm: () => void;
  onCancel: () => void;
  disabled: boolean;
}) {
  const invalidShown = preview.invalid.slice(0, 20);
  return (
    <div data-testid="import-preview" style={{ marginTop: 12 }}>
      <div style={{ fontSize: 13 }}>
        共 {preview.rows} 行：可导入 {preview.valid} 行，无效 {preview.invalid_count} 行，名称已存在{" "}
        {preview.existing} 行
      </div>
      <div style={subTitle}>识别的列</div>
      <div style={{ ...row, gap: 6 }}>
        {preview.columns.map((column, i) => (
          <span
            key={i}
            style={{
              fontSize: 12,
              padding: "2px 8px",
              borderRadius: "var(--radius-sm)",
              background: column.field ? "var(--accent-light)" : "var(--bg-tertiary)",
              color: column.field ? "var(--text-primary)" : "var(--text-secondary)",
            }}
          >
            {column.head}
            {column.field ? ` → ${fieldLabels[column.field] ?? column.field}` : "（不导入）"}
          </span>
        ))}
      </div>
      <div style={subTitle}>前 {preview.preview.length} 行</div>
      <div
        style={{
          overflowX: "auto",
          border: "1px solid var(--border-light)",
          borderRadius: "var(--radius)",
        }}
      >
        <table style={{ ...table, fontSize: 12 }}>
          <thead>
            <tr>
              <th style={smallHead}>行</th>
              {preview.columns.map((column, i) => (
                <th key={i} style={smallHead}>
                  {column.head}
                </th>
              ))}
              <th style={smallHead}>问题</th>
            </tr>
          </thead>
          <tbody>
            {preview.preview.map((line) => (
              <tr
                key={line.line}
                style={line.reason ? { background: "var(--danger-bg)" } : undefined}
              >
                <td style={smallCell}>{line.line}</td>
                {preview.columns.map((_, i) => (
                  <td key={i} style={{ ...smallCell, whiteSpace: "pre-wrap" }}>
                    {line.cells[i] ?? ""}
                  </td>
                ))}
                <td style={{ ...smallCell, color: "var(--danger)" }}>{line.reason ?? ""}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {preview.invalid_count > 0 && (
        <>
          <div style={subTitle}>无效的行（不会导入）</div>
          <ul
            data-testid="invalid-rows"
            style={{ fontSize: 12, color: "var(--danger)", paddingLeft: 18 }}
          >
            {invalidShown.map((bad) => (
              <li key={bad.line}>
                第 {bad.line} 行：{bad.reason}
              </li>
            ))}
            {preview.invalid_count > invalidShown.length && (
              <li>…… 共 {preview.invalid_count} 行</li>
            )}
          </ul>
        </>
      )}
      <div style={{ ...row, marginTop: 12, fontSize: 13 }}>
        <span>名称已存在时：</span>
        {(["skip", "update"] as const).map((choice) => (
          <label key={choice} style={withIcon}>
            <input
              type="radio"
              name="on-existing"
              checked={onExisting === choice}
              onChange={() => setOnExisting(choice)}
            />
            {choice === "skip" ? "跳过" : "更新"}
          </label>
        ))}
      </div>
      <div style={{ ...row, marginTop: 12 }}>
        <button
          type="button"
          style={primaryButton}
          disabled={disabled || preview.valid === 0}
          onClick={onConfirm}
        >
          确认导入
        </button>
        <button type="button" style={secondaryButton} disabled={disabled} onClick={onCancel}>
          取消
        </button>
      </div>
    </div>
  );
}

/** The wipe's extra question, asked only when automatic backups exist. */
export const deleteBackupsQuestion = "是否同时删除自动备份？（确定：删除；取消：保留）";

/** Lists the automatic backups; an empty list when they cannot be read. */
export async function automaticBackups(): Promise<BackupInfo[]> {
  try {
    return await api.listBackups();
  } catch {
    return [];
  }
}

export function DataTransfer({ Card }: { Card: Card }) {
  const [backups, setBackups] = useState<BackupInfo[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [notice, setNotice] = useState<{ card: "backup" | "csv"; text: string } | null>(null);
  const [exportKind, setExportKind] = useState<CsvKind>("products");
  const [importKind, setImportKind] = useState<CsvImportKind>("products");
  const [pending, setPending] = useState<{
    path: string;
    kind: CsvImportKind;
    preview: CsvPreview;
  } | null>(null);
  const [onExisting, setOnExisting] = useState<"skip" | "update">("skip");

  const loadBackups = async () => {
    try {
      setBackups(await api.listBackups());
      setListError(null);
    } catch (reason) {
      setListError(failureText(reason));
    }
  };
  useEffect(() => void loadBackups(), []);

  /** Runs `work` as the one thing under way; a failure goes to the error box. */
  const exclusive = async (label: string, work: () => Promise<void>) => {
    if (busy) return;
    setNotice(null);
    setBusy({ label, progress: null });
    try {
      await work();
    } catch (reason) {
      appStore.setState({ error: failureText(reason) });
    } finally {
      setBusy(null);
    }
  };
  const task = <R,>(label: string, spec: Parameters<typeof runTask>[0]) =>
    runTask<R>(spec, (progress) => setBusy({ label, progress }));

  const backupNow = () =>
    exclusive("正在备份", async () => {
      const path = await api.chooseSaveFile({
        title: "备份数据",
        suggested_name: backupFileName(new Date()),
        ...backupFilter,
      });
      if (!path) return;
      await task("正在备份", { type: "backup", path });
      setNotice({ card: "backup", text: `已备份到 ${path}` });
    });

  const restoreFrom = async (path: string) => {
    if (!(await appStore.getState().ask(restoreQuestion, { title: "从备份恢复", danger: true })))
      return;
    await api.restoreDatabase(path);
    // The backend is locked on the restored books: show the unlock screen.
    await appStore.getState().lock();
  };
  const restore = (path: string) => exclusive("正在恢复", () => restoreFrom(path));
  const restoreFromFile = () =>
    exclusive("正在恢复", async () => {
      const path = await api.chooseOpenFile({ title: "选择要恢复的备份文件", ...backupFilter });
      if (path) await restoreFrom(path);
    });

  const exportCsv = () =>
    exclusive("正在导出", async () => {
      const path = await api.chooseSaveFile({
        title: `导出${csvKindLabels[exportKind]}`,
        suggested_name: csvFileName(exportKind, new Date()),
        ...csvFilter,
      });
      if (!path) return;
      const { rows } = await task<{ rows: number }>("正在导出", {
        type: "export_csv",
        kind: exportKind,
        path,
      });
      setNotice({ card: "csv", text: `已导出 ${rows} 行到 ${path}` });
    });

  const previewImport = () =>
    exclusive("正在读取", async () => {
      setPending(null);
      const path = await api.chooseOpenFile({
        title: `导入${csvKindLabels[importKind]}`,
        ...csvFilter,
      });
      if (!path) return;
      const preview = await task<CsvPreview>("正在读取", {
        type: "preview_csv_import",
        kind: importKind,
        path,
      });
      setPending({ path, kind: importKind, preview });
    });

  const confirmImport = () =>
    exclusive("正在导入", async () => {
      if (!pending) return;
      const counts = await task<ImportCounts>("正在导入", {
        type: "import_csv",
        kind: pending.kind,
        path: pending.path,
        on_existing: onExisting,
      });
      setPending(null);
      setNotice({
        card: "csv",
        text: `导入完成：新增 ${counts.inserted} 条，更新 ${counts.updated} 条，跳过 ${counts.skipped} 条，无效 ${counts.invalid} 行`,
      });
    });

  const noticeFor = (card: "backup" | "csv") =>
    notice?.card === card && (
      <div
        role="status"
        style={{ ...noticeBox, background: "var(--success-bg)", margin: "12px 0 0", fontSize: 13 }}
      >
        {notice.text}
      </div>
    );

  return (
    <>
      <Card title="备份与恢复">
        <div style={row}>
          <button
            type="button"
            style={secondaryIconButton}
            disabled={busy !== null}
            onClick={() => void backupNow()}
          >
            <DatabaseBackup size={14} /> 备份数据
          </button>
          <button
            type="button"
            style={secondaryIconButton}
            disabled={busy !== null}
            onClick={() => void restoreFromFile()}
          >
            <RotateCcw size={14} /> 从备份文件恢复
          </button>
        </div>
        {busy && (busy.label === "正在备份" || busy.label === "正在恢复") && (
          <ProgressBar busy={busy} />
        )}
        {noticeFor("backup")}
        <div style={subTitle}>自动备份</div>
        <div style={{ ...hintText, marginBottom: 8 }}>
          每天解锁后自动备份一次，保留最近 7 天及最近 4 周各一份。
        </div>
        {listError !== null ? (
          <div style={hintText}>无法读取自动备份：{listError}</div>
        ) : backups === null ? null : backups.length === 0 ? (
          <div style={hintText}>暂无自动备份</div>
        ) : (
          <table data-testid="backup-list" style={{ ...table, fontSize: 12 }}>
            <thead>
              <tr>
                <th style={smallHead}>时间</th>
                <th style={smallHead}>大小</th>
                <th style={smallHead}>操作</th>
              </tr>
            </thead>
            <tbody>
              {backups.map((b) => (
                <tr key={b.path}>
                  <td style={{ ...smallCell, whiteSpace: "nowrap" }}>{b.created_at}</td>
                  <td style={smallCell}>{sizeText(b.size)}</td>
                  <td style={smallCell}>
                    <button
                      type="button"
                      style={{ ...secondaryButton, padding: "2px 10px", fontSize: 12 }}
                      disabled={busy !== null}
                      onClick={() => void restore(b.path)}
                    >
                      恢复
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Card>
      <Card title="导入与导出（CSV）">
        <div style={row}>
          <KindSelect
            label="导出类型"
            kinds={keysOf(csvKindLabels)}
            value={exportKind}
            onChoose={setExportKind}
          />
          <button
            type="button"
            style={secondaryIconButton}
            disabled={busy !== null}
            onClick={() => void exportCsv()}
          >
            <FileDown size={14} /> 导出 CSV
          </button>
        </div>
        <div style={{ ...row, marginTop: 12 }}>
          <KindSelect
            label="导入类型"
            kinds={csvImportKinds}
            value={importKind}
            onChoose={setImportKind}
          />
          <button
            type="button"
            style={secondaryIconButton}
            disabled={busy !== null}
            onClick={() => void previewImport()}
          >
            <FileUp size={14} /> 导入 CSV
          </button>
        </div>
        <div style={{ ...hintText, marginTop: 8 }}>
          导出为 UTF-8 CSV，可用 Excel 或 WPS
          打开；导入时第一行为列名（与导出相同），先预览，确认后才写入。
        </div>
        {busy && busy.label !== "正在备份" && busy.label !== "正在恢复" && (
          <ProgressBar busy={busy} />
        )}
        {pending && (
          <ImportPreview
            preview={pending.preview}
            onExisting={onExisting}
            setOnExisting={setOnExisting}
            onConfirm={() => void confirmImport()}
            onCancel={() => setPending(null)}
            disabled={busy !== null}
          />
        )}
        {noticeFor("csv")}
      </Card>
    </>
  );
}
