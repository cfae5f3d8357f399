// The page in every language: the first view already translated, a pseudo-language
// that leaves no English word, every text inside its box at both window sizes, the
// right-to-left page mirrored, and the settings' choice taking effect at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, print } from "./support/layouts.mjs";
import { PSEUDO, englishLeftInPage, pseudoCatalogModule } from "./support/pseudo_language.mjs";
import { languagesOf } from "../../host/tools/page_catalogs.mjs";

const LANGUAGES = languagesOf(new URL("../../po", import.meta.url).pathname);
const SIZES = [
  { width: 1100, height: 700 },
  { width: 900, height: 620 },
];
// User texts and file names the test itself puts in the page.
// The list's "and" comes from the browser's own locale data, which has none for the
// pseudo-language.
const USER_WORDS = [
  "and",
  "Notes",
  "Calculator",
  "calc",
  "exe",
  "Windows",
  "System32",
  "Users",
  "me",
  "tolvane",
  "shortcuts",
];
const sample = layout({
  "0.0": app("C:\\Windows\\System32\\calc.exe", "Calculator"),
  0.1: print("Notes"),
  0.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
  3.4: print("Notes"),
});
// Unsaved: the header shows its marker.
const edited = layout({
  "0.0": app("C:\\Windows\\System32\\calc.exe", "Calculator"),
  0.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
});
const answers = {
  scan_shortcuts_folder: { value: [{ name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" }] },
  list_installed_programs: { value: [{ name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" }] },
  list_backups: { value: [{ name: "b1.json", savedAt: "2026-12-16T05:30:39Z", boundKeys: 3 }] },
};

const withPage = pageSuite({ defaults: { stored: JSON.stringify(sample), draft: JSON.stringify(edited), answers } });

/** Opens the page in `code`, as the host names it. */
const inLanguage = (code, options, body) =>
  withPage({ language: { chosen: "", system: [code] }, moreCatalogs: pseudoCatalogModule(), ...options }, body);

// The page's states that show texts, one after another; `look` runs in each.
async function throughStates(h, look) {
  await h.settle();
  await look("first view");
  for (const type of ["app", "print", "combo"]) {
    await h.tile(0).click();
    await h.page.locator(`.type-grid .type-btn[data-focus="type-${type}"]`).click();
    await h.settle();
    if (type === "combo") {
      await h.page.click("#comboDisplay");
      await h.page.keyboard.press("Control");
      await h.page.keyboard.press("a");
    }
    await look(`${type} area`);
  }
  for (const [opener, dialog] of [
    ["#settingsBtn", "#settingsDialog"],
    ["#addProgramBtn", "#addProgramDialog"],
    ['[data-focus="move"]', "#moveDialog"],
    ["#copyLayerBtn", "#copyLayerDialog"],
  ]) {
    if (opener === "#addProgramBtn" || opener === '[data-focus="move"]') {
      await h.tile(0).click();
      await h.page.locator('.type-grid .type-btn[data-focus="type-app"]').click();
    }
    await h.page.click(opener);
    await h.settle();
    await look(dialog);
    await h.page.keyboard.press("Escape");
  }
  for (const dialog of ["#importDialog", "#padLayoutDialog"]) {
    await h.page.$eval(dialog, (element) => element.showModal());
    await look(dialog);
    await h.page.$eval(dialog, (element) => element.close());
  }
  await h.page.click("#backupsBtn");
  await h.settle();
  await look("backups");
  await h.page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
  await h.page.emulateMedia({ media: "print" });
  await look("printed sheet");
  await h.page.emulateMedia({ media: "screen" });
}

// Runs in the page: each text that sticks out of the element holding it (one that is
// cut with an ellipsis, or scrolls, may), each of the header's parts outside the
// header, and the pill's width.
function overflowsInPage() {
  const problems = [];
  const clips = (element) => {
    for (let at = element; at && at !== document.body; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.textOverflow === "ellipsis" || at.classList.contains("visually-hidden")) return true;
    }
    return false;
  };
  const clippingAncestor = (element) => {
    for (let at = element.parentElement; at && at !== document.body; at = at.parentElement)
      if (getComputedStyle(at).overflowX !== "visible") return at;
    return null;
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const holder = node.parentElement;
    if (!holder || !node.textContent?.trim() || holder.closest("select, script, style") || clips(holder)) continue;
    const box = holder.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue; // not shown
    const range = document.createRange();
    range.selectNodeContents(node);
    const text = range.getBoundingClientRect();
    // A line's glyphs may reach a little above and below a tight line height.
    const slack = parseFloat(getComputedStyle(holder).fontSize) * 0.4;
    if (
      text.right > box.right + 1 ||
      text.left < box.left - 1 ||
      text.bottom > box.bottom + slack ||
      text.top < box.top - slack
    )
      problems.push(`"${node.textContent.trim().slice(0, 60)}" sticks out of ${holder.id || holder.className}`);
    // Nor may the text run past the side of the panel or dialog that clips it.
    const clipper = clippingAncestor(holder);
    if (clipper) {
      const edge = clipper.getBoundingClientRect();
      const left = edge.left + clipper.clientLeft;
      if (text.right > left + clipper.clientWidth + 1 || text.left < left - 1)
        problems.push(`"${node.textContent.trim().slice(0, 60)}" runs out of ${clipper.id || clipper.className}`);
    }
  }
  const header = document.querySelector("header").getBoundingClientRect();
  for (const part of document.querySelectorAll("header > *, .header-right > *")) {
    const box = part.getBoundingClientRect();
    if (box.width > 0 && (box.left < header.left - 1 || box.right > header.right + 1))
      problems.push(`${part.id || part.className} is outside the header`);
  }
  const pill = document.getElementById("statusPill").getBoundingClientRect().width;
  if (pill > 0 && Math.abs(pill - 130) > 0.5) problems.push(`the pill is ${pill}px wide`);
  return problems;
}

test("the first view is drawn in the host's language, its direction and lang set", () =>
  inLanguage("de_DE.UTF-8", {}, async (h) => {
    assert.equal(await h.text("#saveLayoutBtn"), "Aufs Macropad speichern");
    assert.equal(await h.text("#gridLabel"), "Tasten – Ebene 0");
    assert.deepEqual(await h.page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), [
      "de",
      "ltr",
    ]);
    assert.equal(await h.text("#statusText"), "Suche …");
  }));

test("a language without a catalog, or a host that names none, gives English", () =>
  inLanguage("sv_SE", {}, async (h) => {
    assert.equal(await h.text("#saveLayoutBtn"), "Save to Macropad");
    assert.equal(await h.page.evaluate(() => document.documentElement.lang), "en");
  }));

test("the pseudo-language leaves no English word in any state, key names and protocol words kept", () =>
  inLanguage(PSEUDO, {}, async (h) => {
    const found = [];
    await throughStates(h, async (state) => {
      const left = await h.page.evaluate(englishLeftInPage, [...USER_WORDS, "Brenvik", "Zezo"]);
      found.push(...left.map((word) => `${state}: ${word}`));
    });
    assert.deepEqual(found, []);
    assert.equal(await h.page.locator("#keyGrid .key-label").nth(2).textContent(), "LEFT_CONTROL+LEFT_SHIFT+ESCAPE");
  }));

for (const code of ["en", ...LANGUAGES]) {
  test(`${code}: every text stays in its box at 1100×700 and 900×620`, async () => {
    for (const viewport of SIZES) {
      await inLanguage(code, { viewport }, async (h) => {
        const found = [];
        await throughStates(h, async (state) => {
          const problems = await h.page.evaluate(overflowsInPage);
          found.push(...problems.map((problem) => `${viewport.width}×${viewport.height}, ${state}: ${problem}`));
        });
        assert.deepEqual(found, []);
      });
    }
  });
}

test("right to left: the panels, the grid and the arrow keys are mirrored", () =>
  inLanguage("ar", {}, async (h) => {
    assert.equal(await h.page.evaluate(() => document.documentElement.dir), "rtl");
    const left = (selector) => h.page.$eval(selector, (element) => element.getBoundingClientRect().left);
    assert.ok((await left(".right-panel")) < (await left(".left-panel")), "the editor is on the left");
    assert.ok((await left("#keyGrid .key-btn:nth-child(1)")) > (await left("#keyGrid .key-btn:nth-child(2)")));
    await h.tile(4).focus();
    await h.page.keyboard.press("ArrowLeft");
    assert.equal(await h.focused(), "key-5", "the left arrow goes on to the next key");
    await h.page.keyboard.press("ArrowRight");
    await h.page.keyboard.press("ArrowRight");
    assert.equal(await h.focused(), "key-3");
    const printed = await h.page.$eval("#printSheet", (sheet) => sheet.dir || getComputedStyle(sheet).direction);
    assert.equal(printed, "rtl");
  }));

test("user texts keep their own direction in a right-to-left page", () =>
  inLanguage("ar", {}, async (h) => {
    await h.tile(0).click();
    await h.page.locator('.type-grid .type-btn[data-focus="type-app"]').click();
    await h.settle();
    for (const selector of ["#appBoundPath", ".app-bound-name", "#appList .app-list-item", "#keyGrid .key-label"])
      assert.equal(await h.page.$eval(selector, (element) => element.dir), "auto", selector);
  }));

test("the settings' language changes the page at once and is kept by the host", () =>
  withPage({ language: { chosen: "", system: ["en_US"] } }, async (h) => {
    await h.page.click("#settingsBtn");
    await h.settle();
    const choices = await h.page.$$eval("#languageSelect option", (options) =>
      options.map((option) => [option.value, option.textContent]),
    );
    assert.deepEqual(choices[0], ["", "System default"]);
    assert.ok(
      choices.some(([code, name]) => code === "ja" && name === "日本語"),
      "each by its own name",
    );
    await h.page.selectOption("#languageSelect", "fr");
    await h.settle();
    assert.deepEqual((await h.calls("set_settings")).at(-1).args, { settings: { language: "fr" } });
    assert.equal(await h.text("#settingsTitle"), "Réglages");
    assert.equal(await h.text("#saveLayoutBtn"), "Enregistrer sur le Macropad");
    assert.equal(await h.page.locator("#keyGrid .key-badge").nth(0).textContent(), "Appli");
    await h.page.selectOption("#languageSelect", "");
    await h.settle();
    assert.equal(await h.text("#saveLayoutBtn"), "Save to Macropad", "the system's language again");
  }));

test("the settings' choice wins over the system's languages from the first drawing", () =>
  withPage({ language: { chosen: "pl", system: ["de"] } }, async (h) => {
    assert.equal(await h.text("#saveLayoutBtn"), "Zapisz na Macropadzie");
  }));

test("the entry page's own texts are the catalog's English messages", () =>
  withPage({}, async (h) => {
    const before = await h.page.evaluate(() => document.body.innerHTML);
    await h.page.evaluate(async () => (await import("/static_texts.js")).showStaticTexts());
    assert.equal(await h.page.evaluate(() => document.body.innerHTML), before);
  }));

test("the device notice shows the host's words in the user's language, else its English detail", async () => {
  const busy = {
    port: "/dev/ttyACM0",
    kind: "busy",
    detail: "/dev/ttyACM0 is in use by minicom (process 4242). Close it, and the pad connects.",
    holder: { pid: 4242, name: "minicom" },
  };
  const told = "/dev/ttyACM0 wird von minicom (Prozess 4242) verwendet. Schließen Sie es, dann verbindet sich das Pad.";
  const denied = { port: "/dev/ttyACM0", kind: "permission", detail: "Brenvik Zezo may not open /dev/ttyACM0." };
  for (const [problem, shown] of [
    [{ ...busy, text: told }, told],
    [
      { ...denied, text: "Brenvik Zezo darf /dev/ttyACM0 nicht öffnen." },
      "Brenvik Zezo darf /dev/ttyACM0 nicht öffnen.",
    ],
    [busy, busy.detail],
  ]) {
    await inLanguage("de", { answers: { ...answers, get_device_problem: { value: problem } } }, async (h) => {
      await h.page.clock.runFor(1500);
      await h.settle();
      assert.equal(await h.text("#deviceNotice"), shown);
    });
  }
});
