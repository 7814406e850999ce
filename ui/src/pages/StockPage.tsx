import type { JSX } from "preact";
import { EditorDialog, Field, NotesField, NumberInput, useForm } from "../components/EditorDialog";
import { Cell, FigureCell, ListPage, TextCell } from "../components/ListPage";
import { Combobox, comboLimit, type ComboEntry } from "../components/Combobox";
import { noticeBox } from "../components/looks";
import { useAmount } from "../components/useAmount";
import { dimmed, ReversalDialog, ReversedMark, RowIconButton } from "../components/corrections";
import { Undo2 } from "../icons";
import { useCallback, useState } from "preact/hooks";
import { localTime, orDash, rangeBounds, type TimeRange } from "../lib/format";
import { hasProblems, messages, numberProblem, problemsOf } from "../lib/validate";
import { useKeptState } from "../store/editorDraft";
import { appStore } from "../store/appStore";
import type {
  MovementPage,
  MovementQuery,
  Party,
  PartyQuery,
  Product,
  ProductQuery,
  QueryPage,
  Reversible,
  StockIn,
  StockOut,
} from "../types";
import { closeEditor, useListSession } from "./listSession";

/**
 * The products offered by the editors' picker: the products page's order, any stock; retired
 * products are left out (the query's default).
 */
const defaultProductQuery: ProductQuery = {
  text: "",
  sort: "updated_at",
  desc: true,
  offset: 0,
  limit: comboLimit,
  low_stock_only: false,
};

/** The editor's form; `party_id` goes out as `supplier_id` or `customer_id`. */
export interface StockForm {
  product_id: string;
  party_id: string;
  quantity: number;
  unit_price: number;
  notes: string;
}

/** A listed movement, whichever direction: the party's name read through the kind. */
type Movement = Reversible<StockIn | StockOut>;

/** What distinguishes purchases (stock-in) from sales (stock-out), whose rows are `M`. */
interface StockKind<M extends Movement> {
  page: "stock-in" | "stock-out";
  /** The direction as the reversal commands name it. */
  direction: "in" | "out";
  title: string;
  newLabel: string;
  emptyText: string;
  partyColumn: string;
  read: (query: MovementQuery) => Promise<MovementPage<M> | null>;
  searchPlaceholder: string;
  noMatchText: string;
  partyName: (movement: M) => string;
  partyNameKey: keyof M;
  sign: string;
  figureColour: string;
  editorTitle: string;
  partyLabel: string;
  partyPlaceholder: string;
  findParties: (query: PartyQuery) => Promise<QueryPage<Party> | null>;
  /** The unit price proposed when a product is chosen. */
  price: (product: Product) => number;
  productEntry: (product: Product) => string;
  totalBackground: string;
  /** Whether the editor shows the chosen product's stock and warns of over-stock. */
  watchesStock: boolean;
  submitLabel: string;
  create: (form: StockForm) => Promise<boolean>;
  /** The notice after a movement is booked. */
  done: string;
}

const store = () => appStore.getState();

const stockInKind: StockKind<Reversible<StockIn>> = {
  page: "stock-in",
  direction: "in",
  title: "入库管理",
  newLabel: " 新增入库",
  emptyText: "暂无入库记录",
  partyColumn: "供应商",
  read: (query) => store().queryStockIn(query),
  searchPlaceholder: "搜索商品、供应商、备注...",
  noMatchText: "没有匹配的入库记录",
  partyName: (m) => m.supplier_name,
  partyNameKey: "supplier_name",
  sign: "+",
  figureColour: "var(--accent)",
  editorTitle: "新增入库",
  partyLabel: "供应商",
  partyPlaceholder: "请选择供应商（可选）",
  findParties: (query) => store().querySuppliers(query),
  price: (p) => p.buy_price,
  productEntry: (p) => p.name,
  totalBackground: "var(--accent-light)",
  watchesStock: false,
  submitLabel: "确认入库",
  create: ({ party_id, ...movement }) =>
    store().createStockIn({ ...movement, supplier_id: party_id }),
  done: "已入库",
};

const stockOutKind: StockKind<Reversible<StockOut>> = {
  page: "stock-out",
  direction: "out",
  title: "出库管理",
  newLabel: " 新增出库",
  emptyText: "暂无出库记录",
  partyColumn: "客户",
  read: (query) => store().queryStockOut(query),
  searchPlaceholder: "搜索商品、客户、备注...",
  noMatchText: "没有匹配的出库记录",
  partyName: (m) => m.customer_name,
  partyNameKey: "customer_name",
  sign: "-",
  figureColour: "var(--info)",
  editorTitle: "新增出库",
  partyLabel: "客户",
  partyPlaceholder: "请选择客户（可选）",
  findParties: (query) => store().queryCustomers(query),
  price: (p) => p.sell_price,
  productEntry: (p) => `${p.name} (库存: ${p.stock}${p.unit})`,
  totalBackground: "var(--info-bg)",
  watchesStock: true,
  submitLabel: "确认出库",
  create: ({ party_id, ...movement }) =>
    store().createStockOut({ ...movement, customer_id: party_id }),
  done: "已出库",
};

