// The printed layout sheet: built from the layout being edited when the engine prints,
// it alone prints, and all nine layers fit one page of A4 and of Letter.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, print } from "./support/layouts.mjs";

const longText =
  "Dear team, the long text of a Print key wraps inside its cell and never pushes the sheet onto a second page. ".repeat(
    4,
  );
const saved = layout({
  "0.0": app("C:\\Tools\\Calculator.lnk", "Calculator"),
  0.4: app("C:\\Tools\\nameless.exe", ""),
  3.8: print(longText),
  8.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
  8.3: combo("LEFT_CONTROL", "LEFT_SHIFT", "LEFT_ALT", "PRINT_SCREEN"),
  8.4: app("C:\\Tools\\notes.exe", "Notes With A Rather Long Name For Its Key"),
});
const edited = JSON.parse(JSON.stringify(saved));
edited[5][1] = print("unsaved édit 🙂");

const withPage = pageSuite({ defaults: { stored: JSON.stringify(saved), draft: JSON.stringify(edited) } });

// window.print in the engine fires beforeprint, shows the dialog and then afterprint;
// here it only records the request and fires the event.
async function recordPrints(h) {
  await h.page.evaluate(() => {
    window.printRequests = 0;
    window.print = () => {
      window.printRequests += 1;
      window.dispatchEvent(new Event("beforeprint"));
    };
  });
}

const printRequests = (h) => h.page.evaluate(() => window.printRequests);
const MM = 96 / 25.4;

// Each cell of the sheet as "layer.key type label", for the keys that are bound.
const boundCells = (h) =>
  h.page
    .locator(".sheet-layer")
    .evaluateAll((layers) =>
      layers.flatMap((layer, index) =>
        [...layer.querySelectorAll(".sheet-key:not(.sheet-empty)")].map(
          (cell) =>
            `${index}.${cell.querySelector(".sheet-index").textContent} ${cell.querySelector(".sheet-type").textContent} ${cell.querySelector(".sheet-label").textContent}`,
        ),
      ),
    );

test('"Print layout…" and Ctrl+P print a sheet of every layer of the layout being edited', () =>
  withPage({}, async (h) => {
    await recordPrints(h);
    await h.page.click("#printBtn");
    assert.equal(await printRequests(h), 1);
    assert.deepEqual(await boundCells(h), [
      "0.0 App Calculator",
      "0.4 App C:\\Tools\\nameless.exe",
      `3.8 Print ${longText}`,
      "5.1 Print unsaved édit 🙂",
      "8.2 Combo LEFT_CONTROL+LEFT_SHIFT+ESCAPE",
      "8.3 Combo LEFT_CONTROL+LEFT_SHIFT+LEFT_ALT+PRINT_SCREEN",
      "8.4 App Notes With A Rather Long Name For Its Key",
    ]);
    assert.equal(await h.page.locator(".sheet-layer").count(), 9);
    assert.equal(await h.page.locator(".sheet-key").count(), 81);
    assert.deepEqual(
      await h.page.locator(".sheet-layer-name").allTextContents(),
      [...Array(9).keys()].map((n) => `Layer ${n}`),
    );
    assert.equal(await h.text(".sheet-title"), "Brenvik Zezo");
    const today = await h.page.evaluate(() =>
      new Date().toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" }),
    );
    assert.equal(await h.text(".sheet-date"), today);

    // The next print shows the edits made since: the sheet is built afresh.
    await h.openKey(0, "Print");
    await h.page.fill("#printInput", "now");
    await h.page.click("#printDone");
    await h.page.keyboard.press("Control+p");
    assert.equal(await printRequests(h), 2);
    assert.equal((await boundCells(h))[0], "0.0 Print now");
    // Ctrl+Shift+P and Ctrl+Alt+P are other shortcuts.
    for (const other of ["Control+Shift+p", "Control+Alt+p"]) await h.page.keyboard.press(other);
    assert.equal(await printRequests(h), 2);

    // In the capture box Ctrl+P is a combo to record, not a print.
    await h.openKey(1, "Combo");
    await h.page.focus("#comboDisplay");
    await h.page.keyboard.press("Control+p");
    assert.equal(await printRequests(h), 2);
    assert.equal(await h.text("#comboDisplay"), "LEFT_CONTROL + P");
  }));

