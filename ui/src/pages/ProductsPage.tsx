import { useLayoutEffect, useRef, useState } from "preact/hooks";
import {
  EditorDialog,
  Field,
  NotesField,
  NumberInput,
  TextInput,
  useForm,
} from "../components/EditorDialog";
import { Cell, ListPage, RowActions } from "../components/ListPage";
import { figureFont } from "../components/looks";
import { dimmed, Mark, RetireInsteadDialog, RowIconButton } from "../components/corrections";
import { movementCount } from "../lib/corrections";
import { Archive, RotateCcw, TriangleAlert } from "../icons";
import { formFrom, isLowStock, money, productSearchFields } from "../lib/format";
import { appStore, useAppStore } from "../store/appStore";
import type { CreateProductRequest, Product, ProductSortKey } from "../types";

const figure = { fontFamily: figureFont };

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

/** The list's order until a head is clicked: the latest change first. */
export const defaultProductSort = { key: "updated_at" as ProductSortKey, desc: true };

const store = () => appStore.getState();

export function ProductsPage() {
  const [sort, setSort] = useState(defaultProductSort);
  const [showRetired, setShowRetired] = useState(false);
  // A product with movements that the user asked to delete: offered for retiring instead.
  const [undeletable, setUndeletable] = useState<{ product: Product; movements: number } | null>(
    null,
  );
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
  // The backend refuses to delete a product with movements; the page asks first and offers
  // retiring instead, so the refusal's database text never shows.
  const remove = (product: Product) => async (id: string) => {
    const movements = await movementCount(store().queryStockIn, store().queryStockOut, id);
    if (movements !== null && movements > 0) setUndeletable({ product, movements });
    else await store().deleteProduct(id);
  };
  return (
    <>
      <ListPage
        page="products"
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
        cells={(p: Product) => {
          const look = p.retired ? dimmed : {};
          return (
            <>
              <Cell style={{ fontWeight: 500, ...look }}>{p.name}</Cell>
              <Cell style={{ color: "var(--text-secondary)", ...look }}>{p.category || "-"}</Cell>
              <Cell style={look}>{p.unit}</Cell>
              <Cell style={{ ...figure, ...look }}>¥{money(p.buy_price)}</Cell>
              <Cell style={{ ...figure, ...look }}>¥{money(p.sell_price)}</Cell>
              <Cell style={{ ...figure, fontWeight: 600, ...look }}>{p.stock}</Cell>
              <Cell>
                <StockStatus product={p} />
              </Cell>
              <RowActions
                record={p}
                question="确定删除该商品？"
                remove={remove(p)}
                extra={
                  <RowIconButton
                    label={p.retired ? "启用" : "停用"}
                    icon={p.retired ? RotateCcw : Archive}
                    onClick={() =>
                      void store().setProductRetired({ id: p.id, retired: !p.retired })
                    }
                  />
                }
              />
            </>
          );
        }}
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

export function productForm(p: Product | null): CreateProductRequest {
  return formFrom(p, {
    name: "",
    category: "",
    unit: "个",
    buy_price: 0,
    sell_price: 0,
    stock: 0,
    min_stock: 0,
    notes: "",
  });
}

export function ProductEditor() {
  const editing = useAppStore((s) => s.editingItem) as Product | null;
  const [form, setField] = useForm(() => productForm(editing));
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
