import type { JSX } from "preact";
import { EditorDialog, Field, NotesField, NumberInput, useForm } from "../components/EditorDialog";
import { Cell, ListPage } from "../components/ListPage";
import { figureFont, noticeBox, selectArrow, selectStyle } from "../components/looks";
import { money, orDash } from "../lib/format";
import { appStore, useAppStore, type AppState } from "../store/appStore";
import type { Party, Product, StockIn, StockOut } from "../types";

/** The editor's form; `party_id` goes out as `supplier_id` or `customer_id`. */
interface StockForm {
  product_id: string;
  party_id: string;
  quantity: number;
  unit_price: number;
  notes: string;
}

/** A listed movement, whichever direction: the party's name read through the kind. */
type Movement = StockIn | StockOut;

/** What distinguishes purchases (stock-in) from sales (stock-out). */
interface StockKind {
  page: "stock-in" | "stock-out";
  title: string;
  newLabel: string;
  emptyText: string;
  partyColumn: string;
  records: (state: AppState) => Movement[];
  partyName: (movement: Movement) => string;
  sign: string;
  figureColour: string;
  editorTitle: string;
  partyLabel: string;
  partyPlaceholder: string;
  parties: (state: AppState) => Party[];
  /** The unit price proposed when a product is chosen. */
  price: (product: Product) => number;
  productEntry: (product: Product) => string;
  totalBackground: string;
  /** Whether the editor shows the chosen product's stock and warns of over-stock. */
  watchesStock: boolean;
  submitLabel: string;
  create: (form: StockForm) => Promise<void>;
}

const store = () => appStore.getState();

const stockInKind: StockKind = {
  page: "stock-in",
  title: "入库管理",
  newLabel: " 新增入库",
  emptyText: "暂无入库记录",
  partyColumn: "供应商",
  records: (s) => s.stockInRecords,
  partyName: (m) => (m as StockIn).supplier_name,
  sign: "+",
  figureColour: "var(--accent)",
  editorTitle: "新增入库",
  partyLabel: "供应商",
  partyPlaceholder: "请选择供应商（可选）",
  parties: (s) => s.suppliers,
  price: (p) => p.buy_price,
  productEntry: (p) => p.name,
  totalBackground: "var(--accent-light)",
  watchesStock: false,
  submitLabel: "确认入库",
  create: ({ party_id, ...movement }) =>
    store().createStockIn({ ...movement, supplier_id: party_id }),
};

const stockOutKind: StockKind = {
  page: "stock-out",
  title: "出库管理",
  newLabel: " 新增出库",
  emptyText: "暂无出库记录",
  partyColumn: "客户",
  records: (s) => s.stockOutRecords,
  partyName: (m) => (m as StockOut).customer_name,
  sign: "-",
  figureColour: "var(--info)",
  editorTitle: "新增出库",
  partyLabel: "客户",
  partyPlaceholder: "请选择客户（可选）",
  parties: (s) => s.customers,
  price: (p) => p.sell_price,
  productEntry: (p) => `${p.name} (库存: ${p.stock}${p.unit})`,
  totalBackground: "var(--info-bg)",
  watchesStock: true,
  submitLabel: "确认出库",
  create: ({ party_id, ...movement }) =>
    store().createStockOut({ ...movement, customer_id: party_id }),
};

const figure = { fontFamily: figureFont };

function StockPage({ kind }: { kind: StockKind }) {
  const records = useAppStore(kind.records);
  return (
    <ListPage
      page={kind.page}
      title={kind.title}
      newLabel={kind.newLabel}
      records={records}
      emptyText={kind.emptyText}
      columns={["商品", kind.partyColumn, "数量", "单价", "总金额", "备注", "时间"]}
      editor={kind === stockInKind ? StockInEditor : StockOutEditor}
      cells={(m) => (
        <>
          <Cell style={{ fontWeight: 500 }}>{m.product_name}</Cell>
          <Cell>{orDash(kind.partyName(m))}</Cell>
          <Cell style={{ ...figure, color: kind.figureColour }}>
            {kind.sign}
            {m.quantity}
          </Cell>
          <Cell style={figure}>¥{money(m.unit_price)}</Cell>
          <Cell style={{ ...figure, fontWeight: 600 }}>¥{money(m.total_amount)}</Cell>
          <Cell style={{ color: "var(--text-secondary)" }}>{orDash(m.notes)}</Cell>
          <Cell style={{ color: "var(--text-secondary)", whiteSpace: "nowrap" }}>
            {m.created_at}
          </Cell>
        </>
      )}
    />
  );
}

