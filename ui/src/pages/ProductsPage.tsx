import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";
import {
  EditorDialog,
  Field,
  NotesField,
  NumberInput,
  TextInput,
  useForm,
} from "../components/EditorDialog";
import { Cell, FigureCell, ListPage, RowActions, TextCell } from "../components/ListPage";
import { useAmount } from "../components/useAmount";
import { dimmed, Mark, RetireInsteadDialog, RowIconButton } from "../components/corrections";
import { movementCount } from "../lib/corrections";
import { Archive, RotateCcw, TriangleAlert } from "../icons";
import { formFrom, isLowStock, productSearchFields } from "../lib/format";
import { hasProblems, messages, nameProblem, numberProblem, problemsOf } from "../lib/validate";
import { appStore, useAppStore } from "../store/appStore";
import type { CreateProductRequest, Product, ProductSortKey } from "../types";
import { closeEditor, deleteAsked, editedProduct, editRecord, useListSession } from "./listSession";

function StockStatus({ product }: { product: Product }) {
  if (product.retired) return <Mark text="已停用" />;
  if (!isLowStock(product)) {
    return <span style={{ color: "var(--accent)", fontSize: 12 }}>正常</span>;
  }
  return (
    <span
      style={{
        color: "var(--warning)",
        fontSize: 12,
        display: "inline-flex",
        alignItems: "center",
        gap: 4,
      }}
    >
      <TriangleAlert size={14} /> 低库存
    </span>
  );
}

/** The columns whose head sorts the list, by the key it sorts on. */
const sortKeys: Partial<Record<string, ProductSortKey>> = {
  商品名称: "name",
  分类: "category",
  进价: "buy_price",
  售价: "sell_price",
  库存: "stock",
};

/** A column head that sorts: a button in the head's own look. */
const sortButton = {
  background: "none",
  border: "none",
  padding: 0,
  font: "inherit",
  color: "inherit",
  cursor: "pointer",
  userSelect: "none",
} as const;

/** The list's order until a head is clicked: the latest change first. */
export const defaultProductSort: { key: ProductSortKey; desc: boolean } = {
  key: "updated_at",
  desc: true,
};

const store = () => appStore.getState();

/** A product the user asked to delete that has movements: offered for retiring instead. */
interface Undeletable {
  product: Product;
  movements: number;
}

/**
 * The delete button's work. The backend refuses to delete a product with movements, so they are
 * counted first: a product without any is deleted once the user confirms the question naming
 * it; one with movements is handed to `offerRetiring` instead, and its refusal's database text
 * never shows. Nothing is asked when the count fails (the error box says why).
 */
export async function deleteProduct(
  product: Product,
  offerRetiring: (undeletable: Undeletable) => void,
): Promise<void> {
  const movements = await movementCount(store().queryStockIn, store().queryStockOut, product.id);
  if (movements === null) return;
  if (movements > 0) offerRetiring({ product, movements });
  else await deleteAsked("商品", product.name, () => store().deleteProduct(product.id));
}

const toggleRetired = async (p: Product) => {
  if (await store().setProductRetired({ id: p.id, retired: !p.retired }))
    store().notify(`${p.retired ? "已启用" : "已停用"}商品「${p.name}」`);
};

export function ProductsPage() {
  const session = useListSession("products");
  const [sort, setSort] = useState(defaultProductSort);
  const cash = useAmount();
  const [showRetired, setShowRetired] = useState(false);
  const [undeletable, setUndeletable] = useState<Undeletable | null>(null);
  const head = (column: string) => {
    const key = sortKeys[column];
    if (!key) return column;
    const arrow = sort.key === key ? (sort.desc ? " ↓" : " ↑") : "";
    return (
      <button
        type="button"
        aria-label={`按${column}排序`}
        style={sortButton}
        onClick={() => setSort({ key, desc: sort.key === key ? !sort.desc : false })}
      >
        {column}
        {arrow}
      </button>
    );
  };
  const cells = useCallback(
    (p: Product) => {
      const look = p.retired ? dimmed : {};
      return (
        <>
          <TextCell text={p.name} style={{ fontWeight: 500, ...look }} />
          <TextCell text={p.category || "-"} style={{ color: "var(--text-secondary)", ...look }} />
          <Cell style={look}>{p.unit}</Cell>
          <FigureCell style={look}>{cash(p.buy_price)}</FigureCell>
          <FigureCell style={look}>{cash(p.sell_price)}</FigureCell>
          <FigureCell style={{ fontWeight: 600, ...look }}>{p.stock}</FigureCell>
          <Cell>
            <StockStatus product={p} />
          </Cell>
          <RowActions
            onEdit={() => editRecord(p)}
            onDelete={() => void deleteProduct(p, setUndeletable)}
            extra={
              <RowIconButton
                label={p.retired ? "启用" : "停用"}
                icon={p.retired ? RotateCcw : Archive}
                onClick={() => void toggleRetired(p)}
              />
            }
          />
        </>
      );
    },
    [cash],
  );
  return (
    <>
      <ListPage
        session={session}
        title="商品管理"
        newLabel=" 新增商品"
        read={(text, offset, limit) =>
          store().queryProducts({
            text,
            sort: sort.key,
            desc: sort.desc,
            offset,
            limit,
            low_stock_only: false,
            ...(showRetired ? { show_retired: true } : {}),
          })
        }
        readKey={`${sort.key} ${sort.desc} ${showRetired}`}
        search={{
          placeholder: "搜索商品...",
          fields: productSearchFields,
          noMatchText: "没有匹配的商品",
        }}
        emptyText={'暂无商品，点击"新增商品"添加'}
        columns={["商品名称", "分类", "单位", "进价", "售价", "库存", "状态", "操作"]}
        figureColumns={["进价", "售价", "库存"]}
        textColumns={["商品名称", "分类"]}
        head={head}
        toolbar={() => (
          <label
            style={{
              display: "inline-flex",
              alignItems: "center",
              gap: 6,
              marginBottom: 12,
              fontSize: 13,
              color: "var(--text-secondary)",
              cursor: "pointer",
            }}
          >
            <input
              type="checkbox"
              checked={showRetired}
              onChange={(e) => setShowRetired(e.currentTarget.checked)}
            />
            显示已停用
          </label>
        )}
        editor={ProductEditor}
        cells={cells}
      />
      {undeletable && (
        <RetireInsteadDialog
          product={undeletable.product}
          movements={undeletable.movements}
          onClose={() => setUndeletable(null)}
        />
      )}
    </>
  );
}