function StockPage<M extends Movement>({ kind }: { kind: StockKind<M> }) {
  const session = useListSession(kind.page);
  const [range, setRange] = useState<TimeRange>({ preset: "all", from: "", to: "" });
  const cash = useAmount();
  const [reversing, setReversing] = useState<M | null>(null);
  const bounds = rangeBounds(range, new Date());
  const cells = useCallback(
    (m: M) => {
      // A reversed movement stays listed, dimmed, with its mark in place of the action.
      const look = m.reversal ? dimmed : {};
      return (
        <>
          <TextCell text={m.product_name} style={{ fontWeight: 500, ...look }} />
          <TextCell text={orDash(kind.partyName(m))} style={look} />
          <FigureCell style={{ color: kind.figureColour, ...look }}>
            {kind.sign}
            {m.quantity}
          </FigureCell>
          <FigureCell style={look}>{cash(m.unit_price)}</FigureCell>
          <FigureCell style={{ fontWeight: 600, ...look }}>{cash(m.total_amount)}</FigureCell>
          <TextCell text={orDash(m.notes)} style={{ color: "var(--text-secondary)", ...look }} />
          <Cell style={{ color: "var(--text-secondary)", ...look }}>{localTime(m.created_at)}</Cell>
          <Cell>
            {m.reversal ? (
              <ReversedMark mark={m.reversal} />
            ) : (
              <RowIconButton label="冲销" icon={Undo2} onClick={() => setReversing(m)} />
            )}
          </Cell>
        </>
      );
    },
    [kind, cash],
  );
  return (
    <>
      <ListPage
        session={session}
        title={kind.title}
        newLabel={kind.newLabel}
        read={(text, offset, limit, all) =>
          kind.read({
            text,
            product_id: "",
            from: all ? "" : bounds.from,
            to: all ? "" : bounds.to,
            offset,
            limit,
            with_reversals: true,
          })
        }
        readKey={`${bounds.from} ${bounds.to}`}
        filtered={range.preset !== "all"}
        search={{
          placeholder: kind.searchPlaceholder,
          fields: ["product_name", kind.partyNameKey, "notes"],
          noMatchText: kind.noMatchText,
        }}
        emptyText={kind.emptyText}
        columns={["商品", kind.partyColumn, "数量", "单价", "总金额", "备注", "时间", "操作"]}
        figureColumns={["数量", "单价", "总金额"]}
        textColumns={["商品", kind.partyColumn, "备注"]}
        toolbar={(answer) => <RangeBar range={range} onRange={setRange} answer={answer} />}
        editor={kind.page === "stock-in" ? StockInEditor : StockOutEditor}
        cells={cells}
      />
      {reversing && (
        <ReversalDialog
          kind={kind.direction}
          movement={reversing}
          onClose={() => setReversing(null)}
        />
      )}
    </>
  );
}

const rangePresets: [TimeRange["preset"], string][] = [
  ["today", "今天"],
  ["7d", "7 天"],
  ["30d", "30 天"],
  ["all", "全部"],
  ["custom", "自定义"],
];

/** The time-range buttons, the custom dates, and the count and sums of the filtered movements. */
function RangeBar({
  range,
  onRange,
  answer,
}: {
  range: TimeRange;
  onRange: (range: TimeRange) => void;
  answer: MovementPage<Movement> | null;
}) {
  const cash = useAmount();
  const dateInput = (label: string, key: "from" | "to") => (
    <input
      type="date"
      aria-label={label}
      value={range[key]}
      onInput={(e) => onRange({ ...range, [key]: e.currentTarget.value })}
      style={{ ...rangeButton(false), padding: "4px 8px" }}
    />
  );
  return (
    <div
      style={{
        display: "flex",
        alignItems: "center",
        gap: 6,
        marginBottom: 12,
        fontSize: 13,
        flexWrap: "wrap",
      }}
    >
      {rangePresets.map(([preset, label]) => (
        <button
          key={preset}
          type="button"
          aria-pressed={range.preset === preset}
          style={rangeButton(range.preset === preset)}
          onClick={() => onRange({ ...range, preset })}
        >
          {label}
        </button>
      ))}
      {range.preset === "custom" && (
        <>
          {dateInput("开始日期", "from")}
          <span style={{ color: "var(--text-tertiary)" }}>至</span>
          {dateInput("结束日期", "to")}
        </>
      )}
      {answer && (
        <span style={{ marginLeft: "auto", color: "var(--text-secondary)", whiteSpace: "nowrap" }}>
          共 {answer.total} 条 · 数量 {answer.total_quantity} · 金额 {cash(answer.total_amount)}
          {(answer.reversed_count ?? 0) > 0 &&
            `（其中 ${answer.reversed_count} 条已冲销，不计入合计）`}
        </span>
      )}
    </div>
  );
}

