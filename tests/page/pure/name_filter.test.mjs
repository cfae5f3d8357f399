// Narrowing by name and naming a list of kinds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { filterByName, spokenList } from "../../../src/name_filter.js";

test("the filter keeps the order and ignores case and surrounding spaces", () => {
  const items = ["Straße", "Calculator", "calendar", "Éditeur"].map((name) => ({ name }));
  const cases = [
    ["", ["Straße", "Calculator", "calendar", "Éditeur"]],
    ["  CAL ", ["Calculator", "calendar"]],
    ["STRASSE", ["Straße"]],
    ["e\u0301d", ["Éditeur"]],
    ["zzz", []],
  ];
  for (const [typed, names] of cases)
    assert.deepEqual(
      filterByName(items, typed).map((item) => item.name),
      names,
      typed,
    );
});

test("a list of kinds reads as a sentence", () => {
  const cases = [
    [[], ""],
    [["a"], "a"],
    [["a", "b"], "a and b"],
    [["a", "b", "c"], "a, b and c"],
  ];
  for (const [words, spoken] of cases) assert.equal(spokenList(words), spoken);
});
