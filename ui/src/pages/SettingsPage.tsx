import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Field, NumberInput, TextInput } from "../components/EditorDialog";
import {
  card,
  dangerButton,
  pageBlock,
  pageTitle,
  primaryButton,
  secondaryIconButton,
  sectionTitle,
  withIcon,
} from "../components/looks";
import { usePageLoads } from "./usePageLoads";
import { api } from "../commands/api";
import { failureText } from "../commands/invoke";
import { Download, Trash2 } from "../icons";
import { exportFileName, parseLockMinutes } from "../lib/format";
import { appStore, useAppStore } from "../store/appStore";
import type { AppSettings } from "../types";
import { automaticBackups, DataTransfer, deleteBackupsQuestion } from "./DataTransfer";

export const wipeQuestion = "⚠️ 确定要清除所有数据吗？此操作不可恢复！";
/** The wipe's second step: the master password instead of a second OK. */
export const wipePasswordQuestion = "请输入主密码以确认清除全部数据。";

export const supportLine = "支持: support@kestrova.app";

/**
 * Saves `text` as a new file named after `fileName` in the downloads folder and says where it
 * went; a failure goes to the error box.
 */
export async function offerDownload(text: string, fileName: string): Promise<void> {
  const store = appStore.getState();
  try {
    const path = await api.saveDownload(fileName, text);
    store.notify(`已导出到 ${path}`);
  } catch (reason) {
    appStore.setState({ error: failureText(reason) });
  }
}

async function exportToFile(): Promise<void> {
  let document: string;
  try {
    document = await appStore.getState().exportData();
  } catch (reason) {
    appStore.setState({ error: failureText(reason) });
    return;
  }
  await offerDownload(document, exportFileName(new Date()));
}

async function wipeAfterConfirmations(): Promise<void> {
  const store = appStore.getState();
  const title = "清除所有数据";
  if (!(await store.ask(wipeQuestion, { title, danger: true }))) return;
  if (!(await store.ask(wipePasswordQuestion, { title, danger: true, password: true }))) return;
  // Asked only when there are automatic backups to keep or delete.
  const backups = await automaticBackups();
  if (backups.length > 0 && (await store.ask(deleteBackupsQuestion, { title }))) {
    try {
      await api.deleteBackups();
    } catch (reason) {
      appStore.setState({ error: failureText(reason) });
      return;
    }
  }
  await appStore.getState().wipeAllData();
}

function SettingsCard({
  title,
  last = false,
  headSpace = 16,
  children,
}: {
  title: string;
  last?: boolean;
  headSpace?: number;
  children: ComponentChildren;
}) {
  return (
    <section style={{ ...card, padding: 20, marginBottom: last ? 0 : 16 }}>
      <h3 style={{ ...sectionTitle, marginBottom: headSpace }}>{title}</h3>
      {children}
    </section>
  );
}

export function SettingsPage() {
  usePageLoads("settings");
  const stored = useAppStore((s) => s.settings);
  const [local, setLocal] = useState<AppSettings>(stored);
  const [saved, setSaved] = useState(false);
  const timers = useRef<number[]>([]);

  // Whatever the store holds replaces the form, unsaved edits included.
  useEffect(() => setLocal(stored), [stored]);
  useEffect(() => () => timers.current.forEach((t) => window.clearTimeout(t)), []);

  const set =
    <K extends keyof AppSettings>(key: K) =>
    (value: AppSettings[K]) =>
      setLocal((current) => ({ ...current, [key]: value }));

  const save = async () => {
    if (await appStore.getState().saveSettings(local)) {
      appStore.getState().notify("设置已保存");
      setSaved(true);
      timers.current.push(window.setTimeout(() => setSaved(false), 2000));
    }
  };

  return (
    <div style={{ ...pageBlock, maxWidth: 600 }}>
      <h2 style={{ ...pageTitle, marginBottom: 24 }}>设置</h2>
      <SettingsCard title="常规设置">
        <Field label="自动锁定时间（分钟）" space={12}>
          <NumberInput
            min="1"
            max="60"
            parse={parseLockMinutes}
            value={local.auto_lock_minutes}
            onValue={set("auto_lock_minutes")}
            style={{ width: 120 }}
          />
        </Field>
        <Field label="默认计量单位" space={12}>
          <TextInput
            value={local.default_unit}
            onValue={set("default_unit")}
            style={{ width: 120 }}
          />
        </Field>
        <Field label="货币符号" space={16}>
          <TextInput
            value={local.currency_symbol}
            onValue={set("currency_symbol")}
            style={{ width: 80 }}
          />
        </Field>
        <button type="button" style={primaryButton} onClick={() => void save()}>
          {saved ? "✓ 已保存" : "保存设置"}
        </button>
      </SettingsCard>
      <SettingsCard title="数据管理">
        <div style={{ display: "flex", gap: 12 }}>
          <button type="button" style={secondaryIconButton} onClick={() => void exportToFile()}>
            <Download size={14} /> 导出数据
          </button>
          <button
            type="button"
            style={{ ...dangerButton, ...withIcon }}
            onClick={() => void wipeAfterConfirmations()}
          >
            <Trash2 size={14} /> 清除所有数据
          </button>
        </div>
      </SettingsCard>
      <DataTransfer Card={SettingsCard} />
      <SettingsCard title="关于" last headSpace={12}>
        <div style={{ fontSize: 13, color: "var(--text-secondary)", lineHeight: 2 }}>
          <div>Kestrova v1.0.0</div>
          <div>本地安全 · 极简高效</div>
          <div>数据完全存储在您的设备上</div>
          <div style={{ marginTop: 8 }}>{supportLine}</div>
        </div>
      </SettingsCard>
    </div>
  );
}
