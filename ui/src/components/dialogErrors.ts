import { createContext, type ComponentType } from "preact";

/**
 * The error box an open dialog shows inside itself, where the backdrop cannot hide it, and the
 * first Escape's work: closing a shown error before the dialog. The main view provides the one
 * error box of the program; without a provider a dialog shows none.
 */
export interface DialogErrors {
  Box: ComponentType;
  /** Closes the error shown, if one is; tells whether one was. */
  dismiss: () => boolean;
}

export const DialogErrorsContext = createContext<DialogErrors>({
  Box: () => null,
  dismiss: () => false,
});
