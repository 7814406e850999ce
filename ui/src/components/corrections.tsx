import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { reversalRefused, reversalTitle, stockAfterReversal } from "../lib/corrections";
import { localTime } from "../lib/format";
import { useAmount } from "./useAmount";
import { appStore } from "../store/appStore";
import type { MovementKindText, Product, ReversalMark, StockIn, StockOut } from "../types";
import { EditorDialog, Field } from "./EditorDialog";
import { noticeBox, textAreaStyle } from "./looks";
import "./listPage.css";
import type { Icon } from "../icons";

const store = () => appStore.getState();

/** The look of a reversed movement's or a retired product's cells. */
export const dimmed: JSX.CSSProperties = { opacity: 0.5 };

/** A small tag beside a record: 已冲销, 已停用. */
export function Mark({ text, title }: { text: string; title?: string }) {
  return (
    <span
      title={title}
      style={{
        display: "inline-block",
        padding: "1px 6px",
        borderRadius: "var(--radius-sm)",
        border: "1px solid var(--border)",
        background: "var(--bg-secondary)",
        color: "var(--text-secondary)",
        fontSize: 11,
        whiteSpace: "nowrap",
        cursor: title ? "help" : undefined,
      }}
    >
      {text}
    </span>
  );
}

/** The 已冲销 mark of a reversed movement, its reason and time on hover. */
export function ReversedMark({ mark }: { mark: ReversalMark }) {
  return <Mark text="已冲销" title={reversalTitle(mark)} />;
}

/** A row's icon action, named for assistive technology and on hover. */
export function RowIconButton({
  label,
  icon: ActionIcon,
  onClick,
}: {
  label: string;
  icon: Icon;
  onClick: () => void;
}) {
  return (
    <button type="button" aria-label={label} title={label} class="row-action" onClick={onClick}>
      <ActionIcon size={14} />
    </button>
  );
}

const notice = (style: JSX.CSSProperties, children: JSX.Element | string) => (
  <div style={{ ...noticeBox, fontSize: 12, ...style }}>{children}</div>
);

/**
 * Asks for the reason of a reversal (冲销) and shows what the product's stock will become; the
 * movement itself stays listed, marked.
 */
export function ReversalDialog({
  kind,
  movement,
  onClose,
}: {
  kind: MovementKindText;
  movement: StockIn | StockOut;
  onClose: () => void;
}) {
  const [reason, setReason] = useState("");
  const [missing, setMissing] = useState(false);
  // undefined while the product is read, null when it could not be.
  const [product, setProduct] = useState<Product | null | undefined>(undefined);
  useEffect(() => {
    // By id: two products may share a name.
    void store().getProduct(movement.product_id).then(setProduct);
  }, [movement.id, movement.product_id]);

  const word = kind === "in" ? "入库" : "出库";
  const refused = product != null && reversalRefused(kind, product.stock, movement.quantity);
  const submit = async () => {
    if (reason.trim() === "") {
      setMissing(true);
      return;
    }
    if (refused) return;
    if (await store().reverseMovement(kind, { movement_id: movement.id, reason })) {
      onClose();
      store().notify(`已冲销「${movement.product_name}」的${word}记录`);
    }
  };
  const cash = useAmount();

  return (
    <EditorDialog
      title={`冲销${word}记录`}
      width={440}
      submitLabel="确认冲销"
      onSubmit={() => void submit()}
      onClose={onClose}
    >
      {notice(
        { background: "var(--bg-secondary)", color: "var(--text-secondary)", lineHeight: 1.7 },
        <>
          <div>
            {movement.product_name} · {kind === "in" ? "+" : "-"}
            {movement.quantity} · {cash(movement.total_amount)}
          </div>
          <div>记录时间: {localTime(movement.created_at)}</div>
          <div>原记录会保留并标记为“已冲销”，不再计入{kind === "in" ? "进货" : "销售"}合计。</div>
        </>,
      )}
      <Field label="冲销原因 *" space={missing ? 4 : 12}>
        <textarea
          rows={2}
          placeholder="如：数量录错、选错商品"
          value={reason}
          onInput={(e) => {
            setReason(e.currentTarget.value);
            setMissing(false);
          }}
          style={textAreaStyle}
        />
      </Field>
      {missing && (
        <div style={{ color: "var(--danger)", fontSize: 12, marginBottom: 12 }}>请填写冲销原因</div>
      )}
      {product === undefined
        ? notice({ color: "var(--text-secondary)" }, "正在读取当前库存…")
        : product === null
          ? notice({ color: "var(--text-secondary)" }, "无法读取该商品的当前库存")
          : refused
            ? notice(
                { background: "var(--danger-bg)", color: "var(--danger)" },
                `库存不足，不能冲销：当前库存 ${product.stock} ${product.unit}，冲销需减去 ${movement.quantity} ${product.unit}`,
              )
            : notice(
                { background: kind === "in" ? "var(--accent-light)" : "var(--info-bg)" },
                <>
                  冲销后库存:{" "}
                  <strong>
                    {product.stock} → {stockAfterReversal(kind, product.stock, movement.quantity)}{" "}
                    {product.unit}
                  </strong>
                </>,
              )}
    </EditorDialog>
  );
}

/**
 * Shown instead of deleting a product that has movements: it cannot be deleted without losing
 * its history, and can be retired (停用) instead.
 */
export function RetireInsteadDialog({
  product,
  movements,
  onClose,
}: {
  product: Product;
  movements: number;
  onClose: () => void;
}) {
  const retire = async () => {
    if (await store().setProductRetired({ id: product.id, retired: true })) {
      onClose();
      store().notify(`已停用商品「${product.name}」`);
    }
  };
  return (
    <EditorDialog
      title="不能删除该商品"
      width={440}
      submitLabel="停用商品"
      onSubmit={() => void retire()}
      onClose={onClose}
    >
      <div style={{ fontSize: 13, lineHeight: 1.8, marginBottom: 16 }}>
        <p>
          “{product.name}”已有 {movements} 条入库或出库记录，删除会丢失这些历史，所以不能删除。
        </p>
        <p style={{ color: "var(--text-secondary)" }}>
          可以改为停用：停用后它不再出现在商品列表和入库、出库的商品选择中，历史记录和库存保留；需要时可在“显示已停用”中重新启用。
        </p>
      </div>
    </EditorDialog>
  );
}
