// The page's look: computed styles that carry meaning, and a screenshot kept for review.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, print } from "./support/layouts.mjs";

const ARTIFACTS = path.resolve(import.meta.dirname, "artifacts");

const sample = layout({
  "0.0": app("C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Visual Studio Code.lnk", "Visual Studio Code"),
  0.1: print("Kind regards, Åsa"),
  0.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
  0.4: app("C:\\Windows\\System32\\calc.exe", "Calculator"),
  0.6: combo("LEFT_GUI", "L"),
  0.7: print("git status"),
});
const shortcuts = [
  { name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" },
  { name: "Spotify", path: "C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Spotify.lnk" },
  { name: "Visual Studio Code", path: "C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Visual Studio Code.lnk" },
];

const withPage = pageSuite({ defaults: { stored: JSON.stringify(sample) } });

const style = (h, selector, ...properties) =>
  h.page.$eval(
    selector,
    (element, names) => {
      const computed = getComputedStyle(element);
      return Object.fromEntries(names.map((name) => [name, computed.getPropertyValue(name)]));
    },
    properties,
  );

test("screenshot at 1100 by 700 with keys of each type and the App editor open", () =>
  withPage(
    { answers: { get_connection_status: { value: "COM7" }, scan_shortcuts_folder: { value: shortcuts } } },
    async (h) => {
      await h.page.clock.runFor(1500);
      await h.openKey(4, "App");
      await mkdir(ARTIFACTS, { recursive: true });
      await h.page.screenshot({ path: path.join(ARTIFACTS, "page-1100x700.png") });

      await h.openKey(2, "Combo");
      await h.answer("save_layout_to_serial", { hold: true });
      await h.page.click("#saveLayoutBtn");
      await h.page.mouse.move(0, 0);
      await h.page.waitForTimeout(400); // let the pill's colours finish easing
      await h.page.screenshot({ path: path.join(ARTIFACTS, "page-saving-combo.png") });
    },
  ));

test("frame: fixed header, 380px right panel, square tiles, no page scroll", () =>
  withPage({}, async (h) => {
    const box = (selector) => h.page.locator(selector).first().boundingBox();
    assert.equal((await box("header")).height, 60);
    assert.equal((await box("#rightPanel")).width, 380);
    const tile = await box(".key-btn");
    assert.equal(tile.width, tile.height);
    assert.ok(tile.width >= 110 && tile.width <= 155, `tile width ${tile.width}`);
    assert.deepEqual(await style(h, "body", "overflow", "background-color", "font-family"), {
      overflow: "hidden",
      "background-color": "rgb(10, 10, 10)",
      "font-family": '"Segoe UI", system-ui, -apple-system, sans-serif',
    });

    // Narrow window: the panel keeps its width, the page is cut, not shrunk.
    await h.page.setViewportSize({ width: 700, height: 500 });
    assert.equal((await box("#rightPanel")).width, 380);
    assert.equal((await box("body")).width, 900);
    assert.equal(await h.page.evaluate(() => document.scrollingElement.scrollTop), 0);
  }));

test("pill keeps 130px in every look; only the saving dot pulses", () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    const looks = [];
    const record = async () =>
      looks.push({
        width: (await h.page.locator("#statusPill").boundingBox()).width,
        lines: await h.page.$eval("#statusText", (text) => text.getClientRects().length),
        ...(await style(h, "#statusDot", "animation-name", "animation-duration", "animation-iteration-count")),
      });
    await record();
    await h.page.clock.runFor(1500);
    await record();
    await h.answer("get_connection_status", { value: "COM1" });
    await h.page.clock.runFor(1500);
    await record();
    await h.page.click("#saveLayoutBtn");
    await record();

    const still = { "animation-name": "none", "animation-duration": "0s", "animation-iteration-count": "1" };
    const pulse = { "animation-name": "pulse", "animation-duration": "1.4s", "animation-iteration-count": "infinite" };
    assert.deepEqual(
      looks,
      [still, still, still, pulse].map((animation) => ({ width: 130, lines: 1, ...animation })),
    );
  }));