/** The unit of a new product (and of one stored without a unit) when the settings name none. */
export const fallbackUnit = "个";

/**
 * What keeps a product from being saved: a blank name; prices, stock and threshold negative or
 * out of range (the stock only when it is entered, for a new product).
 */
export function productProblems(form: CreateProductRequest, isNew: boolean) {
  return problemsOf<CreateProductRequest>([
    ["name", nameProblem(form.name, messages.productName)],
    ["buy_price", numberProblem(form.buy_price, "nonNegative")],
    ["sell_price", numberProblem(form.sell_price, "nonNegative")],
    ["stock", isNew ? numberProblem(form.stock, "nonNegative") : null],
    ["min_stock", numberProblem(form.min_stock, "nonNegative")],
  ]);
}

/** An editor's starting values; `defaultUnit` is the unit of the settings. */
export function productForm(p: Product | null, defaultUnit = fallbackUnit): CreateProductRequest {
  return formFrom(p, {
    name: "",
    category: "",
    unit: defaultUnit.trim() === "" ? fallbackUnit : defaultUnit,
    buy_price: 0,
    sell_price: 0,
    stock: 0,
    min_stock: 0,
    notes: "",
  });
}

export function ProductEditor() {
  const editing = useAppStore((s) => editedProduct(s.editingItem));
  const defaultUnit = useAppStore((s) => s.settings.default_unit);
  const [form, setField] = useForm(() => productForm(editing, defaultUnit));
  const nameRef = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => nameRef.current?.focus(), []);
  // Messages show once a save was tried, then follow the input.
  const [tried, setTried] = useState(false);
  const problems = productProblems(form, editing === null);
  const shown = (key: keyof CreateProductRequest) => (tried ? problems[key] : undefined);

  const save = async () => {
    setTried(true);
    if (hasProblems(problems)) return;
    const store = appStore.getState();
    const name = form.name.trim();
    if (editing) {
      if (await store.updateProduct({ id: editing.id, ...form }))
        store.notify(`已保存商品「${name}」`);
    } else if (await store.createProduct(form)) store.notify(`已添加商品「${name}」`);
  };

  const number = (label: string, key: "buy_price" | "sell_price" | "stock" | "min_stock") => (
    <Field label={label} problem={shown(key)}>
      <NumberInput value={form[key]} onValue={setField(key)} />
    </Field>
  );

  return (
    <EditorDialog
      title={editing ? "编辑商品" : "新增商品"}
      width={480}
      onSubmit={() => void save()}
      onClose={closeEditor}
    >
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12, marginBottom: 12 }}>
        <Field label="商品名称 *" problem={shown("name")}>
          <TextInput inputRef={nameRef} value={form.name} onValue={setField("name")} />
        </Field>
        <Field label="分类">
          <TextInput
            placeholder="如：电子产品"
            value={form.category}
            onValue={setField("category")}
          />
        </Field>
        <Field label="单位">
          <TextInput value={form.unit} onValue={setField("unit")} />
        </Field>
        {number("进价", "buy_price")}
        {number("售价", "sell_price")}
        {!editing && number("初始库存", "stock")}
        {number("最低库存预警", "min_stock")}
      </div>
      <NotesField value={form.notes} onValue={setField("notes")} space={16} />
    </EditorDialog>
  );
}
