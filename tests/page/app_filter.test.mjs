// The filter above the App list: narrows as you type, without case, anywhere in the
// name, in the host's order; Enter binds the only or first match.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, layout } from "./support/layouts.mjs";

const withPage = pageSuite();

const NAMED = ["Calculator", "Ärzte Portal", "Straße Karte", "Éditeur", "日本語 IME", "Google Calendar", "İstanbul"];
// Forty shortcuts, as a user with a full folder has, in the host's (not alphabetical) order.
const shortcuts = [...NAMED, ...Array.from({ length: 33 }, (_, n) => `Tool ${String(n).padStart(2, "0")}`)].map(
  (name) => ({ name, path: `C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\${name}.lnk` }),
);
const pathOf = (name) => shortcuts.find((entry) => entry.name === name).path;

const shown = (h) => h.page.locator("#appList .app-list-item").allTextContents();
const noMatch = (h) => h.page.evaluate(() => (appNoMatch.hidden ? null : appNoMatch.textContent));

async function openApp(h) {
  await h.openKey(4, "App");
  await h.settle();
}

test("filter table: empty, no match, case, anywhere in the name, non-ASCII, host order", () =>
  withPage({ answers: { scan_shortcuts_folder: { value: shortcuts } } }, async (h) => {
    await openApp(h);
    const cases = [
      ["", shortcuts.map((entry) => entry.name)],
      ["cal", ["Calculator", "Google Calendar"]],
      ["CALC", ["Calculator"]],
      ["  cal  ", ["Calculator", "Google Calendar"]],
      ["tool 3", ["Tool 30", "Tool 31", "Tool 32"]],
      ["ärz", ["Ärzte Portal"]],
      ["ÄRZTE", ["Ärzte Portal"]],
      ["strasse", ["Straße Karte"]],
      ["STRASSE", ["Straße Karte"]],
      ["éDI", ["Éditeur"]],
      ["e\u0301di", ["Éditeur"]], // decomposed é
      ["本語", ["日本語 IME"]],
      ["zzz", []],
    ];
    for (const [typed, names] of cases) {
      await h.page.fill("#appFilter", typed);
      assert.deepEqual(await shown(h), names, JSON.stringify(typed));
      assert.equal(await noMatch(h), names.length === 0 ? "No shortcut matches" : null, JSON.stringify(typed));
    }
  }));

test("Enter binds the only match, or the first of several; with none it does nothing", () =>
  withPage({ answers: { scan_shortcuts_folder: { value: shortcuts } } }, async (h) => {
    const entry = () => h.page.evaluate(() => __store.keymaps()[0][4]);
    await openApp(h);
    await h.page.fill("#appFilter", "zzz");
    await h.page.press("#appFilter", "Enter");
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 0);

    await h.page.fill("#appFilter", "straße");
    await h.page.press("#appFilter", "Enter");
    assert.deepEqual(await entry(), app(pathOf("Straße Karte"), "Straße Karte"));
    assert.equal(await h.page.getAttribute("#appList .app-list-item", "aria-selected"), "true");
    assert.equal(await h.text("#announcer"), "Key 4: App, Straße Karte");

    await h.page.fill("#appFilter", "cal");
    await h.page.press("#appFilter", "Enter");
    assert.deepEqual(await entry(), app(pathOf("Calculator"), "Calculator"));
    assert.equal(await h.text(".editor-key-name"), "Key 4", "the editor stays open, as after a click");

    // Down goes into the list; Enter there binds the item under the keyboard.
    await h.page.keyboard.press("ArrowDown");
    await h.page.keyboard.press("ArrowDown");
    assert.equal(await h.page.evaluate(() => document.activeElement.textContent), "Google Calendar");
    await h.page.keyboard.press("Enter");
    assert.deepEqual(await entry(), app(pathOf("Google Calendar"), "Google Calendar"));
    assert.deepEqual(JSON.parse(await h.draft()), layout({ 0.4: app(pathOf("Google Calendar"), "Google Calendar") }));
  }));

test("Refresh keeps the filter; a new area starts without one", () =>
  withPage({ answers: { scan_shortcuts_folder: { value: shortcuts.slice(0, 3) } } }, async (h) => {
    await openApp(h);
    await h.page.fill("#appFilter", "ca");
    assert.deepEqual(await shown(h), ["Calculator"]);
    await h.answer("scan_shortcuts_folder", {
      value: [...shortcuts.slice(0, 3), { name: "Canva", path: "C:\\canva.lnk" }],
    });
    await h.page.click("#refreshBtn");
    await h.settle();
    assert.deepEqual(await shown(h), ["Calculator", "Canva"]);

    await h.page.click(".btn-clear");
    await h.settle();
    assert.equal(await h.page.inputValue("#appFilter"), "");
    assert.deepEqual(await shown(h), ["Calculator", "Ärzte Portal", "Straße Karte", "Canva"]);
  }));

test("forty shortcuts at the smallest window: filter, list and Confirm in view without scrolling the panel", () =>
  withPage(
    { viewport: { width: 900, height: 620 }, answers: { scan_shortcuts_folder: { value: shortcuts } } },
    async (h) => {
      await openApp(h);
      const panel = await h.page.$eval("#rightPanel", (element) => ({
        scrolls: element.scrollHeight > element.clientHeight,
      }));
      assert.deepEqual(panel, { scrolls: false });
      for (const selector of ["#appFilter", "#appList", "#rightPanel .btn-done"]) {
        const box = await h.page.locator(selector).boundingBox();
        assert.ok(box.y >= 60 && box.y + box.height <= 620, `${selector} in view: ${JSON.stringify(box)}`);
      }
      const list = await h.page.$eval("#appList", (element) => ({
        scrolls: element.scrollHeight > element.clientHeight,
      }));
      assert.deepEqual(list, { scrolls: true });
    },
  ));
