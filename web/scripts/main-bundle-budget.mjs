#!/usr/bin/env node
// The main bundle's budget: the page's entry script and every chunk it loads without a dynamic
// import (from the build manifest), Brotli-compressed as the program stores them (quality 11,
// 22-bit window, text mode), at most BUDGET bytes together. Heavy screens must load lazily, and
// a WebAssembly module is a file of its own, never inlined (as base64) in these scripts.
//   node scripts/main-bundle-budget.mjs [dist]   (the build must have written its manifest:
//   vite build --manifest)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { checkKitChunk } from "./kit-chunk.mjs";

export const MAIN_BUNDLE_BUDGET = 450_000;

/** The files of the entry chunks and of every chunk they import statically, each once, entry first. */
export function mainBundleFiles(manifest) {
  const files = [];
  const seen = new Set();
  const visit = (key) => {
    if (seen.has(key)) return;
    seen.add(key);
    const chunk = manifest[key];
    if (!chunk) throw new Error(`the manifest names ${key} but has no entry for it`);
    if (chunk.file.endsWith(".js")) files.push(chunk.file);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  const entries = Object.keys(manifest).filter((key) => manifest[key].isEntry);
  if (entries.length === 0) throw new Error("the manifest has no entry chunk");
  for (const key of entries) visit(key);
  return files;
}

// The start of every WebAssembly module (magic number and version 1) in base64, at each of the
// three offsets a base64 text can hold it at.
const WASM_IN_BASE64 = ["AGFzbQEAAA", "Bhc20BAAAA", "AYXNtAQAAA"];

/** How many WebAssembly modules a script holds inlined as base64 (0 for a script that has none). */
export function inlinedWasmModules(text) {
  let count = 0;
  for (const head of WASM_IN_BASE64) {
    for (let at = text.indexOf(head); at >= 0; at = text.indexOf(head, at + head.length)) count += 1;
  }
  return count;
}

/** Bytes of the file as the program stores it. */
export function storedSize(bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
}

function main() {
  const dist = process.argv[2] ?? join(fileURLToPath(new URL("..", import.meta.url)), "dist");
  const manifestPath = join(dist, ".vite", "manifest.json");
  let manifest;
  try {
    manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
  } catch (error) {
    console.error(`main bundle: cannot read ${manifestPath} (build with --manifest): ${error.message}`);
    process.exit(2);
  }
  const mainFiles = mainBundleFiles(manifest);
  let kitFile;
  try {
    kitFile = checkKitChunk(manifest, mainFiles);
  } catch (error) {
    console.error(`main bundle: ${error.message}`);
    process.exit(1);
  }
  console.log(`whiteboard kit chunk (loaded with the first canvas): ${kitFile} ${storedSize(readFileSync(join(dist, kitFile))).toLocaleString("en")} bytes (Brotli q11, 22-bit window)`);
  for (const file of mainFiles) {
    const inlined = inlinedWasmModules(readFileSync(join(dist, file), "latin1"));
    if (inlined > 0) {
      console.error(`main bundle: ${file} holds ${inlined} WebAssembly module(s) inlined as base64; ship them as files (import "...wasm?url")`);
      process.exit(1);
    }
  }
  const sizes = mainFiles.map((file) => [file, storedSize(readFileSync(join(dist, file)))]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  const parts = sizes.map(([file, size]) => `${file} ${size.toLocaleString("en")}`).join(", ");
  console.log(`main bundle (Brotli q11, 22-bit window): ${total.toLocaleString("en")} bytes of ${MAIN_BUNDLE_BUDGET.toLocaleString("en")} (${parts})`);
  if (total > MAIN_BUNDLE_BUDGET) {
    console.error("main bundle: over budget; load heavy screens lazily (import() in the route table)");
    process.exit(1);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
