// ESLint over the page (browser modules) and its tests (node, with page functions that
// Playwright runs in the browser, so both sets of globals). The recommended rules only:
// the style itself is Prettier's.
import js from "@eslint/js";
import globals from "globals";

// What the tests' page functions reach without importing it: the harness's hooks
// (`__store`, the page's layout store; `axe`, injected for the accessibility checks) and
// the page's elements by their ids, as the browser names them on `window`.
const pageGlobals = Object.fromEntries(
  [
    "__store",
    "axe",
    "addProgramDialog",
    "appBound",
    "appNoMatch",
    "comboDisplay",
    "copyLayerConfirmBtn",
    "copyLayerDialog",
    "copyLayerTarget",
    "copyLayerTitle",
    "copyLayerWarning",
    "importDialog",
    "padLayoutDialog",
    "quitAppBtn",
    "runInBackgroundSwitch",
    "settingsDialog",
    "activityDialog",
    "settingsError",
    "settingsNotice",
    "startAtLoginSwitch",
    "statusDot",
    "statusPill",
    "statusText",
  ].map((name) => [name, "readonly"]),
);

export default [
  { ignores: ["build/", "node_modules/", "tests/page/artifacts/"] },
  js.configs.recommended,
  {
    files: ["src/**/*.js"],
    languageOptions: { sourceType: "module", globals: globals.browser },
  },
  {
    files: ["tests/page/**/*.{js,mjs}"],
    languageOptions: {
      sourceType: "module",
      globals: { ...globals.node, ...globals.browser, ...pageGlobals },
    },
  },
];
