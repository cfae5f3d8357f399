// The page's sources: modules import each other without cycles, every module is
// reached from the entry, and no source file outgrows a reader.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";

const SOURCE_DIR = path.resolve(import.meta.dirname, "../../../src");
const MAX_LINES = 400;

const sources = readdirSync(SOURCE_DIR).filter((name) => /\.(js|css|html)$/.test(name));
const modules = sources.filter((name) => name.endsWith(".js"));
const imports = new Map(
  modules.map((name) => {
    const text = readFileSync(path.join(SOURCE_DIR, name), "utf8");
    return [
      name,
      [...text.matchAll(/^\s*(?:import|export)\b[^;]*?\bfrom\s+["']\.\/([\w.]+)["']/gm)].map((match) => match[1]),
    ];
  }),
);

test("every import names a module of the page", () => {
  for (const [name, targets] of imports) {
    for (const target of targets) assert.ok(imports.has(target), `${name} imports ${target}`);
  }
});

test("the modules import each other without cycles, and the entry reaches them all", () => {
  const state = new Map(); // name -> "open" while on the path, "done" after
  const visit = (name, trail) => {
    if (state.get(name) === "done") return;
    assert.notEqual(state.get(name), "open", `import cycle: ${[...trail, name].join(" → ")}`);
    state.set(name, "open");
    for (const target of imports.get(name) ?? []) visit(target, [...trail, name]);
    state.set(name, "done");
  };
  visit("main.js", []);
  assert.deepEqual(
    modules.filter((name) => !state.has(name)),
    [],
    "modules the entry never reaches",
  );
});

test(`no page source is longer than ${MAX_LINES} lines`, () => {
  const long = sources
    .map((name) => [name, readFileSync(path.join(SOURCE_DIR, name), "utf8").split("\n").length])
    .filter(([, lines]) => lines > MAX_LINES);
  assert.deepEqual(long, []);
});