test("on paper only the sheet shows; on screen only the editor", () =>
  withPage({}, async (h) => {
    await recordPrints(h);
    await h.page.click("#copyLayerBtn"); // an open dialog stays off the paper too
    await h.page.keyboard.press("Control+p");
    const shown = () =>
      h.page.evaluate(() =>
        Object.fromEntries(
          [".app-shell", "#copyLayerDialog", "#printSheet"].map((selector) => {
            const box = document.querySelector(selector).getBoundingClientRect();
            return [selector, box.width > 0 && box.height > 0];
          }),
        ),
      );
    assert.deepEqual(await shown(), { ".app-shell": true, "#copyLayerDialog": true, "#printSheet": false });

    await h.page.emulateMedia({ media: "print" });
    assert.deepEqual(await shown(), { ".app-shell": false, "#copyLayerDialog": false, "#printSheet": true });
    const ink = await h.page.$eval(".sheet-label", (element) => [
      getComputedStyle(element).color,
      getComputedStyle(document.body).backgroundColor,
    ]);
    assert.deepEqual(ink, ["rgb(0, 0, 0)", "rgba(0, 0, 0, 0)"], "black text, no page background");

    // The printable area of A4 and Letter with 12 mm margins: 186 by 255 mm at most.
    const size = await h.page.$eval("#printSheet", (element) => {
      const box = element.getBoundingClientRect();
      return { width: box.width, height: box.height };
    });
    assert.ok(
      size.width <= 186 * MM + 0.5 && size.height <= 255 * MM,
      `sheet of ${size.width / MM} by ${size.height / MM} mm`,
    );
    // Every cell keeps one size, and no label reaches past its cell's bottom.
    const cells = await h.page.locator(".sheet-key").evaluateAll((all) =>
      all.map((cell) => {
        const box = cell.getBoundingClientRect();
        const label = cell.querySelector(".sheet-label").getBoundingClientRect();
        return `${Math.round(box.height)} ${label.bottom <= box.bottom}`;
      }),
    );
    assert.deepEqual(new Set(cells), new Set([`${Math.round(20 * MM)} true`]));

    for (const format of ["A4", "Letter"]) {
      const pdf = (await h.page.pdf({ format })).toString("latin1");
      assert.equal(pdf.match(/\/Type\s*\/Page\b(?!s)/g)?.length, 1, `${format}: one page`);
    }
  }));

test('every label prints whole: long ones in smaller type, broken only at spaces and after "+"', () =>
  withPage({}, async (h) => {
    await recordPrints(h);
    await h.page.click("#printBtn");
    await h.page.emulateMedia({ media: "print" });
    const labels = await h.page.locator(".sheet-key:not(.sheet-empty) .sheet-label").evaluateAll((all) =>
      all.map((label) => {
        const box = label.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(label);
        const text = range.getBoundingClientRect();
        // A word the engine broke would show on two lines.
        const brokenWords = [...label.querySelectorAll(".sheet-word")].filter(
          (word) => word.getClientRects().length !== 1,
        );
        return {
          label: label.textContent.slice(0, 40),
          whole: text.bottom <= box.bottom + 0.5 && text.right <= box.right + 0.5,
          words: label.querySelectorAll(".sheet-word").length,
          brokenWords: brokenWords.map((word) => word.textContent),
          size: parseFloat(getComputedStyle(label).fontSize) * 0.75, // pt
          clamp: getComputedStyle(label).webkitLineClamp,
        };
      }),
    );
    assert.deepEqual(
      labels.filter((label) => !label.whole).map((label) => label.label),
      [],
      "labels cut",
    );
    for (const label of labels) {
      assert.ok(label.words > 0, `${label.label}: no words`);
      assert.deepEqual(label.brokenWords, [], label.label);
      assert.equal(label.clamp, "none", label.label);
    }
    const sizeOf = (start) => labels.find((label) => label.label.startsWith(start)).size;
    assert.equal(sizeOf("unsaved"), 7.5, "a short label keeps its size");
    assert.ok(sizeOf("Dear team") < sizeOf("Notes With"), "the longer the label, the smaller its type");
    assert.ok(sizeOf("LEFT_CONTROL+LEFT_SHIFT+L") < 7.5);
    // Words of a combo are its key names, each with its "+".
    const words = await h.page
      .locator(".sheet-key:not(.sheet-empty) .sheet-label")
      .nth(5)
      .evaluate((label) => [...label.querySelectorAll(".sheet-word")].map((word) => word.textContent));
    assert.deepEqual(words, ["LEFT_CONTROL+", "LEFT_SHIFT+", "LEFT_ALT+", "PRINT_SCREEN"]);
  }));
