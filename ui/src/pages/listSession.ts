import type { ListSession } from "../components/ListPage";
import { appStore, registerListReload, useAppStore, type EditableRecord } from "../store/appStore";
import type { PageKey, Party, Product } from "../types";
import { usePageLoads } from "./usePageLoads";

// The list pages' link to the store. The actions are module functions, the same on every
// render, so that the rows the list pages draw stay as they are when nothing they show changed.

const store = () => appStore.getState();
const setQuery = (text: string) => store().setSearchQuery(text);
const openNewEditor = () => store().openEditor();

/** Opens the editor on a listed record. */
export const editRecord = (record: EditableRecord) => store().openEditor(record);
/** What the list pages' editors do on 取消, the close button and Escape. */
export const closeEditor = () => store().closeEditor();

/** The record the editor is open on, when it is a product (only products have a stock). */
export const editedProduct = (record: EditableRecord | null): Product | null =>
  record !== null && "stock" in record ? record : null;
/** The record the editor is open on, when it is a supplier or customer. */
export const editedParty = (record: EditableRecord | null): Party | null =>
  record !== null && !("stock" in record) ? record : null;

/** The store's side of a list page (`ListPage`'s `session`); starts the page's reads. */
export function useListSession(page: PageKey): ListSession {
  usePageLoads(page);
  const query = useAppStore((s) => s.searchQuery);
  const version = useAppStore((s) => s.listVersion);
  const editorOpen = useAppStore((s) => s.showEditor);
  return {
    query,
    setQuery,
    version,
    registerReload: registerListReload,
    editorOpen,
    openEditor: openNewEditor,
  };
}

/** The question asked before a record is deleted, naming it. */
export const deleteQuestion = (noun: string, name: string) => `确定删除${noun}「${name}」？`;

/**
 * Asks the question naming the record (`noun` is what it is: 商品, 供应商, 客户), deletes it once
 * confirmed and says it is done.
 */
export async function deleteAsked(
  noun: string,
  name: string,
  remove: () => Promise<boolean>,
): Promise<void> {
  const confirmed = await store().ask(deleteQuestion(noun, name), {
    title: `删除${noun}`,
    danger: true,
  });
  if (confirmed && (await remove())) store().notify(`已删除${noun}「${name}」`);
}
