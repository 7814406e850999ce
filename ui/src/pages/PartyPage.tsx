import { EditorDialog, Field, NotesField, TextInput, useForm } from "../components/EditorDialog";
import { Cell, ListPage, RowActions, TextCell } from "../components/ListPage";
import { useCallback, useState } from "preact/hooks";
import { formFrom, orDash, partySearchFields } from "../lib/format";
import { nameProblem } from "../lib/validate";
import { appStore, useAppStore } from "../store/appStore";
import type { CreatePartyRequest, Party, PartyQuery, QueryPage } from "../types";
import { closeEditor, deleteAsked, editedParty, editRecord, useListSession } from "./listSession";

/** What distinguishes the suppliers' address book from the customers'. */
interface PartyKind {
  page: "suppliers" | "customers";
  title: string;
  searchPlaceholder: string;
  newLabel: string;
  emptyText: string;
  noMatchText: string;
  /** What one record is called: 供应商, 客户. */
  noun: string;
  editTitle: string;
  newTitle: string;
  read: (query: PartyQuery) => Promise<QueryPage<Party> | null>;
  create: (party: CreatePartyRequest) => Promise<boolean>;
  update: (party: Party) => Promise<boolean>;
  remove: (id: string) => Promise<boolean>;
}

const store = () => appStore.getState();

const supplierKind: PartyKind = {
  page: "suppliers",
  title: "供应商管理",
  searchPlaceholder: "搜索供应商...",
  newLabel: " 新增供应商",
  emptyText: '暂无供应商，点击"新增供应商"添加',
  noMatchText: "没有匹配的供应商",
  noun: "供应商",
  editTitle: "编辑供应商",
  newTitle: "新增供应商",
  read: (query) => store().querySuppliers(query),
  create: (party) => store().createSupplier(party),
  update: (party) => store().updateSupplier(party),
  remove: (id) => store().deleteSupplier(id),
};

const customerKind: PartyKind = {
  page: "customers",
  title: "客户管理",
  searchPlaceholder: "搜索客户...",
  newLabel: " 新增客户",
  emptyText: '暂无客户，点击"新增客户"添加',
  noMatchText: "没有匹配的客户",
  noun: "客户",
  editTitle: "编辑客户",
  newTitle: "新增客户",
  read: (query) => store().queryCustomers(query),
  create: (party) => store().createCustomer(party),
  update: (party) => store().updateCustomer(party),
  remove: (id) => store().deleteCustomer(id),
};

function PartyPage({ kind }: { kind: PartyKind }) {
  const session = useListSession(kind.page);
  const Editor = kind === supplierKind ? SupplierEditor : CustomerEditor;
  const cells = useCallback(
    (party: Party) => (
      <>
        <TextCell text={party.name} style={{ fontWeight: 500 }} />
        <TextCell text={orDash(party.contact)} />
        <Cell>{orDash(party.phone)}</Cell>
        <TextCell text={orDash(party.address)} style={{ color: "var(--text-secondary)" }} />
        <TextCell text={orDash(party.notes)} style={{ color: "var(--text-secondary)" }} />
        <RowActions
          onEdit={() => editRecord(party)}
          onDelete={() => void deleteAsked(kind.noun, party.name, () => kind.remove(party.id))}
        />
      </>
    ),
    [kind],
  );
  return (
    <ListPage
      session={session}
      title={kind.title}
      newLabel={kind.newLabel}
      read={(text, offset, limit) => kind.read({ text, offset, limit })}
      search={{
        placeholder: kind.searchPlaceholder,
        fields: partySearchFields,
        noMatchText: kind.noMatchText,
      }}
      emptyText={kind.emptyText}
      columns={["名称", "联系人", "电话", "地址", "备注", "操作"]}
      textColumns={["名称", "联系人", "地址", "备注"]}
      editor={Editor}
      cells={cells}
    />
  );
}

export function partyForm(party: Party | null): CreatePartyRequest {
  return formFrom(party, { name: "", contact: "", phone: "", address: "", notes: "" });
}

function PartyEditor({ kind }: { kind: PartyKind }) {
  const editing = useAppStore((s) => editedParty(s.editingItem));
  const [form, setField] = useForm(() => partyForm(editing));
  const [tried, setTried] = useState(false);
  const nameProblemShown = tried ? nameProblem(form.name) : null;

  const save = async () => {
    setTried(true);
    if (nameProblem(form.name) !== null) return;
    const name = form.name.trim();
    // An update sends the record as listed, `id` and `created_at` included, with the edits over it.
    if (editing) {
      if (await kind.update({ ...editing, ...form }))
        store().notify(`已保存${kind.noun}「${name}」`);
    } else if (await kind.create(form)) store().notify(`已添加${kind.noun}「${name}」`);
  };

  const text = (label: string, key: keyof CreatePartyRequest) => (
    <Field label={label} space={12} problem={key === "name" ? nameProblemShown : null}>
      <TextInput value={form[key]} onValue={setField(key)} />
    </Field>
  );

  return (
    <EditorDialog
      title={editing ? kind.editTitle : kind.newTitle}
      width={440}
      onSubmit={() => void save()}
      onClose={closeEditor}
    >
      {text("名称 *", "name")}
      {text("联系人", "contact")}
      {text("电话", "phone")}
      {text("地址", "address")}
      <NotesField value={form.notes} onValue={setField("notes")} space={16} />
    </EditorDialog>
  );
}

export const SuppliersPage = () => <PartyPage kind={supplierKind} />;
export const CustomersPage = () => <PartyPage kind={customerKind} />;
export const SupplierEditor = () => <PartyEditor kind={supplierKind} />;
export const CustomerEditor = () => <PartyEditor kind={customerKind} />;