test('the save button keeps one width from the click through "Uploaded!", and its own at rest', () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    const width = async () => (await h.page.locator("#saveLayoutBtn").boundingBox()).width;
    const pillLeft = async () => (await h.page.locator("#statusPill").boundingBox()).x;
    const atRest = await width();
    const pillAtRest = await pillLeft();
    await h.page.click("#saveLayoutBtn");
    const widths = [await width()];
    for (const [written, timeLeftMs] of [
      [1, 88_000],
      [172, 9000],
      [344, 0],
    ]) {
      await h.emit("uploadProgress", { written, total: 344, timeLeftMs });
      widths.push(await width());
    }
    await h.release("save_layout_to_serial", { value: "Success" });
    assert.equal(await h.text("#saveLayoutBtn"), "Uploaded!");
    widths.push(await width());
    assert.deepEqual(new Set(widths).size, 1, `widths during the save: ${widths}`);
    assert.ok(widths[0] >= atRest);
    assert.equal(await pillLeft(), pillAtRest, "the pill stays where it was");
    await h.page.clock.runFor(2000);
    assert.equal(await width(), atRest);
  }));

test("at the first window size the left panel fits its height: no scroll bar after the load", () =>
  withPage({}, async (h) => {
    const panel = await h.page.$eval(".left-panel", (element) => [element.scrollHeight, element.clientHeight]);
    assert.ok(panel[0] <= panel[1], `content ${panel[0]} px in ${panel[1]} px`);
  }));

test("at the smallest window size the left panel never scrolls sideways: its tool rows wrap", () =>
  withPage({ viewport: { width: 900, height: 620 } }, async (h) => {
    const panel = await h.page.$eval(".left-panel", (element) => [element.scrollWidth, element.clientWidth]);
    assert.ok(panel[0] <= panel[1], `content ${panel[0]} px wide in ${panel[1]} px`);
  }));

test("tiles: accent border when selected, light border for a selected empty tile, ellipsis labels", () =>
  withPage({}, async (h) => {
    // Colours ease in real time; read them at their end values.
    await h.page.addStyleTag({ content: "* { transition: none !important; }" });
    const border = async (key) =>
      (await style(h, `.key-btn[data-key="${key}"]`, "border-top-color"))["border-top-color"];
    assert.equal(await border(0), "rgb(40, 40, 40)");
    const selected = [
      [0, "rgb(124, 252, 0)"],
      [1, "rgb(0, 207, 255)"],
      [2, "rgb(255, 42, 133)"],
      [3, "rgb(242, 242, 242)"],
    ];
    for (const [key, color] of selected) {
      await h.openKey(key);
      await h.page.mouse.move(0, 0);
      assert.equal(await border(key), color, `key ${key}`);
    }
    const label = await h.page.$eval('.key-btn[data-key="0"] .key-label', (element) => ({
      overflow: getComputedStyle(element).textOverflow,
      cut: element.scrollWidth > element.clientWidth,
      lines: element.getClientRects().length,
    }));
    assert.deepEqual(label, { overflow: "ellipsis", cut: true, lines: 1 });
  }));

