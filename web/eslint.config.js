// Lint for the page, its unit tests, the browser tests and their support. `npm run lint` runs it
// with --max-warnings 0, and so does every `make test`.
import { defineConfig } from "eslint/config";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { importX } from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import globals from "globals";

const tsFiles = ["**/*.{ts,tsx,mts,cts}"];

// Page code is what ships: everything under src/ except the unit tests beside it.
const pageFiles = ["src/**/*.{ts,tsx}"];
const unitTestFiles = ["src/**/*.test.{ts,tsx}"];
const benchFiles = ["src/**/*.bench.{ts,tsx}"];

// The page's folders are one stack, top to bottom (web/README.md): the composition root, the
// features (agents above workspaces, since the phone calls read which plugins a member added;
// workspaces and pairing above the directory, whose client and settings blocks they use), the chat
// shell's screens and building blocks, the conversation model, the platform. A folder imports only
// folders below it; the tests and benchmarks beside a module may reach across.
const PAGE_LAYERS = ["app", "agents", "workspaces", "pairing", "directory", "shell", "chat", "platform"];
const layerZones = PAGE_LAYERS.slice(1).map((layer, index) => ({
  target: `./src/${layer}`,
  from: PAGE_LAYERS.slice(0, index + 1).map((above) => `./src/${above}`),
  message: `src/${layer} imports only the layers below it (${PAGE_LAYERS.join(" > ")}).`,
}));

// The shipped page never reaches into test doubles, browser-test support or the test tenant.
const testCodeZones = [
  { target: "./src", from: "./test", message: "Page code must not import test doubles." },
  { target: "./src", from: "./e2e", message: "Page code must not import browser-test code." },
  { target: "./src", from: "../test", message: "Page code must not import the test tenant." },
];

// Writing HTML from strings or running text as script: the page builds its DOM through React and
// never evaluates text, so none of these have a place in it.
const htmlAndScriptBans = [
  {
    selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']",
    message: "Do not write HTML from strings: render elements through React.",
  },
  {
    selector: "MemberExpression[property.name=/^(innerHTML|outerHTML)$/]",
    message: "Do not read or write innerHTML/outerHTML: build nodes (textContent, createElement) instead.",
  },
  {
    selector: "CallExpression[callee.property.name=/^(insertAdjacentHTML|createContextualFragment)$/]",
    message: "Do not parse HTML from strings: build nodes instead.",
  },
  {
    selector: "CallExpression[callee.object.name='document'][callee.property.name=/^(write|writeln)$/]",
    message: "Do not write HTML with document.write.",
  },
  {
    selector: "NewExpression[callee.name='Function'], CallExpression[callee.name='Function']",
    message: "Do not run text as script (Function constructor).",
  },
];

export default defineConfig(
  {
    ignores: ["dist/**", "e2e/harness/dist/**", "node_modules/**", "coverage/**"],
  },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: tsFiles,
    languageOptions: {
      parserOptions: {
        projectService: true,
        tsconfigRootDir: import.meta.dirname,
      },
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { "import-x": importX },
    settings: {
      "import-x/extensions": importX.flatConfigs.typescript.settings["import-x/extensions"],
      "import-x/parsers": importX.flatConfigs.typescript.settings["import-x/parsers"],
      "import-x/external-module-folders": ["node_modules"],
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "tsconfig.json" })],
    },
    rules: {
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": "error",
      "@typescript-eslint/no-implied-eval": "error",
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_" },
      ],
      "no-eval": "error",
      "no-new-func": "error",
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-self-import": "error",
    },
  },
  {
    files: ["**/*.js", "**/*.mjs"],
    languageOptions: { globals: globals.node },
  },
  {
    files: ["src/**/*.{ts,tsx}", "test/**/*.{ts,tsx}"],
    extends: [reactHooks.configs.flat.recommended],
  },
  {
    files: pageFiles,
    ignores: unitTestFiles,
    rules: {
      "no-restricted-syntax": ["error", ...htmlAndScriptBans],
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones: [...testCodeZones, ...layerZones] }],
    },
  },
  {
    // Benchmarks beside the modules they time keep the test-code bans, and may cross layers as tests do.
    files: benchFiles,
    rules: {
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones: testCodeZones }],
    },
  },
);
