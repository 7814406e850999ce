// Answering the program's own confirm dialog in a rendered view, as a person does.
import { fireEvent, screen, within } from "@testing-library/preact";
import { expect } from "vitest";
import { settle } from "./fakeBridge";

/** The question shown in the confirm dialog, and its title. */
export async function shownQuestion(): Promise<{ title: string; question: string }> {
  const dialog = await screen.findByRole("alertdialog");
  return {
    title: within(dialog).getByRole("heading").textContent ?? "",
    question: dialog.querySelector("p")?.textContent ?? "",
  };
}

/** Checks the dialog asks `question`, then presses 确定 or 取消 and lets the answer act. */
export async function answer(question: string, accept: boolean, password?: string) {
  const dialog = await screen.findByRole("alertdialog");
  expect((await shownQuestion()).question).toBe(question);
  if (password !== undefined)
    fireEvent.input(within(dialog).getByLabelText("主密码"), { target: { value: password } });
  fireEvent.click(within(dialog).getByRole("button", { name: accept ? "确定" : "取消" }));
  await settle();
}