test("each action type colours its badge, label, chosen type button, confirm button and hovered tile", () =>
  withPage({}, async (h) => {
    await h.page.addStyleTag({ content: "* { transition: none !important; }" });
    const families = [
      // key, type, accent, pastel, border, text, confirm ink, confirm hover fill
      [
        0,
        "App",
        "rgb(124, 252, 0)",
        "rgb(30, 51, 0)",
        "rgb(58, 102, 0)",
        "rgb(168, 255, 64)",
        "rgb(10, 20, 0)",
        "rgb(144, 255, 32)",
      ],
      [
        1,
        "Print",
        "rgb(0, 207, 255)",
        "rgb(0, 38, 51)",
        "rgb(0, 102, 128)",
        "rgb(64, 223, 255)",
        "rgb(0, 26, 34)",
        "rgb(32, 218, 255)",
      ],
      [
        2,
        "Combo",
        "rgb(255, 42, 133)",
        "rgb(51, 0, 26)",
        "rgb(128, 0, 51)",
        "rgb(255, 128, 179)",
        "rgb(26, 0, 13)",
        "rgb(255, 77, 153)",
      ],
    ];
    for (const [key, type, accent, pastel, border, text, ink, hoverFill] of families) {
      const tile = `.key-btn[data-key="${key}"]`;
      assert.deepEqual(
        await style(h, `${tile} .key-badge`, "background-color", "border-top-color", "color"),
        { "background-color": pastel, "border-top-color": border, color: text },
        `${type} badge`,
      );
      assert.equal((await style(h, `${tile} .key-label`, "color")).color, text, `${type} label`);
      await h.page.hover(tile);
      assert.deepEqual(
        await style(h, tile, "background-color", "border-top-color"),
        { "background-color": pastel, "border-top-color": border },
        `${type} hovered tile`,
      );

      await h.openKey(key, type);
      assert.deepEqual(
        await style(h, '.type-btn[class*="sel-"]', "background-color", "border-top-color"),
        { "background-color": pastel, "border-top-color": accent },
        `${type} chosen type button`,
      );
      assert.deepEqual(
        await style(h, ".btn-done", "background-color", "color"),
        { "background-color": accent, color: ink },
        `${type} confirm button`,
      );
      await h.page.hover(".btn-done");
      assert.equal(
        (await style(h, ".btn-done", "background-color"))["background-color"],
        hoverFill,
        `${type} confirm hover`,
      );
    }
  }));

test("focus ring only for the keyboard: none after a click, the green ring after an arrow key", () =>
  withPage({}, async (h) => {
    await h.page.addStyleTag({ content: "* { transition: none !important; }" });
    const ring = (selector) => style(h, selector, "outline-style", "outline-color", "outline-width");
    await h.tile(4).click();
    assert.equal((await ring('.key-btn[data-key="4"]'))["outline-style"], "none", "a click shows no ring");
    await h.page.keyboard.press("ArrowRight");
    assert.deepEqual(await ring('.key-btn[data-key="5"]'), {
      "outline-style": "solid",
      "outline-color": "rgb(124, 252, 0)",
      "outline-width": "2px",
    });
    await h.page.screenshot({ path: path.join(ARTIFACTS, "page-keyboard-focus.png") });
  }));

test("at both window sizes the App buttons keep one line each, and the device notice reads as a paragraph", async () => {
  const detail =
    'Brenvik Zezo may not open /dev/ttyACM0. Install the brenvik-zezo package, or join the group "dialout" that the node belongs to and log in again; it tries again every few seconds.';
  for (const viewport of [
    { width: 1100, height: 700 },
    { width: 900, height: 620 },
  ]) {
    const size = `${viewport.width}×${viewport.height}`;
    await withPage(
      { viewport, answers: { get_device_problem: { value: { detail } }, scan_shortcuts_folder: { value: shortcuts } } },
      async (h) => {
        await h.page.clock.runFor(1500);
        await h.settle();
        await h.openKey(4, "App");
        await h.settle();
        const row = await h.page.$eval(".app-action-row", (element) => {
          const lines = (node) => {
            const range = document.createRange();
            range.selectNodeContents(node);
            return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
          };
          const box = element.getBoundingClientRect();
          return {
            lines: [...element.children].map((button) => `${button.textContent}: ${lines(button)}`),
            inside: [...element.children].every((button) => button.getBoundingClientRect().right <= box.right + 0.5),
          };
        });
        assert.deepEqual(row, { lines: ["Add program…: 1", "📁 Folder: 1", "Refresh: 1"], inside: true }, size);

        // Every line of the notice starts where its text starts, as a paragraph's do.
        const notice = await h.page.$eval("#deviceNotice", (element) => {
          const range = document.createRange();
          range.selectNodeContents(element);
          const start = element.getBoundingClientRect().left + parseFloat(getComputedStyle(element).paddingLeft);
          const lefts = [...range.getClientRects()].map((rect) => Math.round(rect.left - start));
          return { lines: lefts.length, lefts: [...new Set(lefts)] };
        });
        assert.deepEqual(notice.lefts, [0], `${size}: lines start at ${notice.lefts} px from the text's start`);
        await h.page.screenshot({ path: path.join(ARTIFACTS, `page-app-area-${size}.png`) });
        assert.ok(notice.lines >= 2, `${size}: a text long enough to wrap`);
      },
    );
  }
});
