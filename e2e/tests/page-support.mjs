// Driving the page as a person does: find things by their visible text and labels, type,
// click, answer confirmation dialogs. Shared by the page-*.test.mjs files.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";

import { By, Key } from "selenium-webdriver";

import { artifactsDir, launchApp, waitFor, waitForText } from "../lib/app.mjs";

export const password = "kestrova-秘密";

/** An XPath string literal for any text (the page's texts hold both kinds of quotes). */
export function literal(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split("'").map((part) => `'${part}'`).join(`, "'", `)})`;
}

/** Starts the app, in the dark appearance when asked; `dataDir` reuses an earlier run's data. */
export async function launch({ dark = false, dataDir } = {}) {
  const saved = process.env.GTK_THEME;
  if (dark) process.env.GTK_THEME = "Adwaita:dark";
  try {
    return await launchApp({ dataDir });
  } finally {
    if (saved === undefined) delete process.env.GTK_THEME;
    else process.env.GTK_THEME = saved;
  }
}

export class Page {
  constructor(app) {
    this.app = app;
    this.driver = app.driver;
  }

  find(xpath) {
    return waitFor(async () => {
      const [element] = await this.driver.findElements(By.xpath(xpath));
      return element && (await element.isDisplayed()) ? element : undefined;
    }, { what: xpath, timeout: 10_000 });
  }

  async absent(xpath) {
    return (await this.driver.findElements(By.xpath(xpath))).length === 0;
  }

  async click(xpath) {
    await (await this.find(xpath)).click();
  }

  button(text, within = "") {
    return `${within}//button[normalize-space(.)=${literal(text)}]`;
  }

  /** The input, drop-down list or text area under a field label. */
  field(label, within = "") {
    return `${within}//label[span[normalize-space(.)=${literal(label)}]]//*[self::input or self::select or self::textarea]`;
  }

  /** An element whose own text is `text`. */
  text(text) {
    return `//*[normalize-space(text())=${literal(text)}]`;
  }

  get dialog() {
    return "//div[@role='dialog']";
  }

  /** Replaces a field's content by typing, as a person selecting all and typing over it. */
  async type(xpath, text) {
    const element = await this.find(xpath);
    await element.sendKeys(Key.chord(Key.CONTROL, "a"));
    await element.sendKeys(text === "" ? Key.BACK_SPACE : text);
    return element;
  }

  /** Picks an entry of a drop-down list or of a searchable picker (opened, then clicked). */
  async choose(label, optionText) {
    const list = await this.find(this.field(label, this.dialog));
    if ((await list.getAttribute("role")) === "combobox") {
      await list.click();
      const listbox = `//*[@id=${literal(await list.getAttribute("aria-controls"))}]`;
      await this.click(`${listbox}//*[@role='option'][normalize-space(.)=${literal(optionText)}]`);
      return;
    }
    await list.findElement(By.xpath(`.//option[normalize-space(.)=${literal(optionText)}]`)).click();
  }

  async value(xpath) {
    return (await this.find(xpath)).getAttribute("value");
  }

  waitForText(text) {
    return waitForText(this.driver, text, 10_000);
  }

  /** Clicks a sidebar entry. */
  async go(label) {
    await this.click(`//aside//button[normalize-space(.)=${literal(label)}]`);
  }

  /** The program's own confirm dialog. */
  get confirmDialog() {
    return "//div[@role='alertdialog']";
  }

  /**
   * Waits for the confirm dialog, checks its title and question, answers it with 确定 or 取消
   * (after typing `password` into it, when given) and waits for it to close.
   */
  async answerConfirm(question, accept, { title = "请确认", password } = {}) {
    const dialog = this.confirmDialog;
    await this.find(dialog);
    const asked = await (await this.find(`${dialog}//p`)).getText();
    const heading = await (await this.find(`${dialog}//h3`)).getText();
    if (password !== undefined) await this.type(`${dialog}//input[@type='password']`, password);
    await this.click(this.button(accept ? "确定" : "取消", dialog));
    // Gone, or followed by the next question.
    const same = `${dialog}[.//p[normalize-space(.)=${literal(asked.trim())}]]`;
    await waitFor(async () => this.absent(same), { what: "the confirm dialog to close" });
    if (asked !== question) throw new Error(`asked "${asked}", expected "${question}"`);
    if (heading !== title) throw new Error(`titled "${heading}", expected "${title}"`);
  }

  /** The error box's text, or null when none is shown. */
  async errorBox() {
    const [box] = await this.driver.findElements(By.xpath("//div[@role='alert']"));
    const text = box ? await box.getText() : "";
    return text === "" ? null : text;
  }

  /** Types the master password (twice on the setup screen) and submits it. */
  async submitPassword(secret) {
    await this.find("//input[@placeholder='主密码']");
    await this.type("//input[@placeholder='主密码']", secret);
    const [again] = await this.driver.findElements(By.xpath("//input[@placeholder='确认主密码']"));
    if (again) await this.type("//input[@placeholder='确认主密码']", secret);
    await this.click("//button[@type='submit']");
  }

  /** Enters the master password and waits for the main view. */
  async enter(secret = password) {
    await this.submitPassword(secret);
    await this.find("//aside");
  }

  /** The table's rows, each as its cells' texts joined by single spaces. */
  async rows() {
    return this.driver.executeScript(`
      return [...document.querySelectorAll("tbody tr")].map((row) =>
        [...row.cells].map((cell) => cell.innerText.replace(/\\s+/g, " ").trim()).filter(Boolean).join(" "));`);
  }

  /**
   * Saves what the display shows of the window, menu bar included, as
   * e2e/artifacts/page-`name`.png. Taken from the X display rather than through WebDriver,
   * whose screenshots stop answering once a mouse click has submitted a form.
   */
  async shot(name) {
    const [x, y, width, height] = await this.driver.executeScript(
      "return [window.screenX, window.screenY, window.outerWidth, window.outerHeight]",
    );
    mkdirSync(artifactsDir, { recursive: true });
    const path = join(artifactsDir, `page-${name}.png`);
    await new Promise((resolve) => setTimeout(resolve, 300)); // let transitions settle
    execFileSync("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "+repage", path]);
    return path;
  }
}

/** A new app, set up with the master password, on the dashboard. */
export async function freshBooks(options) {
  const app = await launch(options);
  const page = new Page(app);
  await page.waitForText("首次使用，请设置主密码");
  await page.enter();
  await page.waitForText("商品总数");
  return page;
}
