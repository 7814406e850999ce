import { useLayoutEffect, useRef, useState } from "preact/hooks";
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
import { TriangleAlert } from "../icons";
import { formFrom, isLowStock, productSearchFields } from "../lib/format";
import { appStore, useAppStore } from "../store/appStore";
import type { CreateProductRequest, Product, ProductSortKey } from "../types";

function StockStatus({ product }: { product: Product }) {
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

/** The list's order until a head is clicked: the latest change first. */
export const defaultProductSort = { key: "updated_at" as ProductSortKey, desc: true };

export function ProductsPage() {
  const [sort, setSort] = useState(defaultProductSort);
  const cash = useAmount();
  const head = (column: string) => {
    const key = sortKeys[column];
    if (!key) return column;
    const arrow = sort.key === key ? (sort.desc ? " ↓" : " ↑") : "";
    return (
      <span
        role="button"
        aria-label={`按${column}排序`}
        style={{ cursor: "pointer", userSelect: "none" }}
        onClick={() => setSort({ key, desc: sort.key === key ? !sort.desc : false })}
      >
        {column}
        {arrow}
      </span>
    );
  };
  return (
    <ListPage
      page="products"
      title="商品管理"
      newLabel=" 新增商品"
      read={(text, offset, limit) =>
        appStore.getState().queryProducts({
          text,
          sort: sort.key,
          desc: sort.desc,
          offset,
          limit,
          low_stock_only: false,
        })
      }
      readKey={`${sort.key} ${sort.desc}`}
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
      editor={ProductEditor}
      cells={(p: Product) => (
        <>
          <TextCell text={p.name} style={{ fontWeight: 500 }} />
          <TextCell text={p.category || "-"} style={{ color: "var(--text-secondary)" }} />
          <Cell>{p.unit}</Cell>
          <FigureCell>{cash(p.buy_price)}</FigureCell>
          <FigureCell>{cash(p.sell_price)}</FigureCell>
          <FigureCell style={{ fontWeight: 600 }}>{p.stock}</FigureCell>
          <Cell>
            <StockStatus product={p} />
          </Cell>
          <RowActions
            record={p}
            question="确定删除该商品？"
            remove={appStore.getState().deleteProduct}
          />
        </>
      )}
    />
  );
}

/** The unit of a new product (and of one stored without a unit) when the settings name none. */
export const fallbackUnit = "个";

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
  const editing = useAppStore((s) => s.editingItem) as Product | null;
  const defaultUnit = useAppStore((s) => s.settings.default_unit);
  const [form, setField] = useForm(() => productForm(editing, defaultUnit));
  const nameRef = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => nameRef.current?.focus(), []);

  const save = () => {
    if (form.name.trim() === "") return;
    const store = appStore.getState();
    if (editing) void store.updateProduct({ id: editing.id, ...form });
    else void store.createProduct(form);
  };

  const number = (label: string, key: "buy_price" | "sell_price" | "stock" | "min_stock") => (
    <Field label={label}>
      <NumberInput step="0.01" value={form[key]} onValue={setField(key)} />
    </Field>
  );

  return (
    <EditorDialog title={editing ? "编辑商品" : "新增商品"} width={480} onSubmit={save}>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12, marginBottom: 12 }}>
        <Field label="商品名称 *">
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
