// Arrow, Home and End movement in a grid of three columns and in a one-column list.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rovingTarget } from "../../../src/roving.js";

const move = (key, index, columns, ctrlKey = false) => rovingTarget({ key, ctrlKey }, index, 9, columns);

test("movement stops at the edges of the grid and the list", () => {
  const cases = [
    ["ArrowLeft", 3, 3, false, 3],
    ["ArrowRight", 2, 3, false, 2],
    ["ArrowRight", 4, 3, false, 5],
    ["ArrowUp", 1, 3, false, 1],
    ["ArrowDown", 7, 3, false, 7],
    ["ArrowDown", 4, 3, false, 7],
    ["Home", 5, 3, false, 3],
    ["End", 3, 3, false, 5],
    ["Home", 5, 3, true, 0],
    ["End", 3, 3, true, 8],
    ["ArrowLeft", 3, 1, false, null],
    ["ArrowUp", 0, 1, false, 0],
    ["Home", 5, 1, false, 0],
    ["End", 2, 1, false, 8],
    ["Tab", 4, 3, false, null],
    ["a", 4, 1, false, null],
  ];
  for (const [key, index, columns, ctrl, expected] of cases)
    assert.equal(move(key, index, columns, ctrl), expected, `${key} from ${index} in ${columns}`);
});