const rangeButton = (active: boolean): JSX.CSSProperties => ({
  padding: "4px 10px",
  borderRadius: "var(--radius)",
  border: "1px solid var(--border)",
  background: active ? "var(--accent-light)" : "var(--bg-secondary)",
  color: active ? "var(--accent)" : "var(--text-secondary)",
  fontSize: 12,
  cursor: "pointer",
});

/** What keeps a movement from being booked: no product, a quantity not above 0, a bad price. */
export function stockProblems(form: StockForm) {
  return problemsOf<StockForm>([
    ["product_id", form.product_id === "" ? messages.product : null],
    ["quantity", numberProblem(form.quantity, "positive")],
    ["unit_price", numberProblem(form.unit_price, "nonNegative")],
  ]);
}

const emptyStockForm = (): StockForm => ({
  product_id: "",
  party_id: "",
  quantity: 0,
  unit_price: 0,
  notes: "",
});

function StockEditor<M extends Movement>({ kind }: { kind: StockKind<M> }) {
  const [form, setField, setForm] = useForm(emptyStockForm);
  const cash = useAmount();
  const [chosen, setChosen] = useKeptState<ComboEntry<Product> | null>("product", () => null);
  const [party, setParty] = useKeptState<ComboEntry<Party> | null>("party", () => null);
  const [tried, setTried] = useState(false);
  const problems = stockProblems(form);
  const shown = (key: keyof StockForm) => (tried ? problems[key] : undefined);
  const product = chosen?.record;

  const chooseProduct = (entry: ComboEntry<Product> | null) => {
    setChosen(entry);
    setForm((f) => ({
      ...f,
      product_id: entry?.id ?? "",
      unit_price: (entry && kind.price(entry.record)) || 0,
    }));
  };
  const chooseParty = (entry: ComboEntry<Party> | null) => {
    setParty(entry);
    setField("party_id")(entry?.id ?? "");
  };
  const findProducts = async (text: string) => {
    const page = await store().queryProducts({
      ...defaultProductQuery,
      text,
      limit: comboLimit,
    });
    return (page?.rows ?? []).map((p) => ({ id: p.id, text: kind.productEntry(p), record: p }));
  };
  const findParties = async (text: string) => {
    const page = await kind.findParties({ text, offset: 0, limit: comboLimit });
    return (page?.rows ?? []).map((p) => ({ id: p.id, text: p.name, record: p }));
  };

  const save = async () => {
    setTried(true);
    if (hasProblems(problems)) return;
    if (await kind.create(form))
      store().notify(
        `${kind.done}：${product?.name ?? ""} × ${form.quantity}${product?.unit ?? ""}`,
      );
  };

  const notice = (style: JSX.CSSProperties, text: JSX.Element | string) => (
    <div style={{ ...noticeBox, ...style }}>{text}</div>
  );

  return (
    <EditorDialog
      title={kind.editorTitle}
      width={440}
      submitLabel={kind.submitLabel}
      onSubmit={() => void save()}
      onClose={closeEditor}
    >
      <Field label="商品 *" space={12} problem={shown("product_id")}>
        <Combobox
          placeholder="请选择商品"
          chosen={chosen}
          search={findProducts}
          onChoose={chooseProduct}
        />
      </Field>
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
      <Field label={kind.partyLabel} space={12}>
        <Combobox
          placeholder={kind.partyPlaceholder}
          chosen={party}
          search={findParties}
          onChoose={chooseParty}
        />
      </Field>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12, marginBottom: 12 }}>
        <Field label="数量 *" problem={shown("quantity")}>
          <NumberInput blankWhenZero value={form.quantity} onValue={setField("quantity")} />
        </Field>
        <Field label="单价" problem={shown("unit_price")}>
          <NumberInput blankWhenZero value={form.unit_price} onValue={setField("unit_price")} />
        </Field>
      </div>
      {form.quantity > 0 &&
        form.unit_price > 0 &&
        notice(
          { background: kind.totalBackground, fontSize: 13 },
          <>
            总金额: <strong>{cash(form.quantity * form.unit_price)}</strong>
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
