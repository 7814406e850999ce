import type { JSX } from "preact";

// Recurring element looks. Every colour is one of the theme's custom properties, except the
// dialog backdrop, which stays the same in both appearances.

type Style = JSX.CSSProperties;

export const onAccent = "var(--on-accent)";
export const backdropColour = "rgba(0,0,0,0.5)";
export const figureFont = "JetBrains Mono, monospace";

export const pageBlock: Style = { padding: 24 };
export const listPage: Style = {
  padding: 24,
  height: "100%",
  display: "flex",
  flexDirection: "column",
};
export const pageTitle: Style = { fontSize: 20, fontWeight: 700 };

export const card: Style = {
  background: "var(--bg-primary)",
  border: "1px solid var(--border-light)",
  borderRadius: "var(--radius-lg)",
};
/** A card with the usual room inside: the blocks of the dashboard and the reports. */
export const cardBlock: Style = { ...card, padding: 16 };
/** The title of a card or a section in one. */
export const sectionTitle: Style = { fontSize: 14, fontWeight: 600 };
/** A small secondary text: hints, the labels of figures. */
export const hintText: Style = { fontSize: 12, color: "var(--text-secondary)" };
/** An icon beside its text, in a button or a label. */
export const withIcon: Style = { display: "flex", alignItems: "center", gap: 6 };
/** The buttons at the foot of a dialog, to the right. */
export const dialogButtons: Style = { display: "flex", justifyContent: "flex-end", gap: 10 };

const buttonBase: Style = {
  borderRadius: "var(--radius)",
  fontSize: 13,
  cursor: "pointer",
  padding: "8px 16px",
};
export const primaryButton: Style = {
  ...buttonBase,
  background: "var(--accent)",
  color: onAccent,
  border: "none",
  fontWeight: 600,
};
/** The primary button with a leading icon, as in page heads. */
export const headButton: Style = {
  ...primaryButton,
  padding: "8px 14px",
  display: "flex",
  alignItems: "center",
  gap: 6,
};
export const secondaryButton: Style = {
  ...buttonBase,
  background: "transparent",
  border: "1px solid var(--border)",
  color: "var(--text-primary)",
};
/** The secondary button with a leading icon, as in the settings' cards. */
export const secondaryIconButton: Style = { ...secondaryButton, ...withIcon };
export const dangerButton: Style = {
  ...buttonBase,
  background: "var(--danger-bg)",
  border: "1px solid var(--danger)",
  color: "var(--danger)",
};
export const iconButton: Style = {
  background: "none",
  border: "none",
  padding: 4,
  cursor: "pointer",
  display: "inline-flex",
};

export const fieldLabel: Style = {
  fontSize: 12,
  color: "var(--text-secondary)",
  display: "block",
  marginBottom: 4,
};
/** The message under a refused field. */
export const fieldProblem: Style = { fontSize: 12, color: "var(--danger)", marginTop: 4 };
export const inputStyle: Style = {
  display: "block",
  width: "100%",
  padding: "8px 12px",
  borderRadius: "var(--radius-sm)",
  border: "1px solid var(--border)",
  background: "var(--bg-secondary)",
  color: "var(--text-primary)",
  fontSize: 13,
  outline: "none",
};
export const textAreaStyle: Style = { ...inputStyle, resize: "vertical" };
/** A drop-down list in the input look; its arrow is drawn beside it (see `selectArrow`). */
export const selectStyle: Style = {
  ...inputStyle,
  appearance: "none",
  WebkitAppearance: "none",
  paddingRight: 32,
};
export const selectArrow: Style = {
  position: "absolute",
  right: 14,
  top: "50%",
  width: 7,
  height: 7,
  borderRight: "1.5px solid var(--text-secondary)",
  borderBottom: "1.5px solid var(--text-secondary)",
  transform: "translateY(-75%) rotate(45deg)",
  pointerEvents: "none",
};

export const tableArea: Style = {
  flex: 1,
  minHeight: 0,
  overflow: "auto",
  borderRadius: "var(--radius-lg)",
  border: "1px solid var(--border-light)",
};
export const table: Style = { width: "100%", borderCollapse: "collapse", fontSize: 13 };
export const cellPadding = "10px 12px";
export const headCell: Style = {
  padding: cellPadding,
  textAlign: "left",
  fontWeight: 600,
  color: "var(--text-secondary)",
  borderBottom: "1px solid var(--border-light)",
  background: "var(--bg-secondary)",
  position: "sticky",
  top: 0,
  whiteSpace: "nowrap",
};
/** Table cells keep to one line, so that every row has the same height. */
export const bodyCell: Style = { padding: cellPadding, whiteSpace: "nowrap" };
/** Figures line up on the right with digits of one width. */
export const figureCell: Style = {
  fontFamily: figureFont,
  fontVariantNumeric: "tabular-nums",
  textAlign: "right",
};
/** A text that may be long, cut with an ellipsis where its box ends. */
export const clippedText: Style = {
  overflow: "hidden",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
};
/**
 * The cell of such a text. In a table of full width the one-line cells keep the width of their
 * text and the columns of long texts share what is left, more in a wider window: their cells
 * may shrink below their text (max-width 0), their heads share the width in equal percentages
 * (`textShare`, which must add up to no more than 100 %).
 */
export const clippedCell: Style = { ...clippedText, maxWidth: 0, minWidth: 72 };
/** The head width of one of `count` long-text columns of a table. */
export const textShare = (count: number): string => `${100 / count}%`;
export const emptyCell: Style = {
  textAlign: "center",
  padding: 40,
  color: "var(--text-tertiary)",
};

/** Page blocks that grow with the window up to a width where lines stay easy to follow. */
export const widePage = 1440;

/** A dialog panel never grows past the window: its content scrolls inside it instead. */
export const dialogFits: Style = {
  maxHeight: "calc(100vh - 32px)",
  overflowY: "auto",
};

export const noticeBox: Style = {
  borderRadius: "var(--radius-sm)",
  padding: 10,
  marginBottom: 12,
};
