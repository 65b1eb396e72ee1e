import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { kitChunkFile, kitModuleTest, kitPackagePaths } from "../scripts/kit-chunk.mjs";
import { repositoryRoot } from "../vite.config.ts";

describe("the kit's packages", () => {
  test("the kit and what only it needs; what the page also reaches by its own dependencies stays out", () => {
    const lock = {
      packages: {
        "": { dependencies: { tldraw: "1", react: "1", clsx: "1", "lz-string": "1" } },
        "node_modules/tldraw": { dependencies: { "@tldraw/editor": "1", clsx: "1", react: "1" } },
        "node_modules/@tldraw/editor": { dependencies: { idb: "1", "lz-string": "1" } },
        // A nested copy is the kit's own even where the page has another of the same name.
        "node_modules/@tldraw/editor/node_modules/lz-string": {},
        "node_modules/lz-string": {},
        "node_modules/idb": {},
        "node_modules/clsx": {},
        "node_modules/react": { dependencies: { scheduler: "1" } },
        "node_modules/scheduler": {},
      },
    };
    expect(kitPackagePaths(lock)).toEqual(["node_modules/@tldraw/editor", "node_modules/@tldraw/editor/node_modules/lz-string", "node_modules/idb", "node_modules/tldraw"]);
  });

  test("in the page's own lockfile: the kit's packages, never React or another package the page imports", () => {
    const paths = kitPackagePaths(JSON.parse(readFileSync(join(repositoryRoot, "web/package-lock.json"), "utf8")));
    expect(paths).toEqual(expect.arrayContaining(["node_modules/tldraw", "node_modules/@tldraw/sync", "node_modules/@tldraw/assets", "node_modules/@tldraw/editor"]));
    for (const own of ["react", "react-dom", "scheduler", "@tanstack/react-query", "nostr-tools", "lucide-react", "clsx", "tailwind-merge"]) {
      expect(paths).not.toContain(`node_modules/${own}`);
    }
    const isKit = kitModuleTest(paths);
    expect(isKit("/repo/web/node_modules/@tldraw/editor/dist-esm/index.mjs")).toBe(true);
    expect(isKit("C:\\repo\\web\\node_modules\\tldraw\\dist-esm\\index.mjs")).toBe(true);
    expect(isKit("/repo/web/node_modules/react/index.js")).toBe(false);
    expect(isKit("/repo/web/node_modules/tldraw-other/index.js")).toBe(false);
    expect(isKit("/repo/web/src/workspaces/boards/canvas/kit.tsx")).toBe(false);
  });

  test("the kit chunk in a manifest", () => {
    expect(kitChunkFile({ "index.html": { file: "assets/index.js", isEntry: true }, "_kit-a1.js": { file: "assets/kit-a1.js", name: "kit" } })).toBe("assets/kit-a1.js");
    expect(kitChunkFile({ "index.html": { file: "assets/index.js", isEntry: true } })).toBeNull();
  });
});