const emptyStockForm = (): StockForm => ({
  product_id: "",
  party_id: "",
  quantity: 0,
  unit_price: 0,
  notes: "",
});

function Choice({
  label,
  placeholder,
  value,
  entries,
  onChoose,
}: {
  label: string;
  placeholder: string;
  value: string;
  entries: { id: string; text: string }[];
  onChoose: (id: string) => void;
}) {
  return (
    <Field label={label} space={12}>
      <div style={{ position: "relative" }}>
        <select value={value} onChange={(e) => onChoose(e.currentTarget.value)} style={selectStyle}>
          <option value="">{placeholder}</option>
          {entries.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.text}
            </option>
          ))}
        </select>
        <span aria-hidden="true" style={selectArrow} />
      </div>
    </Field>
  );
}

function StockEditor({ kind }: { kind: StockKind }) {
  const products = useAppStore((s) => s.products);
  const parties = useAppStore(kind.parties);
  const [form, setField, setForm] = useForm(emptyStockForm);
  const product = products.find((p) => p.id === form.product_id);

  const chooseProduct = (id: string) => {
    const chosen = products.find((p) => p.id === id);
    setForm((f) => ({ ...f, product_id: id, unit_price: (chosen && kind.price(chosen)) || 0 }));
  };

  const save = () => {
    if (form.product_id === "" || !(form.quantity > 0)) return;
    void kind.create(form);
  };

  const notice = (style: JSX.CSSProperties, text: JSX.Element | string) => (
    <div style={{ ...noticeBox, ...style }}>{text}</div>
  );

  return (
    <EditorDialog
      title={kind.editorTitle}
      width={440}
      submitLabel={kind.submitLabel}
      onSubmit={save}
    >
      <Choice
        label="商品 *"
        placeholder="请选择商品"
        value={form.product_id}
        entries={products.map((p) => ({ id: p.id, text: kind.productEntry(p) }))}
        onChoose={chooseProduct}
      />
      {kind.watchesStock &&
        product &&
        notice(
          {
            padding: 8,
            background: "var(--bg-secondary)",
            fontSize: 12,
            color: "var(--text-secondary)",
          },
          `当前库存: ${product.stock} ${product.unit}`,
        )}
      <Choice
        label={kind.partyLabel}
        placeholder={kind.partyPlaceholder}
        value={form.party_id}
        entries={parties.map((p) => ({ id: p.id, text: p.name }))}
        onChoose={setField("party_id")}
      />
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12, marginBottom: 12 }}>
        <Field label="数量 *">
          <NumberInput
            step="0.01"
            min="0.01"
            blankWhenZero
            value={form.quantity}
            onValue={setField("quantity")}
          />
        </Field>
        <Field label="单价">
          <NumberInput
            step="0.01"
            blankWhenZero
            value={form.unit_price}
            onValue={setField("unit_price")}
          />
        </Field>
      </div>
      {form.quantity > 0 &&
        form.unit_price > 0 &&
        notice(
          { background: kind.totalBackground, fontSize: 13 },
          <>
            总金额: <strong>¥{money(form.quantity * form.unit_price)}</strong>
          </>,
        )}
      {kind.watchesStock &&
        product &&
        form.quantity > product.stock &&
        notice(
          { background: "var(--danger-bg)", fontSize: 12, color: "var(--danger)" },
          "出库数量超过当前库存！",
        )}
      <NotesField value={form.notes} onValue={setField("notes")} space={16} />
    </EditorDialog>
  );
}

export const StockInPage = () => <StockPage kind={stockInKind} />;
export const StockOutPage = () => <StockPage kind={stockOutKind} />;
export const StockInEditor = () => <StockEditor kind={stockInKind} />;
export const StockOutEditor = () => <StockEditor kind={stockOutKind} />;
