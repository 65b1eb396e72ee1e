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
      // The shipped page never reaches into test doubles, browser-test support or the test tenant.
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: [
            { target: "./src", from: "./test", message: "Page code must not import test doubles." },
            { target: "./src", from: "./e2e", message: "Page code must not import browser-test code." },
            { target: "./src", from: "../test", message: "Page code must not import the test tenant." },
          ],
        },
      ],
    },
  },
);
